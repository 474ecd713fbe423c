// Every step and dialog in both themes at the window's default and minimum sizes, written to
// build-screenshots/ for a person to look at; nothing may overflow sideways, and axe-core finds
// no serious or critical violation (colour contrast included) on any of them.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { blockingViolations, shoot as shootPage, summary } from './axe.mjs';
import { connection, defaultAnswers, discovery, fileChange, preview, status, useBrowser } from './harness.mjs';

const { open } = useBrowser();
const OUT = fileURLToPath(new URL('../../build-screenshots/', import.meta.url));

const SIZES = [
  { width: 740, height: 800 },
  { width: 380, height: 620 },
];
const LONG_MODEL = 'anthropic/claude-sonnet-4-5-20250929-extended-thinking-preview';
const LONG_STATION = 'https://a-very-long-relay-station-name.example/api';
const OLD_STATION = 'https://old-relay.example';

function answers() {
  const scripted = defaultAnswers();
  // Before the import every client is on the old station; after it Claude Code is on the new one.
  const connections = {
    'claude-desktop': connection(OLD_STATION, 'claude-sonnet-4-5', { models: ['claude-sonnet-4-5', 'claude-3-opus-legacy'] }),
    claude: connection(OLD_STATION, 'claude-opus-4-1', { models: ['claude-opus-4-1', 'claude-sonnet-4-5', 'claude-3-5-haiku'] }),
    'claude-vscode': connection('https://relay.internal.example:8443', LONG_MODEL, { byFerrolink: false }),
    codex: connection(OLD_STATION, 'gpt-5-codex'),
  };
  const statusWith = (connected) =>
    status({ backup: ['claude'], warnings: { claude: ['Claude Code 版本低于 2.0，部分设置不会生效。'] }, connections: connected });
  const afterImport = statusWith({ ...connections, claude: connection(LONG_STATION, 'claude-sonnet-4-5') });
  scripted.app_status = { sequence: [{ result: statusWith(connections) }, ...Array(6).fill({ result: afterImport })] };
  const claudeModels = discovery('claude', [
    { id: 'claude-sonnet-4-5', name: 'Claude Sonnet 4.5' },
    { id: 'claude-opus-4-1', name: 'Claude Opus 4.1' },
    LONG_MODEL,
    'claude-haiku-4-5',
    'gpt-4o',
    'text-embedding-3-large',
  ], { 'claude-opus-4-1': 'unsupported' }, LONG_STATION);
  scripted.discover_models = {
    sequence: [
      { result: claudeModels },
      { result: { ...claudeModels, discoveryId: 'disc-claude-desktop', client: 'claude-desktop' } },
      { result: discovery('codex-desktop', ['gpt-5', 'gpt-5-codex', 'o3'], {}, LONG_STATION) },
    ],
  };
  scripted.preview_changes = {
    result: {
      files: [
        fileChange(),
        fileChange({ path: '/home/user/.codex/ferrolink-models.json', displayPath: '~/.codex/ferrolink-models.json', added: 12, removed: 9, kind: 'CodexCatalog' }),
      ],
    },
  };
  scripted.preview_config = {
    result: preview({
      summary: '将为 Claude Code 终端版写入 2 个模型，默认 claude-sonnet-4-5',
      details: ['ANTHROPIC_BASE_URL = https://a-very-long-relay-station-name.example/api', `ANTHROPIC_MODEL = ${LONG_MODEL}`],
      warnings: ['中转站未验证工具按需加载，已按关闭处理。'],
    }),
  };
  scripted.import_config = {
    result: {
      client: 'claude',
      model: 'claude-sonnet-4-5',
      selectedModels: ['claude-sonnet-4-5', LONG_MODEL],
      baseUrl: 'https://a-very-long-relay-station-name.example/api',
      changed: true,
      configPath: '/home/user/.claude/settings.json',
      nextSteps: ['退出所有 Claude Code 会话。', '重新打开终端并运行 claude。'],
      warnings: ['中转站未验证工具按需加载，已按关闭处理。'],
    },
  };
  scripted.restore_points = {
    result: [
      { client: 'claude-desktop', available: false, pending: false, createdAt: null, files: [], reviewId: null, error: null },
      {
        client: 'claude',
        available: true,
        pending: true,
        createdAt: 1765000000,
        lastImportAt: 1765156800,
        files: [{ label: 'Claude Code 的 API、模型及原有设置', path: '/home/user/.claude/settings.json', existedBefore: true, modifiedSinceImport: true }],
        reviewId: 'b'.repeat(64),
        error: null,
      },
      { client: 'claude-vscode', available: false, pending: false, createdAt: null, files: [], reviewId: null, error: null },
      { client: 'codex', available: false, pending: false, createdAt: null, files: [], reviewId: null, error: '备份记录无法读取，请检查 ~/.ferrolink 目录。' },
    ],
  };
  return scripted;
}

