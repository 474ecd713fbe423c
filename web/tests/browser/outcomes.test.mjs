// The page says what happened: a fetch that can be cancelled, models the import would refuse
// marked before they are ticked, and whether the key is kept. Screens of each, both themes,
// at the window's default and minimum sizes.
import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { shoot, summary } from './axe.mjs';
import { BUILTIN_URL, defaultAnswers, discovery, fileChange, SIZES, useBrowser, waitForCalls } from './harness.mjs';

const { open } = useBrowser();
const CANCELLED = '已取消获取模型列表。';
const NO_CONTEXT = '模型 gpt-oss-120b 未提供上下文容量。请让中转站在模型目录中提供 context_window，或取消勾选该模型后重试；尚未修改客户端配置。';
const NOT_CHAT = '图片生成、语音或嵌入专用模型不能作为对话模型导入，请取消勾选。';
const KEY = 'sk-typed-0123456789abcdefwxyz';

const REFUSING = {
  ...discovery('codex-desktop', []),
  models: [
    { id: 'gpt-5', name: 'GPT-5', refusal: null },
    { id: 'gpt-oss-120b', name: 'gpt-oss-120b', refusal: NO_CONTEXT },
    { id: 'gpt-image-1', name: 'gpt-image-1', refusal: NOT_CHAT },
    { id: 'o3', name: 'o3', refusal: null },
  ],
  warnings: ['已忽略 2 个不是字符串的模型 id。'],
};

function answers() {
  const scripted = defaultAnswers();
  scripted.keyring_status = { result: { available: true, reason: null } };
  scripted.saved_key = { result: { baseUrl: BUILTIN_URL, saved: false, maskedKey: null } };
  scripted.cancel_discovery = { result: { cancelled: true } };
  scripted.discover_models = { result: { ...REFUSING, keyRemembered: true } };
  scripted.import_config = {
    result: {
      client: 'codex-desktop',
      model: 'gpt-5',
      selectedModels: ['gpt-5'],
      baseUrl: BUILTIN_URL,
      changed: true,
      configPath: '/home/user/.codex/config.toml',
      nextSteps: ['重新打开 Codex 桌面版。'],
      warnings: [],
    },
  };
  return scripted;
}

async function toKeyStep(session) {
  await session.button('下一步').click();
  await session.button('下一步').click();
  await session.page.getByLabel('API Key', { exact: true }).fill(KEY);
}

after(() => console.log(summary()));

test('a fetch can be cancelled: the system is asked, its message shown, the key step usable again', async () => {
  const scripted = answers();
  scripted.discover_models = { sequence: [{ hold: true }, { result: REFUSING }] };
  const session = await open({ answers: scripted });
  const { page } = session;
  await toKeyStep(session);
  await session.button('获取可用模型').click();
  await page.getByText('正在获取模型…').waitFor();
  await session.button('取消').click();
  const [cancel] = await waitForCalls(session, 'cancel_discovery', 1);
  assert.equal(Object.keys(cancel.args ?? {}).length, 0, 'no arguments');
  assert.equal(await session.button('取消').isDisabled(), true, 'asked once');
  await session.release(0, { error: CANCELLED });

  await page.getByRole('alert').filter({ hasText: CANCELLED }).waitFor();
  assert.equal(await session.button('取消').count(), 0);
  assert.equal(await page.getByLabel('API Key', { exact: true }).inputValue(), KEY, 'the key stays');
  assert.equal(await page.getByLabel('API Key', { exact: true }).isEnabled(), true);
  await page.waitForFunction(() => document.activeElement?.id === 'api-key');
  await session.button('获取可用模型').click();
  await page.getByText('STEP 04 / 04').waitFor();
  await session.close();
});

test('a cancel that comes too late leaves the fetched models; one the system refuses says why', async () => {
  const scripted = answers();
  scripted.discover_models = { sequence: [{ hold: true }, { hold: true }] };
  scripted.cancel_discovery = { sequence: [{ result: { cancelled: false } }, { error: '未知命令 cancel_discovery' }] };
  const session = await open({ answers: scripted });
  const { page } = session;
  await toKeyStep(session);
  await session.button('获取可用模型').click();
  await session.button('取消').click();
  await waitForCalls(session, 'cancel_discovery', 1);
  await session.release(0, { result: REFUSING });
  await page.getByText('STEP 04 / 04').waitFor();

  await session.button('上一步').click();
  await session.button('获取可用模型').click();
  await session.button('取消').click();
  await page.getByRole('alert').filter({ hasText: '未知命令 cancel_discovery' }).waitFor();
  assert.equal(await session.button('取消').isEnabled(), true, 'can be asked again');
  await session.release(1, { result: REFUSING });
  await page.getByText('STEP 04 / 04').waitFor();
  await session.close();
});

test('models the import would refuse are marked with the reason and cannot be ticked; ids left out are said', async () => {
  const session = await open({ answers: answers() });
  const { page } = session;
  await toKeyStep(session);
  await session.button('获取可用模型').click();
  await page.getByText('STEP 04 / 04').waitFor();
  for (const [id, reason] of [
    ['gpt-oss-120b', NO_CONTEXT],
    ['gpt-image-1', NOT_CHAT],
  ]) {
    const row = page.locator('.model-row').filter({ has: page.getByRole('checkbox', { name: `导入 ${id}` }) });
    assert.equal(await row.getByRole('checkbox').isDisabled(), true, id);
    assert.equal(await row.locator('.row-note').textContent(), reason);
    assert.equal(await row.locator('.badge').textContent(), '不能导入');
  }
  await session.button('全选').click();
  assert.equal(await page.getByText('已选择 2 个模型').count(), 1, 'select-all leaves the refused ones');
  await page.getByText('已忽略 2 个不是字符串的模型 id。').waitFor();
  await session.close();
});

