// Which station each client is on, the choices the system remembers, and switching the other
// clients to a station in one action.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { blockingViolations } from './axe.mjs';
import { connection, defaultAnswers, discovery, fileChange, preview, status, useBrowser, waitForCalls } from './harness.mjs';

const { open } = useBrowser();

const OLD = 'https://old.example';
const NEW = 'https://new.example';
const TYPED_KEY = 'sk-typed-0123456789abcdef';
const STATIONS = {
  'ferrolink.stations.v1': JSON.stringify({
    version: 1,
    selected: 'custom-new',
    custom: [
      { id: 'custom-old', name: '旧站', baseUrl: OLD },
      { id: 'custom-new', name: '新站', baseUrl: NEW },
    ],
  }),
};

function importResult(client, models) {
  return {
    client, model: models[0], selectedModels: models, baseUrl: NEW, changed: true,
    configPath: `/home/user/${client}`, nextSteps: ['重新打开客户端。'], warnings: [],
  };
}

function remembered(client, selectedModels, extra = {}) {
  return {
    baseUrl: NEW, client, selectedModels, defaultModel: selectedModels[0], toolSearch: 'auto',
    options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' }, importedAt: 1765000000, ...extra,
  };
}

async function checkAccessibility(page, where) {
  assert.deepEqual(await blockingViolations(page), [], `accessibility of ${where}`);
}

test('each client shows the station its files point at; the models step says when it is already there', async () => {
  const answers = defaultAnswers();
  answers.app_status = {
    result: status({
      connections: {
        codex: connection('https://api.ferrolink.test', 'gpt-5'),
        claude: connection('https://relay.example:8443', 'claude-sonnet-4-5'),
        'claude-vscode': connection(OLD, null, { byFerrolink: false }),
      },
    }),
  };
  const stations = { version: 1, selected: 'ferrolink', custom: [{ id: 'custom-old', name: '旧站', baseUrl: OLD }] };
  const session = await open({ answers, storage: { 'ferrolink.stations.v1': JSON.stringify(stations) } });
  const { page } = session;
  const rows = page.locator('.station-row');
  assert.deepEqual(await rows.locator('.station-users').allTextContents(), ['使用中：Codex · 桌面与终端', '使用中：Claude Code · VS Code']);
  await session.button('下一步').click();
  const current = page.locator('.edition-row .connection');
  assert.deepEqual(await current.allTextContents(), ['当前：ferrolink · gpt-5', '当前：ferrolink · gpt-5']);
  await page.getByRole('radio', { name: /Claude\s*Anthropic/ }).check();
  assert.deepEqual(await current.allTextContents(), [
    '当前：未连接中转站',
    '当前：relay.example:8443 · claude-sonnet-4-5',
    '当前：旧站非 ferrolink 写入',
  ]);
  await checkAccessibility(page, 'the client step with current connections');
  await page.getByRole('radio', { name: /Codex\s*OpenAI/ }).check();
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill(TYPED_KEY);
  await session.button('获取可用模型').click();
  await page.getByText('Codex 桌面版 当前已在使用 ferrolink，导入会更新它的模型。').waitFor();
  await session.close();
});

