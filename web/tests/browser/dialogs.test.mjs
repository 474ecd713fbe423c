// The restore and about dialogs, the theme, and the page outside the desktop window.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { defaultAnswers, status, useBrowser, waitForCalls } from './harness.mjs';

const { open } = useBrowser();

const REVIEW_ID = 'a'.repeat(64);

function point(client, { available = false, pending = false, modified = false, error = null, lastImportAt = null } = {}) {
  return {
    client,
    available,
    pending,
    createdAt: available ? 1765000000 : null,
    lastImportAt,
    files: available ? [{ label: '配置文件', path: `/home/user/${client}.json`, existedBefore: true, modifiedSinceImport: modified }] : [],
    reviewId: available ? REVIEW_ID : null,
    error,
  };
}

const restoreList = (...entries) => {
  const byClient = new Map(entries.map((entry) => [entry.client, entry]));
  return ['claude-desktop', 'claude', 'claude-vscode', 'codex'].map((client) => byClient.get(client) ?? point(client));
};

test('restore of an interrupted import, then 继续恢复 loads again', async () => {
  const answers = defaultAnswers();
  answers.restore_points = { result: restoreList(point('codex', { available: true, pending: true }), point('claude', { available: true })) };
  answers.restore_config = { result: { client: 'codex', restoredFiles: 2, safetyBackupPath: '/home/user/.ferrolink/recovery/x.json', wasPending: true } };
  const session = await open({ answers });
  const { page } = session;
  await session.button('恢复原配置').click();
  const dialog = page.getByRole('dialog', { name: '恢复原配置' });
  await dialog.getByText('撤回连接器的修改，回到导入前。').waitFor();
  const family = dialog.getByLabel('选择客户端');
  assert.equal(await family.inputValue(), 'codex', 'codex-desktop opens on codex');
  assert.deepEqual(await family.locator('option').allTextContents(), ['Claude Code · 终端', 'Codex · 桌面与终端']);
  assert.equal(await dialog.getByText('上次导入未完成，将先撤回那次修改。').count(), 1);
  assert.equal(await dialog.getByText('请先退出对应客户端，恢复后重新打开。').count(), 1);
  await dialog.getByRole('button', { name: '恢复', exact: true }).click();

  await dialog.getByText('已撤回未完成的导入').waitFor();
  assert.equal(await dialog.getByText('还可以继续恢复到最初导入前。').count(), 1);
  assert.deepEqual((await session.calls('restore_config'))[0].args, { client: 'codex', reviewId: REVIEW_ID, overwriteModified: false });
  await waitForCalls(session, 'app_status', 2);
  await dialog.getByRole('button', { name: '继续恢复' }).click();
  await waitForCalls(session, 'restore_points', 2);
  await dialog.getByRole('button', { name: '恢复', exact: true }).waitFor();
  await dialog.getByRole('button', { name: '取消' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByText('已恢复 Codex 桌面版 导入前的配置。').waitFor();
  await session.close();
});

test('a restore point says when it was taken and that later imports go with it; the safety copy is named', async () => {
  const answers = defaultAnswers();
  // 2025-12-06 13:46 and 2025-12-08 09:20 on the test's clock (UTC+8).
  answers.restore_points = {
    result: restoreList(point('codex', { available: true, lastImportAt: 1765156800 }), point('claude', { available: true, lastImportAt: 1765000000 })),
  };
  const safetyCopy = '/home/user/.ferrolink/recovery/codex-1765200000/config.toml';
  answers.restore_config = { result: { client: 'codex', restoredFiles: 2, safetyBackupPath: safetyCopy, wasPending: false } };
  const session = await open({ answers });
  const { page } = session;
  await session.button('恢复原配置').click();
  const dialog = page.getByRole('dialog', { name: '恢复原配置' });
  await dialog.getByText('备份时间：2025-12-06 13:46').waitFor();
  assert.equal(
    await dialog.locator('.backup-time .muted').textContent(),
    '恢复后，文件回到 2025-12-06 13:46 首次导入之前的样子；此后的导入（最近一次在 2025-12-08 09:20）都会一并撤销。',
  );
  assert.equal(await dialog.locator('time').first().getAttribute('datetime'), '2025-12-06T05:46:40.000Z');
  await dialog.getByLabel('选择客户端').selectOption('claude');
  assert.equal(
    await dialog.locator('.backup-time .muted').textContent(),
    '恢复后，文件回到 2025-12-06 13:46 首次导入之前的样子；此后的导入都会一并撤销。',
    'no later import to name',
  );
  await dialog.getByLabel('选择客户端').selectOption('codex');
  await dialog.getByRole('button', { name: '恢复', exact: true }).click();
  await dialog.getByText('已恢复', { exact: true }).waitFor();
  assert.equal(await dialog.locator('.safety-copy').textContent(), `恢复前的文件已另存到${safetyCopy}`);
  await session.close();
});

test('files changed since the import need the overwrite box; a finished restore switches the client', async () => {
  const answers = defaultAnswers();
  answers.restore_points = { result: restoreList(point('claude', { available: true, modified: true })) };
  answers.restore_config = { result: { client: 'claude', restoredFiles: 1, safetyBackupPath: '/x', wasPending: false } };
  const session = await open({ answers });
  const { page } = session;
  await session.button('恢复原配置').click();
  const dialog = page.getByRole('dialog', { name: '恢复原配置' });
  const restore = dialog.getByRole('button', { name: '恢复', exact: true });
  await restore.waitFor();
  assert.equal(await dialog.getByLabel('选择客户端').inputValue(), 'claude', 'falls back to the family that has something');
  assert.equal(await restore.isDisabled(), true);
  await dialog.getByRole('checkbox', { name: '同时撤销导入后的配置改动' }).check();
  await restore.click();
  await dialog.getByText('已恢复', { exact: true }).waitFor();
  assert.equal(await dialog.getByText('重新打开 Claude Code · 终端 即可生效。').count(), 1);
  assert.equal((await session.calls('restore_config'))[0].args.overwriteModified, true);
  assert.equal(await dialog.getByRole('button', { name: '继续恢复' }).count(), 0);
  await dialog.getByRole('button', { name: '完成' }).click();
  await dialog.waitFor({ state: 'detached' });
  await page.getByText('已恢复 Claude Code 终端版 导入前的配置。').waitFor();
  await session.button('下一步').click();
  assert.equal(await page.getByRole('radio', { name: /终端版/ }).isChecked(), true);
  await session.close();
});

test('errors: a failed list with 重新检查, an entry error, a failed restore and a failed refresh', async () => {
  const answers = defaultAnswers();
  answers.restore_points = {
    sequence: [
      { error: '无法读取备份目录。' },
      { rejectWith: 0 },
      { result: restoreList(point('claude-vscode', { error: '备份记录已损坏。' }), point('codex', { available: true })) },
      { result: restoreList(point('codex', { available: true })) },
    ],
  };
  answers.restore_config = { sequence: [{ error: '文件已被其他程序占用。' }, { result: { client: 'codex', restoredFiles: 1, safetyBackupPath: '/x', wasPending: false } }] };
  answers.app_status = { sequence: [{ result: status() }, { error: '状态读取失败' }] };
  const session = await open({ answers });
  const { page } = session;
  await session.button('恢复原配置').click();
  const dialog = page.getByRole('dialog', { name: '恢复原配置' });
  await dialog.getByRole('alert').getByText('无法读取备份目录。').waitFor();
  await dialog.getByRole('button', { name: '重新检查' }).click();
  await dialog.getByRole('alert').getByText('暂时无法检查配置，请重试。').waitFor();
  await dialog.getByRole('button', { name: '重新检查' }).click();

  await dialog.getByLabel('选择客户端').waitFor();
  await dialog.getByLabel('选择客户端').selectOption('claude-vscode');
  await dialog.getByRole('alert').getByText('备份记录已损坏。').waitFor();
  assert.equal(await dialog.getByRole('button', { name: '恢复', exact: true }).isDisabled(), true);
  await dialog.getByRole('button', { name: '重新检查' }).click();
  await dialog.getByRole('button', { name: '恢复', exact: true }).click();
  await dialog.getByRole('alert').getByText('文件已被其他程序占用。').waitFor();
  await dialog.getByLabel('选择客户端').selectOption('codex');
  assert.equal(await dialog.getByRole('alert').count(), 0, 'changing the family clears the error');
  await dialog.getByRole('button', { name: '恢复', exact: true }).click();
  await dialog.getByRole('alert').getByText('配置已恢复，请重新打开连接器刷新状态。').waitFor();
  assert.equal(await dialog.getByRole('button', { name: '重新检查' }).count(), 0);
  await session.close();
});

test('a finished restore closes on Escape while the page still refreshes its status', async () => {
  const answers = defaultAnswers();
  answers.restore_points = { result: restoreList(point('codex', { available: true })) };
  answers.restore_config = { result: { client: 'codex', restoredFiles: 1, safetyBackupPath: '/x', wasPending: false } };
  answers.app_status = { sequence: [{ result: status() }, { hold: true }] };
  const session = await open({ answers });
  const { page } = session;
  await session.button('恢复原配置').click();
  const dialog = page.getByRole('dialog', { name: '恢复原配置' });
  await dialog.getByRole('button', { name: '恢复', exact: true }).click();
  await dialog.getByText('已恢复', { exact: true }).waitFor();
  await waitForCalls(session, 'app_status', 2);
  assert.equal(await session.heldCount(), 1, 'the refresh is still out');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await session.release(0, { result: status() });
  await page.getByText('已恢复 Codex 桌面版 导入前的配置。').waitFor();
  await session.close();
});

test('while restoring the dialog cannot close; nothing to restore says so', async () => {
  const answers = defaultAnswers();
  answers.restore_points = { sequence: [{ result: restoreList(point('codex', { available: true })) }, { result: restoreList() }] };
  answers.restore_config = { hold: true };
  const session = await open({ answers });
  const { page } = session;
  await session.button('恢复原配置').click();
  const dialog = page.getByRole('dialog', { name: '恢复原配置' });
  await dialog.getByRole('button', { name: '恢复', exact: true }).click();
  const restoring = dialog.getByRole('button', { name: '正在恢复…' });
  await restoring.waitFor();
  assert.equal(await restoring.isDisabled(), true);
  assert.equal(await dialog.getByRole('button', { name: '关闭恢复窗口' }).isDisabled(), true);
  assert.equal(await dialog.getByRole('button', { name: '取消' }).isDisabled(), true);
  await page.keyboard.press('Escape');
  assert.equal(await dialog.count(), 1, 'Escape is ignored while restoring');
  await session.release(0, { error: '恢复中断。' });
  await dialog.getByRole('alert').getByText('恢复中断。').waitFor();
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });

  await session.button('恢复原配置').click();
  await dialog.getByText('暂无可恢复的配置。').waitFor();
  await dialog.getByRole('button', { name: '知道了' }).click();
  await dialog.waitFor({ state: 'detached' });
  await session.close();
});