test('the key kept by the fetch is said at once and in the result; one not kept is said too', async () => {
  for (const remember of [true, false]) {
    const scripted = answers();
    if (!remember) scripted.discover_models = { result: REFUSING };
    const session = await open({ answers: scripted });
    const { page } = session;
    await toKeyStep(session);
    if (remember) await page.getByRole('checkbox', { name: '在系统钥匙串中记住此站点的密钥' }).check();
    await session.button('获取可用模型').click();
    await page.getByText('STEP 04 / 04').waitFor();
    const kept = page.getByRole('status').filter({ hasText: '密钥已保存到系统钥匙串' });
    assert.equal(await kept.count(), remember ? 1 : 0);
    await page.getByRole('checkbox', { name: '导入 gpt-5' }).check();
    await session.button('导入 Codex 桌面版').click();
    await page.getByText('配置已写入，等待客户端重启').waitFor();
    const line = remember ? '密钥已保存在系统钥匙串，下次连接此中转站可直接使用。' : '密钥未保存到系统钥匙串，只写入了客户端配置。';
    assert.equal(await page.getByText(line).count(), 1);
    await session.close();
  }
});

const LONG_DIFF = [
  '--- a/.config/Code/User/settings.json',
  '+++ b/.config/Code/User/settings.json',
  '@@ -1,80 +1,80 @@',
  ...Array.from({ length: 80 }, (_, i) => (i % 3 === 0 ? `-  "old.${i}": ${i},` : `   "keep.${i}": ${i},`)),
  '',
].join('\n');

for (const size of SIZES) {
  for (const theme of ['light', 'dark']) {
    test(`screens of what the page says at ${size.width}x${size.height}, ${theme}`, async () => {
      const scripted = answers();
      scripted.discover_models = { sequence: [{ hold: true }, { result: { ...REFUSING, keyRemembered: true } }] };
      scripted.saved_key = {
        sequence: [{ result: { baseUrl: BUILTIN_URL, saved: false, maskedKey: null } }, { result: { baseUrl: BUILTIN_URL, saved: true, maskedKey: 'sk-****wxyz' } }],
      };
      const longPath = '~/.config/Code - Insiders/User/profiles/-6b2f1c9e/settings.json';
      scripted.preview_changes = { result: { files: [fileChange({ displayPath: longPath, path: '/home/user/.config/x/settings.json' })] } };
      scripted.restore_points = {
        result: [
          {
            client: 'codex',
            available: true,
            pending: false,
            createdAt: 1765000000,
            lastImportAt: 1765156800,
            files: [{ label: 'Codex 配置', path: '/home/user/.codex/config.toml', existedBefore: true, modifiedSinceImport: false }],
            reviewId: 'c'.repeat(64),
            error: null,
          },
        ],
      };
      scripted.preview_restore = { result: { files: [fileChange({ diff: LONG_DIFF, added: 0, removed: 27, displayPath: longPath })] } };
      const session = await open({ answers: scripted, viewport: size, storage: { 'ferrolink.theme': theme } });
      const { page } = session;
      await toKeyStep(session);
      await page.getByRole('checkbox', { name: '在系统钥匙串中记住此站点的密钥' }).check();
      await session.button('获取可用模型').click();
      await session.button('取消').waitFor();
      await shoot(page, 'fetching', size, theme);
      await session.release(0, { result: { ...REFUSING, keyRemembered: true } });
      await page.getByText('STEP 04 / 04').waitFor();
      await page.getByRole('checkbox', { name: '导入 gpt-5' }).check();
      await page.locator('.file-change').waitFor();
      await shoot(page, 'refused-models', size, theme);
      const shown = await page.locator('.file-name').first().evaluate((name) => name.scrollWidth <= name.clientWidth);
      assert.ok(shown, 'the file name is never cut');

      await session.button('上一步').click();
      await session.button('忘记已保存的密钥').click();
      await page.getByRole('dialog', { name: '忘记已保存的密钥' }).waitFor();
      await shoot(page, 'forget-key', size, theme, false);
      await page.keyboard.press('Escape');

      await session.button('恢复原配置').click();
      const dialog = page.getByRole('dialog', { name: '恢复原配置' });
      await dialog.getByRole('button', { name: new RegExp('settings\\.json') }).click();
      await dialog.locator('.diff-view').evaluate((view) => (view.scrollTop = view.scrollHeight));
      const restore = dialog.getByRole('button', { name: '恢复', exact: true });
      const box = await restore.boundingBox();
      assert.ok(box && box.y + box.height <= size.height, `恢复 stays in view at ${size.height}px`);
      assert.equal(await page.evaluate(() => document.querySelector('.backdrop').scrollHeight <= window.innerHeight), true);
      await shoot(page, 'restore-long-diff', size, theme, false);
      await page.keyboard.press('Escape');

      await session.button('获取可用模型').click();
      await page.getByRole('checkbox', { name: '导入 gpt-5' }).check();
      await session.button('导入 Codex 桌面版').click();
      await page.getByText('配置已写入，等待客户端重启').waitFor();
      await shoot(page, 'result-key', size, theme);
      await session.close();
    });
  }
}