test('the choices kept in local storage go to the system once; the models step reads them from there', async () => {
  const stored = {
    version: 1,
    entries: [{
      baseUrl: 'https://api.ferrolink.test', client: 'codex-desktop', selectedModels: ['gpt-5-mini', 'o3'], defaultModel: 'o3',
      toolSearch: 'auto', options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'cached' },
    }],
  };
  const answers = defaultAnswers();
  answers.migrate_choices = { result: stored };
  answers.remembered_choices = { result: { version: 1, entries: [{ ...stored.entries[0], importedAt: 0 }] } };
  answers.discover_models = { result: discovery('codex-desktop', ['gpt-5', 'o3', 'o4-mini']) };
  answers.import_config = { result: importResult('codex-desktop', ['o3']) };
  const session = await open({ answers, storage: { 'ferrolink.choices.v1': JSON.stringify(stored) } });
  const { page } = session;
  const [migration] = await waitForCalls(session, 'migrate_choices', 1);
  assert.deepEqual(migration.args, { record: stored });
  await page.waitForFunction(() => localStorage.getItem('ferrolink.choices.v1') === null);

  await session.button('下一步').click();
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill(TYPED_KEY);
  await session.button('获取可用模型').click();
  await page.getByText('已勾选上次导入的 1 个模型；1 个已不在可选列表中，已跳过。').waitFor();
  assert.equal(await page.getByRole('checkbox', { name: '导入 o3' }).isChecked(), true);
  assert.equal(await page.getByLabel('联网搜索').inputValue(), 'cached');
  await session.button('导入 Codex 桌面版').click();
  await page.getByText('配置已写入，等待客户端重启').waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('ferrolink.choices.v1')), null, 'the import leaves the choices to the system');
  assert.equal((await session.calls('migrate_choices')).length, 1);
  assert.equal((await session.calls('remembered_choices')).length, 1);
  await session.close();
});

test('after an import the other clients follow in one action: models carried over, diffs, one confirmation', async () => {
  const before = {
    codex: connection(OLD, 'gpt-5', { models: ['gpt-5', 'gpt-4.1'] }),
    claude: connection(OLD, 'claude-sonnet-4-5', { models: ['claude-sonnet-4-5', 'claude-opus-4-1'] }),
    'claude-vscode': connection(OLD, 'claude-sonnet-4-5', { byFerrolink: false }),
  };
  const afterImport = { ...before, codex: connection(NEW, 'gpt-5') };
  const afterSwitch = { ...afterImport, claude: connection(NEW, 'claude-sonnet-4-5') };
  const answers = defaultAnswers();
  answers.app_status = {
    sequence: [before, afterImport, afterSwitch].map((connections) => ({ result: status({ connections, backup: ['codex-desktop', 'codex', 'claude'] }) })),
  };
  answers.discover_models = {
    sequence: [
      { result: discovery('codex-desktop', ['gpt-5', 'o3'], {}, NEW) },
      { result: discovery('claude', ['claude-sonnet-4-5', 'claude-haiku-4-5'], {}, NEW) },
    ],
  };
  answers.import_config = {
    sequence: [{ result: importResult('codex-desktop', ['gpt-5']) }, { result: importResult('claude', ['claude-sonnet-4-5']) }],
  };
  answers.preview_config = { result: preview({ warnings: ['中转站未验证工具按需加载，已按关闭处理。'] }) };
  answers.preview_changes = {
    result: { files: [fileChange({ path: '/home/user/.claude/settings.json', displayPath: '~/.claude/settings.json', kind: 'ClaudeSettings' })] },
  };
  const session = await open({ answers, storage: STATIONS });
  const { page } = session;
  await session.button('下一步').click();
  assert.equal(await page.locator('.edition-row .connection').first().textContent(), '当前：旧站 · gpt-5');
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill(TYPED_KEY);
  await session.button('获取可用模型').click();
  await page.getByRole('checkbox', { name: '导入 gpt-5', exact: true }).check();
  await session.button('导入 Codex 桌面版').click();
  await page.getByText('配置已写入，等待客户端重启').waitFor();

  await session.button('同时将 Claude Code · 终端 切换到此中转站').click();
  const dialog = page.getByRole('dialog', { name: '一键切换中转站' });
  const plan = dialog.getByRole('region', { name: 'Claude Code · 终端' });
  await plan.getByRole('region', { name: 'Claude Code · 终端 将写入的文件' }).getByText('~/.claude/settings.json').waitFor();
  const discoveries = (await session.calls('discover_models')).map((call) => call.args.input);
  assert.deepEqual(discoveries[1], { client: 'claude', apiKey: TYPED_KEY, baseUrl: NEW }, 'the import\'s key, for its station');
  assert.equal(await plan.locator('.switch-route').textContent(), '旧站新站');
  assert.deepEqual(await plan.getByRole('list', { name: 'Claude Code · 终端 将导入的模型' }).locator('li').allTextContents(), ['claude-sonnet-4-5']);
  await plan.getByText('此中转站未提供，不再导入：claude-opus-4-1').waitFor();
  await plan.getByText('兼容性提示（1）').click();
  await plan.getByText('中转站未验证工具按需加载，已按关闭处理。').waitFor();
  assert.equal(await dialog.getByRole('region', { name: 'Claude Code · VS Code' }).count(), 0, 'not connected by ferrolink');
  await plan.getByRole('button', { name: /~\/\.claude\/settings\.json/ }).click();
  await plan.getByRole('region', { name: '~/.claude/settings.json 的改动' }).waitFor();
  await checkAccessibility(page, 'the switch with its diffs');
  const previewCall = (await session.calls('preview_config')).at(-1);
  const changesCall = (await session.calls('preview_changes')).at(-1);
  const expected = {
    discoveryId: 'disc-claude', selectedModels: ['claude-sonnet-4-5'], defaultModel: 'claude-sonnet-4-5', toolSearch: 'auto',
    options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' }, client: 'claude',
  };
  assert.deepEqual(previewCall.args.input, expected);
  assert.deepEqual(changesCall.args.input, expected);

  await dialog.getByRole('button', { name: '切换 1 个客户端' }).click();
  await dialog.getByText('已切换，原配置已备份').waitFor();
  assert.equal(await plan.locator('.file-changes, details:not(.switch-outcome details)').count(), 0, 'what was checked goes once imported');
  assert.deepEqual((await session.calls('import_config'))[1].args.input, expected, 'the last of its family ends the session');
  await waitForCalls(session, 'app_status', 3);
  await page.waitForFunction(() => document.activeElement?.textContent === '完成');
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await page.locator('.switch-offer').count(), 0, 'nothing left on another station');
  await session.close();
});

