// The whole wizard, from station to result view, for a Codex and a Claude client.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { defaultAnswers, discovery, preview, status, useBrowser, waitForCalls } from './harness.mjs';

const { open } = useBrowser();

const importResult = (client, selectedModels) => ({
  client,
  model: selectedModels[0],
  selectedModels,
  baseUrl: 'https://api.ferrolink.test',
  changed: true,
  configPath: '/home/user/.codex/config.toml',
  nextSteps: ['退出并重新打开客户端', '在客户端中选择模型'],
  warnings: ['中转站未声明工具支持'],
});

test('Codex desktop: station, client, key, models, preview, import, result', async () => {
  const answers = defaultAnswers();
  answers.import_config = { result: importResult('codex', ['gpt-5', 'o3']) };
  answers.preview_config = { result: preview({ summary: '将写入 2 个模型', details: ['model = "gpt-5"'] }) };
  answers.app_status = { sequence: [{ result: status() }, { hold: true }] };
  const session = await open({ answers });
  const { page } = session;

  await session.button('下一步').click();
  await page.getByText('已检测到 Codex 桌面版 1.2.3').waitFor();
  assert.equal(await page.getByRole('heading', { level: 2 }).textContent(), '选择要导入的客户端');
  assert.equal(await page.getByRole('heading', { name: '选择要导入的客户端' }).evaluate((h) => h === document.activeElement), true);
  await page.getByRole('radio', { name: /终端版/ }).check();
  await page.getByText('已检测到 Codex 终端版 1.2.3').waitFor();
  // The new step's heading takes the focus before the step is painted: a field focused as
  // soon as it shows keeps the focus, and what is typed into it.
  const keptFocus = await page.evaluate(async () => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    [...document.querySelectorAll('button')].find((button) => button.textContent.trim() === '下一步').click();
    await frame();
    const field = document.getElementById('api-key');
    field.focus();
    await frame();
    await frame();
    return document.activeElement === field;
  });
  assert.equal(keptFocus, true);

  assert.equal(await page.getByText('使用 ferrolink 的密钥，获取你可以选择的模型。').count(), 1);
  assert.equal(await page.getByText('api.ferrolink.test', { exact: true }).count(), 1);
  const fetch = session.button('获取可用模型');
  assert.equal(await fetch.isDisabled(), true, 'blank key cannot fetch');
  const keyField = page.getByLabel('API Key');
  assert.equal(await keyField.getAttribute('type'), 'password');
  await keyField.fill('  sk-test-123  ');
  await session.button('显示密钥').click();
  assert.equal(await keyField.getAttribute('type'), 'text');
  await keyField.press('Enter');

  await page.getByText('STEP 04 / 04').waitFor();
  const [discover] = await session.calls('discover_models');
  assert.deepEqual(discover.args, {
    input: { client: 'codex', baseUrl: 'https://api.ferrolink.test', apiKey: 'sk-test-123' },
  });
  await page.getByText('6 个模型').waitFor();
  assert.equal(await page.getByRole('checkbox', { name: '导入 gpt-image-1' }).isDisabled(), true);
  assert.equal(await page.getByText('不兼容此入口').count(), 1);
  assert.equal(await page.getByText('请至少勾选一个').count(), 1);
  assert.equal(await session.button('导入 Codex 终端版').isDisabled(), true);

  await page.getByRole('checkbox', { name: '导入 gpt-5', exact: true }).check();
  await page.getByRole('checkbox', { name: '导入 o3' }).check();
  await page.getByText('默认：gpt-5').waitFor();
  await page.getByLabel('联网搜索').selectOption('live');
  await page.getByText('将写入 2 个模型').waitFor();
  await page.getByText('查看实际写入设置').click();
  await page.getByText('model = "gpt-5"').waitFor();
  assert.equal(await page.getByText('实际调用需中转站支持 Responses 接口。').count(), 1);

  const input = {
    discoveryId: 'disc-codex-desktop',
    selectedModels: ['gpt-5', 'o3'],
    defaultModel: 'gpt-5',
    toolSearch: 'auto',
    options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'live' },
  };
  const previews = await session.calls('preview_config');
  assert.deepEqual(previews.at(-1).args, { input });

  await session.button('导入 Codex 终端版').click();
  await page.getByText('配置已写入，等待客户端重启').waitFor();
  assert.deepEqual((await session.calls('import_config'))[0].args, { input });
  assert.equal(await page.getByText('Codex 终端版 · 已保存中转站和所选模型').count(), 1);
  assert.equal(await page.getByText('2 个', { exact: true }).count(), 1);
  assert.equal(await page.getByText('退出并重新打开客户端').count(), 1);
  assert.equal(await page.getByText('已验证配置写入；尚未验证客户端实际发出请求。').count(), 1);
  assert.equal(await page.getByText('兼容性提示').count(), 1);
  assert.equal(await page.getByText('原配置已备份').count(), 1);
  assert.equal(await page.getByRole('navigation', { name: '配置步骤' }).getByRole('button', { disabled: false }).count(), 0);
  await waitForCalls(session, 'app_status', 2);
  assert.equal(await session.button('恢复原配置').isDisabled(), true, 'busy until the status refresh answers');
  await session.release(0, { result: status({ backup: ['codex'] }) });
  await session.button('恢复 Codex 终端版 配置').waitFor();
  assert.equal(await session.button('恢复原配置').isEnabled(), true);

  await session.button('配置另一个客户端').click();
  await page.getByText('STEP 01 / 04').waitFor();
  await session.button('下一步').click();
  assert.equal(await page.getByRole('radio', { name: /终端版/ }).isChecked(), true, 'the client stays');
  await session.button('下一步').click();
  assert.equal(await page.getByLabel('API Key').inputValue(), '', 'the key is gone');
  await session.close();
});

