// The models step: selection rules, the debounced preview, stale answers and busy states.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { defaultAnswers, discovery, preview, status, useBrowser, waitForCalls } from './harness.mjs';

const { open } = useBrowser();

async function reachModels(session, { edition = null } = {}) {
  const { page } = session;
  await session.button('下一步').click();
  if (edition) {
    await page.getByRole('radio', { name: /Claude\s*Anthropic/ }).check();
    await page.getByRole('radio', { name: edition }).check();
  }
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill('sk-key');
  await session.button('获取可用模型').click();
  await page.getByText('STEP 04 / 04').waitFor();
}

const tick = (page, id) => page.getByRole('checkbox', { name: `导入 ${id}`, exact: true });

test('editing the key drops the models and the stepper no longer offers step 4', async () => {
  const session = await open();
  const { page } = session;
  await reachModels(session);
  await tick(page, 'gpt-5').check();
  const stepper = page.getByRole('navigation', { name: '配置步骤' });
  await stepper.getByRole('button', { name: /API 密钥/ }).click();
  assert.equal(await stepper.getByRole('button', { name: /选择模型/ }).isEnabled(), true);
  await page.getByLabel('API Key').press('End');
  await page.getByLabel('API Key').pressSequentially('x');
  assert.equal(await stepper.getByRole('button', { name: /选择模型/ }).isDisabled(), true);
  await session.button('获取可用模型').click();
  await page.getByText('STEP 04 / 04').waitFor();
  assert.equal(await tick(page, 'gpt-5').isChecked(), false, 'the selection went with the models');
  assert.equal((await session.calls('discover_models'))[1].args.input.apiKey, 'sk-keyx');
  await session.close();
});

test('ticking five boxes quickly asks for one preview with all five', async () => {
  const session = await open();
  const { page } = session;
  await reachModels(session);
  await page.evaluate(() => {
    for (const id of ['gpt-5', 'gpt-5-mini', 'gpt-4o', 'o3', 'o4-mini']) {
      document.querySelector(`input[aria-label="导入 ${id}"]`).click();
    }
  });
  const [call] = await waitForCalls(session, 'preview_config', 1);
  assert.deepEqual(call.args.input.selectedModels, ['gpt-5', 'gpt-5-mini', 'gpt-4o', 'o3', 'o4-mini']);
  await page.getByText('将写入 2 个模型').waitFor();
  assert.equal((await session.calls('preview_config')).length, 1);
  await session.close();
});

test('a preview answer for an earlier selection is never shown', async () => {
  const answers = defaultAnswers();
  answers.preview_config = { hold: true };
  const session = await open({ answers });
  const { page } = session;
  await reachModels(session);
  const waiting = page.getByText('正在检查线路和本机设置…');

  await tick(page, 'gpt-5').check();
  await page.waitForFunction(() => window.__fake.held.length === 1);
  await tick(page, 'o3').check();
  await page.waitForFunction(() => window.__fake.held.length === 2);
  await session.release(0, { result: preview({ summary: '旧的答复' }) });
  await session.release(1, { result: preview({ summary: '新的答复' }) });
  await page.getByText('新的答复').waitFor();
  assert.equal(await page.getByText('旧的答复').count(), 0);

  // The newest answer arriving first, then an older one: the older one is dropped.
  await tick(page, 'o4-mini').check();
  await page.waitForFunction(() => window.__fake.held.length === 3);
  await waiting.waitFor();
  assert.equal(await session.button('导入 Codex 桌面版').isDisabled(), true, 'no current answer, no import');
  await tick(page, 'o4-mini').uncheck();
  await page.waitForFunction(() => window.__fake.held.length === 4);
  await session.release(2, { result: preview({ summary: '过期的答复' }) });
  await session.release(3, { error: '线路检查失败。' });
  await page.getByText('线路检查失败。').waitFor();
  assert.equal(await page.getByText('过期的答复').count(), 0);
  await session.close();
});