test('from the station list: the kept key, one fetch per family, remembered choices, a result per client', async () => {
  const answers = defaultAnswers();
  answers.app_status = {
    result: status({
      connections: {
        'claude-desktop': connection(OLD, 'claude-sonnet-4-5'),
        claude: connection(OLD, 'claude-opus-4-1'),
        codex: connection(OLD, 'gpt-4.1'),
      },
    }),
  };
  answers.keyring_status = { result: { available: true, reason: null } };
  answers.saved_key = { result: { baseUrl: NEW, saved: true, maskedKey: 'sk-****cdef' } };
  answers.remembered_choices = {
    result: {
      version: 1,
      entries: [remembered('claude', ['claude-haiku-4-5', 'claude-sonnet-4-5'], {
        toolSearch: 'disabled',
        options: { claudeModels: { haiku: 'claude-haiku-4-5' }, artifactMode: 'disabled', webSearch: 'preserve' },
      })],
    },
  };
  answers.discover_models = {
    sequence: [
      { result: discovery('claude-desktop', ['claude-sonnet-4-5', 'claude-haiku-4-5'], {}, NEW) },
      { result: discovery('codex-desktop', ['gpt-5'], {}, NEW) },
    ],
  };
  answers.import_config = {
    sequence: [{ result: { ...importResult('claude-desktop', ['claude-sonnet-4-5']), changed: false } }, { error: '文件已被其他程序修改，请重新检查。' }],
  };
  const session = await open({ answers, storage: STATIONS });
  const { page } = session;
  const users = page.locator('.station-row').nth(1).locator('.user-chip');
  assert.deepEqual(await users.allTextContents(), ['Claude 桌面版', 'Claude Code · 终端', 'Codex · 桌面与终端']);
  await checkAccessibility(page, 'the station list with its marks');
  await session.button('将 Claude 桌面版、Claude Code · 终端、Codex · 桌面与终端 切换到 新站').click();
  const dialog = page.getByRole('dialog', { name: '一键切换中转站' });
  await dialog.getByRole('button', { name: '切换 2 个客户端' }).waitFor();
  assert.deepEqual((await session.calls('discover_models')).map((call) => call.args.input), [
    { client: 'claude-desktop', useSavedKey: true, baseUrl: NEW },
    { client: 'codex-desktop', useSavedKey: true, baseUrl: NEW },
  ]);
  const codex = dialog.getByRole('region', { name: 'Codex · 桌面与终端' });
  await codex.getByText('此中转站没有它可用的模型，不会切换；可单独为它选择模型。').waitFor();
  await codex.getByText('此中转站未提供，不再导入：gpt-4.1').waitFor();
  const claude = dialog.getByRole('region', { name: 'Claude Code · 终端' });
  assert.equal(await claude.locator('p.muted').first().textContent(), '使用上次在此中转站选择的模型，默认：claude-haiku-4-5');
  assert.equal(
    await dialog.getByRole('region', { name: 'Claude 桌面版' }).locator('p.muted').first().textContent(),
    '沿用它现在使用的模型，默认：claude-sonnet-4-5',
  );

  await dialog.getByRole('button', { name: '切换 2 个客户端' }).click();
  await dialog.getByRole('button', { name: '完成' }).waitFor();
  const imports = (await session.calls('import_config')).map((call) => call.args.input);
  assert.deepEqual(imports.map((input) => [input.client, input.keepSession ?? false]), [['claude-desktop', true], ['claude', false]]);
  assert.deepEqual(imports[1], {
    discoveryId: 'disc-claude-desktop', selectedModels: ['claude-haiku-4-5', 'claude-sonnet-4-5'], defaultModel: 'claude-haiku-4-5',
    toolSearch: 'disabled', options: { claudeModels: { haiku: 'claude-haiku-4-5' }, artifactMode: 'disabled', webSearch: 'preserve' }, client: 'claude',
  });
  await dialog.getByRole('region', { name: 'Claude 桌面版' }).getByText('已在使用此中转站和这些模型，未改写文件').waitFor();
  await claude.getByRole('alert').getByText('文件已被其他程序修改，请重新检查。').waitFor();
  await session.close();
});