test('Claude Code: tool search, role models, artifact option and the Messages fine print', async () => {
  const answers = defaultAnswers();
  const models = ['claude-sonnet-4-5', 'claude-opus-4', 'claude-haiku-4-5', 'gpt-4o'];
  answers.discover_models = { result: discovery('claude', models, { 'claude-opus-4': 'unsupported' }) };
  answers.import_config = { result: importResult('claude', ['claude-sonnet-4-5', 'claude-haiku-4-5']) };
  const session = await open({ answers });
  const { page } = session;

  await session.button('下一步').click();
  await page.getByRole('radio', { name: /Claude\s*Anthropic/ }).check();
  assert.equal(await page.getByRole('radio', { name: /桌面版/ }).isChecked(), true, 'a product picks its first edition');
  await page.getByRole('radio', { name: /终端版/ }).check();
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill('sk-claude');
  await session.button('获取可用模型').click();
  await page.getByText('STEP 04 / 04').waitFor();

  assert.equal(await page.getByRole('checkbox', { name: '导入 claude-opus-4' }).isDisabled(), true, 'unsupported route');
  assert.equal(await page.getByRole('checkbox', { name: '导入 gpt-4o' }).isEnabled(), true);
  await page.getByRole('checkbox', { name: '导入 claude-sonnet-4-5' }).check();
  await page.getByRole('checkbox', { name: '导入 claude-haiku-4-5' }).check();
  await page.getByRole('button', { name: '将 claude-haiku-4-5 设为默认模型' }).click();
  assert.equal(await page.getByRole('button', { name: '将 claude-haiku-4-5 设为默认模型' }).getAttribute('aria-pressed'), 'true');
  await page.getByLabel('工具按需加载').selectOption('disabled');
  await page.getByText('高级设置：用途模型与兼容性').click();
  await page.getByLabel('Sonnet 别名').selectOption('claude-sonnet-4-5');
  await page.getByLabel('Artifact 工具').selectOption('disabled');
  assert.equal(await page.getByText('实际调用需中转站支持 Messages 接口。').count(), 1);
  await page.getByText('将写入 2 个模型').waitFor();
  await session.button('导入 Claude Code 终端版').click();
  await page.getByText('配置已写入，等待客户端重启').waitFor();

  assert.deepEqual((await session.calls('import_config'))[0].args.input, {
    discoveryId: 'disc-claude',
    selectedModels: ['claude-sonnet-4-5', 'claude-haiku-4-5'],
    defaultModel: 'claude-haiku-4-5',
    toolSearch: 'disabled',
    options: { claudeModels: { sonnet: 'claude-sonnet-4-5' }, artifactMode: 'disabled', webSearch: 'preserve' },
  });
  await session.close();
});

test('detection line, blocking note and warnings of step 1; a blocked client cannot go on', async () => {
  const answers = defaultAnswers();
  answers.app_status = {
    result: status({
      installed: false,
      blocked: { 'claude-desktop': '企业策略禁止第三方推理服务' },
      warnings: { 'claude-desktop': ['版本过旧，建议升级'] },
    }),
  };
  const session = await open({ answers });
  const { page } = session;
  await session.button('下一步').click();
  await page.getByText('未在常用位置检测到，可先保存配置').waitFor();
  assert.equal(await session.button('下一步').isEnabled(), true);
  await page.getByRole('radio', { name: /Claude\s*Anthropic/ }).check();
  await page.getByRole('alert').getByText('企业策略禁止第三方推理服务').waitFor();
  assert.equal(await session.button('下一步').isDisabled(), true);
  await page.getByText('查看兼容性说明').click();
  await page.getByText('版本过旧，建议升级').waitFor();
  await session.close();
});

test('a failing status at start, a failing fetch and a failing import show their messages', async () => {
  const answers = defaultAnswers();
  answers.app_status = { rejectWith: { code: 7 } };
  answers.discover_models = { sequence: [{ error: '密钥无效或已过期。' }, { rejectWith: 42 }, { result: discovery('codex-desktop', ['gpt-5']) }] };
  answers.import_config = { rejectWith: null };
  const session = await open({ answers });
  const { page } = session;
  await page.getByText('无法读取客户端状态，请重新打开连接器。').waitFor();
  await session.button('关闭提示').click();
  assert.equal(await page.getByText('无法读取客户端状态，请重新打开连接器。').count(), 0);

  await session.button('下一步').click();
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill('sk');
  await session.button('获取可用模型').click();
  await page.getByText('密钥无效或已过期。').waitFor();
  await session.button('获取可用模型').click();
  await page.getByText('获取失败，请稍后重试。').waitFor();
  await session.button('获取可用模型').click();
  await page.getByRole('checkbox', { name: '导入 gpt-5' }).check();
  await page.getByText('将写入 2 个模型').waitFor();
  await session.button('导入 Codex 桌面版').click();
  await page.getByText('导入失败，请稍后重试。').waitFor();
  assert.equal(await page.getByText('STEP 04 / 04').count(), 1, 'a failed import keeps the models step');
  await session.close();
});