test('busy fetch and import: spinner texts, disabled controls, no second call', async () => {
  const answers = defaultAnswers();
  answers.discover_models = { hold: true };
  answers.import_config = { hold: true };
  const session = await open({ answers });
  const { page } = session;
  await session.button('下一步').click();
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill('sk-key');
  await session.button('获取可用模型').click();

  const fetching = page.getByRole('button', { name: '正在获取模型…' });
  await fetching.waitFor();
  assert.equal(await fetching.isDisabled(), true);
  assert.equal(await page.getByLabel('API Key').isDisabled(), true);
  assert.equal(await session.button('上一步').isDisabled(), true);
  assert.equal(await session.button('恢复原配置').isDisabled(), true);
  const stepper = page.getByRole('navigation', { name: '配置步骤' });
  assert.equal(await stepper.getByRole('button', { disabled: false }).count(), 0);
  await page.evaluate(() => document.getElementById('key-form').requestSubmit());
  assert.equal((await session.calls('discover_models')).length, 1, 'a second fetch is impossible');

  await session.release(0, { result: discovery('codex-desktop', ['gpt-5', 'o3']) });
  await page.getByText('STEP 04 / 04').waitFor();
  await tick(page, 'gpt-5').check();
  await page.getByText('将写入 2 个模型').waitFor();
  await session.button('导入 Codex 桌面版').click();
  const importing = page.getByRole('button', { name: '正在导入…' });
  await importing.waitFor();
  assert.equal(await importing.isDisabled(), true);
  for (const control of [page.getByLabel('搜索模型'), tick(page, 'o3'), tick(page, 'gpt-5'), session.button('全选'), page.getByLabel('联网搜索')]) {
    assert.equal(await control.isDisabled(), true);
  }
  await session.release(1, { error: '写入失败：磁盘已满。' });
  await page.getByText('写入失败：磁盘已满。').waitFor();
  assert.equal(await session.button('导入 Codex 桌面版').isEnabled(), true);
  await session.close();
});

test('an interrupted import shows its notice and disables the import; a blocked preview too', async () => {
  const answers = defaultAnswers();
  answers.app_status = { result: status({ pending: ['codex-desktop', 'codex'], backup: ['codex-desktop', 'codex'] }) };
  const session = await open({ answers });
  const { page } = session;
  await page.getByText('上次导入被中断，请先通过下方入口恢复配置。').waitFor();
  assert.equal(await session.button('恢复 Codex 桌面版 配置').isEnabled(), true);
  await reachModels(session);
  await tick(page, 'gpt-5').check();
  await page.getByText('将写入 2 个模型').waitFor();
  assert.equal(await session.button('导入 Codex 桌面版').isDisabled(), true);

  await session.close();
});

test('a state file that cannot be used is named, keeps the restore dialog in reach and disables the import', async () => {
  const answers = defaultAnswers();
  const marker = '/home/user/.ferrolink/codex.pending.json 不是普通文件，请移除它后重试。';
  answers.app_status = { result: status({ stateErrors: { 'codex-desktop': marker, codex: marker } }) };
  const session = await open({ answers });
  const { page } = session;
  await page.getByRole('alert').getByText(marker).waitFor();
  assert.equal(await page.getByText('上次导入被中断，请先通过下方入口恢复配置。').count(), 0);
  assert.equal(await session.button('恢复 Codex 桌面版 配置').isEnabled(), true);
  await reachModels(session);
  await tick(page, 'gpt-5').check();
  await page.getByText('将写入 2 个模型').waitFor();
  assert.equal(await session.button('导入 Codex 桌面版').isDisabled(), true);
  await session.close();
});

test('a blocked preview shows its reason and disables the import', async () => {
  const answers = defaultAnswers();
  answers.preview_config = { result: preview({ summary: '已阻止', blocked: '客户端配置无法解析。', warnings: ['模型目录未更新'] }) };
  const session = await open({ answers });
  const { page } = session;
  await reachModels(session);
  await tick(page, 'gpt-5').check();
  await page.getByRole('alert').getByText('客户端配置无法解析。').waitFor();
  assert.equal(await page.getByText('模型目录未更新').count(), 1);
  assert.equal(await session.button('导入 Codex 桌面版').isDisabled(), true);
  assert.equal(await page.getByText('上次导入被中断').count(), 0);
  await session.close();
});