test('without a kept key the switch asks for one; failed fetches say why, a blocked client is held back', async () => {
  const answers = defaultAnswers();
  answers.app_status = {
    result: status({ connections: { claude: connection(OLD, 'claude-sonnet-4-5'), codex: connection(OLD, 'gpt-5') } }),
  };
  answers.keyring_status = { result: { available: true, reason: null } };
  answers.saved_key = { result: { baseUrl: NEW, saved: false, maskedKey: null } };
  answers.discover_models = {
    sequence: [
      { error: '密钥无效或已过期。' },
      { error: '密钥无效或已过期。' },
      { result: discovery('claude', ['claude-sonnet-4-5'], {}, NEW) },
      { error: '此中转站不提供 Codex 模型。' },
    ],
  };
  answers.preview_config = { result: preview({ blocked: 'Claude Code 版本过低，无法导入。' }) };
  const session = await open({ answers, storage: STATIONS });
  const { page } = session;
  await session.button('将 Claude Code · 终端、Codex · 桌面与终端 切换到 新站').click();
  const dialog = page.getByRole('dialog', { name: '一键切换中转站' });
  await dialog.getByLabel('读取模型需要此中转站的 API 密钥：').waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.type), 'password', 'the key field has the focus');
  await page.keyboard.type(TYPED_KEY);
  await page.keyboard.press('Enter');
  await dialog.getByRole('alert').getByText('密钥无效或已过期。').waitFor();
  await dialog.getByRole('button', { name: '获取模型并比较' }).click();
  await dialog.getByRole('region', { name: 'Claude Code · 终端' }).getByText('Claude Code 版本过低，无法导入。').waitFor();
  await dialog.getByRole('region', { name: 'Codex · 桌面与终端' }).getByText('此中转站不提供 Codex 模型。').waitFor();
  assert.equal(await dialog.getByRole('button', { name: '切换 0 个客户端' }).isDisabled(), true);
  assert.deepEqual((await session.calls('discover_models'))[2].args.input, { client: 'claude', apiKey: TYPED_KEY, baseUrl: NEW });
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.equal((await session.calls('import_config')).length, 0);
  await session.close();
});