const storageFor = (theme) => ({
  'ferrolink.theme': theme,
  'ferrolink.stations.v1': JSON.stringify({
    version: 1,
    selected: 'custom-long',
    custom: [
      { id: 'custom-old', name: '旧中转站', baseUrl: OLD_STATION },
      { id: 'custom-long', name: '一个名字很长很长的中转站用于检查换行与截断效果', baseUrl: LONG_STATION },
    ],
  }),
});

after(() => console.log(summary()));

const shoot = (session, ...rest) => shootPage(session.page, ...rest);

async function checkAccessibility(page, where) {
  assert.deepEqual(await blockingViolations(page), [], `accessibility of ${where}`);
}

for (const size of SIZES) {
  for (const theme of ['light', 'dark']) {
    test(`screens at ${size.width}x${size.height}, ${theme}`, async () => {
      await mkdir(OUT, { recursive: true });
      const session = await open({ answers: answers(), viewport: size, storage: storageFor(theme) });
      const { page } = session;
      await shoot(session, '0-stations', size, theme);
      await session.button('编辑 一个名字很长很长的中转站用于检查换行与截断效果').click();
      await page.getByText('删除仅移除列表记录，已导入的客户端配置不受影响。').waitFor();
      await checkAccessibility(page, `the station dialog for editing at ${size.width}, ${theme}`);
      await page.getByRole('dialog').getByRole('button', { name: '保存修改' }).click();
      await session.button('下一步').click();
      await page.getByRole('radio', { name: /Claude\s*Anthropic/ }).check();
      await page.getByRole('radio', { name: /终端版/ }).check();
      await page.getByText('查看兼容性说明').click();
      await shoot(session, '1-client', size, theme);
      await session.button('下一步').click();
      await page.getByLabel('API Key').fill('sk-ant-0123456789abcdefghijklmnopqrstuvwxyz');
      await shoot(session, '2-key', size, theme);
      await session.button('获取可用模型').click();
      await page.getByRole('checkbox', { name: '导入 claude-sonnet-4-5' }).check();
      await page.getByRole('checkbox', { name: `导入 ${LONG_MODEL}` }).check();
      await page.getByText('查看实际写入设置').click();
      await page.getByText('高级设置：用途模型与兼容性').click();
      await page.getByText('将为 Claude Code 终端版写入 2 个模型').waitFor();
      await shoot(session, '3-models', size, theme);
      await session.button('导入 Claude Code 终端版').click();
      await page.getByText('配置已写入，等待客户端重启').waitFor();
      await page.locator('.switch-offer').waitFor();
      await shoot(session, '4-result', size, theme);
      await page.locator('.switch-offer button').click();
      const switchDialog = page.getByRole('dialog', { name: '一键切换中转站' });
      await switchDialog.getByRole('button', { name: '切换 2 个客户端' }).waitFor();
      await shoot(session, '8-switch', size, theme, false);
      const codexFiles = switchDialog.getByRole('region', { name: 'Codex · 桌面与终端' });
      await codexFiles.getByRole('button', { name: /~\/\.codex\/config\.toml/ }).click();
      await codexFiles.locator('.diff-view').evaluate((view) => view.scrollIntoView({ block: 'center' }));
      await shoot(session, '8-switch-diff', size, theme, false);
      await switchDialog.getByRole('button', { name: '切换 2 个客户端' }).click();
      await switchDialog.getByRole('button', { name: '完成' }).waitFor();
      await switchDialog.evaluate((dialog) => dialog.scrollIntoView({ block: 'start' }));
      await shoot(session, '8-switch-done', size, theme, false);
      await page.keyboard.press('Escape');
      await switchDialog.waitFor({ state: 'detached' });
      await session.button('恢复原配置').click();
      await page.getByRole('checkbox', { name: '同时撤销导入后的配置改动' }).waitFor();
      await shoot(session, '5-restore', size, theme, false);
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: /关于/ }).click();
      await page.getByRole('dialog', { name: 'ferrolink' }).waitFor();
      await shoot(session, '6-about', size, theme, false);
      await page.keyboard.press('Escape');
      await session.button('配置另一个客户端').click();
      await session.button('添加其他中转站 填写名称和 API 地址').click();
      await page.getByRole('dialog').getByRole('button', { name: '保存并选择' }).click();
      await page.getByRole('dialog').getByRole('alert').waitFor();
      await shoot(session, '7-station-dialog', size, theme, false);
      await session.close();
    });
  }
}