test('select-all stops at 200, unticked boxes lock, search narrows and clears', async () => {
  const answers = defaultAnswers();
  const models = Array.from({ length: 250 }, (_, i) => `model-${String(i + 1).padStart(3, '0')}`);
  answers.discover_models = { result: discovery('codex-desktop', ['gpt-image-1', ...models]) };
  const session = await open({ answers });
  const { page } = session;
  await reachModels(session);
  await page.getByText('251 个模型').waitFor();
  await session.button('全选').click();
  await page.getByText('已选择 200 个模型（已达上限）').waitFor();
  assert.equal(await page.getByText('默认：model-001').count(), 1);

  const search = page.getByLabel('搜索模型');
  await search.fill('model-24');
  await page.getByText('找到 10 个').waitFor();
  assert.equal(await tick(page, 'model-240').isDisabled(), true, 'no 201st model');
  assert.equal(await session.button('选择搜索结果').isEnabled(), true);
  await session.button('选择搜索结果').click();
  assert.equal(await page.getByText('已选择 200 个模型（已达上限）').count(), 1);

  await search.fill('model-00');
  await page.getByText('找到 9 个').waitFor();
  await session.button('取消选择').click();
  await page.getByText('已选择 191 个模型').waitFor();
  assert.equal(await page.getByText('默认：model-010').count(), 1, 'the default passed to the earliest remaining');

  await search.fill('nothing-like-this');
  await page.getByText('没有找到匹配的模型').waitFor();
  await session.button('清空搜索').click();
  await page.getByText('可用模型').waitFor();
  assert.equal(await search.inputValue(), '');
  await session.close();
});

test('Claude desktop: gpt-4o shown but not tickable, Claude ids are; the last untick empties', async () => {
  const answers = defaultAnswers();
  answers.discover_models = { result: discovery('claude-desktop', ['gpt-4o', 'claude-sonnet-4-5', 'anthropic/claude-opus-4']) };
  const session = await open({ answers });
  const { page } = session;
  await reachModels(session, { edition: /桌面版/ });
  assert.equal(await tick(page, 'gpt-4o').isDisabled(), true);
  assert.equal(await page.getByText('不兼容此入口').count(), 1);
  await tick(page, 'claude-sonnet-4-5').check();
  await tick(page, 'anthropic/claude-opus-4').check();
  assert.equal(await page.getByText('默认：claude-sonnet-4-5').count(), 1);
  assert.equal(await page.getByLabel('工具按需加载').count(), 1);
  assert.equal(await page.getByLabel('联网搜索').count(), 0);
  assert.equal(await page.getByText('高级设置：用途模型与兼容性').count(), 0);
  await tick(page, 'claude-sonnet-4-5').uncheck();
  await page.getByText('默认：anthropic/claude-opus-4').waitFor();
  await tick(page, 'anthropic/claude-opus-4').uncheck();
  await page.getByText('请至少勾选一个').waitFor();
  assert.equal(await page.getByText('正在检查线路和本机设置…').count(), 0);
  await session.close();
});

test('a long list renders the rows in view, also after scrolling and searching', async () => {
  const answers = defaultAnswers();
  const models = Array.from({ length: 3000 }, (_, i) => `model-${String(i + 1).padStart(4, '0')}`);
  answers.discover_models = { result: discovery('codex-desktop', models) };
  const session = await open({ answers });
  const { page } = session;
  await reachModels(session);
  const list = page.getByRole('group', { name: '勾选要导入的模型' });
  assert.ok((await list.getByRole('checkbox').count()) < 100, 'only the rows in view are in the document');
  await list.evaluate((node) => (node.scrollTop = node.scrollHeight));
  await tick(page, 'model-3000').check();
  await page.getByText('默认：model-3000').waitFor();
  await page.getByLabel('搜索模型').fill('model-0001');
  await page.getByText('找到 1 个').waitFor();
  await tick(page, 'model-0001').check();
  await page.getByText('已选择 2 个模型').waitFor();
  await session.close();
});