test('about dialog: version, components and licences, closes by button and Escape', async () => {
  const session = await open();
  const { page } = session;
  await session.button('v0.1.6 · 关于').click();
  const dialog = page.getByRole('dialog', { name: 'ferrolink' });
  await dialog.getByText('v0.1.6 · 本地 API 配置器').waitFor();
  const text = await dialog.textContent();
  for (const name of ['libcurl', 'nlohmann/json', 'OpenSSL', 'libidn2', 'zlib', 'GTK 3', 'WebKitGTK', 'libsecret', 'Preact', 'MIT', 'Apache-2.0', 'share/doc/ferrolink']) {
    assert.ok(text.includes(name), name);
  }
  assert.ok(text.includes('仅保存站点名称和地址。密钥仅用于所选站点的请求及客户端配置，不写入浏览器存储。'));
  await dialog.getByRole('button', { name: '知道了' }).click();
  await dialog.waitFor({ state: 'detached' });
  await session.button('v0.1.6 · 关于').click();
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await session.button('v0.1.6 · 关于').click();
  await dialog.getByRole('button', { name: '关闭对话框' }).click();
  await dialog.waitFor({ state: 'detached' });
  await session.close();
});

test('the theme switches, shows its colours and is kept across a reload', async () => {
  const session = await open();
  const { page } = session;
  const background = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--bg').trim());
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
  assert.equal(await background(), '#f6f7fa');
  const toDark = session.button('切换深色外观');
  assert.equal(await toDark.getAttribute('title'), '深色外观');
  await toDark.click();
  assert.equal(await session.button('切换浅色外观').getAttribute('title'), '浅色外观');
  assert.equal(await background(), '#101115');
  await page.reload();
  await page.getByText('STEP 01 / 04').waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  assert.equal(await page.evaluate(() => localStorage.getItem('ferrolink.theme')), 'dark');
  await session.button('切换浅色外观').click();
  assert.equal(await page.evaluate(() => localStorage.getItem('ferrolink.theme')), 'light');
  await session.close();
});

test('test mode shows its notice', async () => {
  const answers = defaultAnswers();
  answers.app_status = { result: status({ sandbox: true }) };
  const session = await open({ answers });
  await session.page.getByText('测试模式 · 使用独立配置目录').waitFor();
  assert.equal(await session.page.getByText('界面预览').count(), 0);
  await session.close();
});

test('outside the desktop window: the notices, and no command is sent', async () => {
  const session = await open({ answers: null });
  const { page } = session;
  await page.getByText('界面预览 · 获取模型和导入需使用桌面版').waitFor();
  await session.button('下一步').click();
  await page.getByText('桌面应用会自动检测安装情况').waitFor();
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill('sk-preview');
  await session.button('获取可用模型').click();
  await page.getByText('这是界面预览，请在桌面应用中获取模型并导入。').waitFor();
  await session.button('恢复原配置').click();
  await page.getByRole('dialog').getByText('请在桌面应用中使用恢复功能。').waitFor();
  await page.getByRole('dialog').getByRole('button', { name: '知道了' }).click();
  assert.equal(await page.evaluate(() => window.webkit), undefined);
  assert.deepEqual(await session.calls(), []);
  await session.close();
});