// The block the core sets when Claude Code keeps a console login's key that its release sends
// to the station: at step 1 from the status, and on the models step when the preview finds it
// (a login made while the window was open).
test('a stored console key blocks Claude Code with the client’s remedy', async () => {
  await mkdir(OUT, { recursive: true });
  const size = SIZES[0];
  const remedy =
    'Claude Code 2.1.300 会把登录时保存的 Anthropic 控制台密钥（/home/user/.claude.json 中的 primaryApiKey）' +
    '连同中转站密钥一起发给中转站。请先运行 claude /logout 退出该登录，或把 Claude Code 更新到 2.1.353 或更新版本，再导入。';
  const scripted = answers();
  const blockedStatus = status({ blocked: { claude: remedy } });
  blockedStatus.clients.find((entry) => entry.client === 'claude').compatibility.version = '2.1.300';
  scripted.app_status = { result: blockedStatus };
  scripted.preview_config = {
    result: preview({
      summary: '工具按需加载已关闭：MCP 工具定义会完整进入上下文。',
      details: [
        '其他服务商的 15 个环境变量写为空值（CLAUDE_CODE_USE_* 云服务开关，以及 ANTHROPIC_API_KEY 等旧凭据、请求头和模型变量），使 Claude Code 无法回退到其他凭据或服务商。',
        '写入的 CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 也会关闭 Claude Code 的自动更新；请不时运行 claude update 手动更新。',
      ],
      blocked: remedy,
    }),
  };
  const session = await open({ answers: scripted, viewport: size, storage: storageFor('light') });
  const { page } = session;
  await session.button('下一步').click();
  await page.getByRole('radio', { name: /Claude\s*Anthropic/ }).check();
  await page.getByRole('radio', { name: /终端版/ }).check();
  await page.getByRole('alert').getByText(remedy).waitFor();
  assert.equal(await session.button('下一步').isDisabled(), true);
  await shoot(session, 'blocked-stored-key-1-client', size, 'light');
  await session.close();

  const later = await open({
    answers: { ...scripted, app_status: { result: status() } },
    viewport: size,
    storage: storageFor('light'),
  });
  await later.button('下一步').click();
  await later.page.getByRole('radio', { name: /Claude\s*Anthropic/ }).check();
  await later.page.getByRole('radio', { name: /终端版/ }).check();
  await later.button('下一步').click();
  await later.page.getByLabel('API Key').fill('sk-ant-0123456789abcdefghijklmnopqrstuvwxyz');
  await later.button('获取可用模型').click();
  await later.page.getByRole('checkbox', { name: '导入 claude-sonnet-4-5' }).check();
  await later.page.getByRole('alert').getByText(remedy).waitFor();
  await later.page.getByText('查看实际写入设置').click();
  assert.equal(await later.button('导入 Claude Code 终端版').isDisabled(), true);
  await shoot(later, 'blocked-stored-key-3-models', size, 'light');
  await later.close();
});
