// The station list and the station dialog: every message, save, edit, delete, focus and Escape.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser } from './harness.mjs';

const { open } = useBrowser();

const STORAGE_KEY = 'ferrolink.stations.v1';

async function storedRecord(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key)), STORAGE_KEY);
}

async function fillStation(page, name, address) {
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel('站点名称').fill(name);
  await dialog.getByLabel('API 地址').fill(address);
}

test('adding a station: every refusal in order, then save and select', async () => {
  const session = await open();
  const { page } = session;
  await session.button('添加其他中转站 填写名称和 API 地址').click();
  const dialog = page.getByRole('dialog', { name: '添加中转站' });
  await dialog.waitFor();
  assert.equal(await dialog.getByLabel('站点名称').evaluate((input) => input === document.activeElement), true);
  assert.equal(await dialog.getByLabel('API 地址').getAttribute('placeholder'), 'https://relay.example/v1');

  const refusals = [
    ['   ', 'https://relay.example', '请填写 1–32 个字符的站点名称。'],
    ['我的站', 'relay.example', '请填写完整的 API 地址，例如 https://relay.example/v1。'],
    ['我的站', 'http://relay.example', '请使用 HTTPS 地址；本机调试可使用 HTTP。'],
    ['我的站', 'https://key@relay.example', '地址中不能包含账号、密钥、查询参数或锚点。'],
    ['我的站', 'https://relay.example/v1/chat/completions', '请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。'],
    ['我的站', 'https://api.ferrolink.test/v1/', '这个 API 地址已在列表中，请直接选择已有站点。'],
    ['FERROLINK', 'https://relay.example', '这个名称已被使用，换一个更容易区分的名称吧。'],
  ];
  for (const [name, address, message] of refusals) {
    await fillStation(page, name, address);
    await dialog.getByRole('button', { name: '保存并选择' }).click();
    assert.equal(await dialog.getByRole('alert').textContent(), message);
    await dialog.getByLabel('站点名称').press('End');
    await dialog.getByLabel('站点名称').pressSequentially(' ');
    assert.equal(await dialog.getByRole('alert').count(), 0, 'editing a field clears the error');
  }

  await fillStation(page, ' My Station ', 'https://relay.example/v1/');
  await dialog.getByRole('button', { name: '保存并选择' }).click();
  await dialog.waitFor({ state: 'detached' });
  const row = page.getByRole('radio', { name: /My Station/ });
  assert.equal(await row.isChecked(), true);
  assert.equal(await page.getByText('relay.example', { exact: true }).count(), 1);
  const record = await storedRecord(page);
  assert.equal(record.selected, record.custom[0].id);
  assert.match(record.custom[0].id, /^custom-[0-9a-f-]{36}$/);
  assert.deepEqual({ ...record.custom[0], id: 'x' }, { id: 'x', name: 'My Station', baseUrl: 'https://relay.example' });

  // Same address with /v1/ and another name in another case both collide with the saved station.
  await session.button('添加其他中转站 填写名称和 API 地址').click();
  await fillStation(page, '其他', 'https://relay.example/v1');
  await dialog.getByRole('button', { name: '保存并选择' }).click();
  assert.equal(await dialog.getByRole('alert').textContent(), '这个 API 地址已在列表中，请直接选择已有站点。');
  await fillStation(page, 'my station', 'https://other.example');
  await dialog.getByRole('button', { name: '保存并选择' }).click();
  assert.equal(await dialog.getByRole('alert').textContent(), '这个名称已被使用，换一个更容易区分的名称吧。');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  await session.close();
});

test('a full list refuses a 31st station', async () => {
  const custom = Array.from({ length: 30 }, (_, i) => ({ id: `custom-${i}`, name: `站 ${i}`, baseUrl: `https://s${i}.example` }));
  const storage = { [STORAGE_KEY]: JSON.stringify({ version: 1, selected: 'custom-3', custom }) };
  const session = await open({ storage });
  const { page } = session;
  assert.equal(await page.getByRole('radio').count(), 31);
  assert.equal(await page.getByRole('radio', { name: /站 3/ }).first().isChecked(), true);
  await session.button('添加其他中转站 填写名称和 API 地址').click();
  await fillStation(page, '新站', 'https://new.example');
  await page.getByRole('dialog').getByRole('button', { name: '保存并选择' }).click();
  assert.equal(await page.getByRole('dialog').getByRole('alert').textContent(), '最多保存 30 个自定义站点，请先删除不再使用的站点。');
  await session.close();
});

test('editing keeps the station, deleting the selected one selects ferrolink', async () => {
  const custom = [
    { id: 'custom-a', name: '甲站', baseUrl: 'https://a.example' },
    { id: 'custom-b', name: '乙站', baseUrl: 'https://b.example' },
  ];
  const storage = { [STORAGE_KEY]: JSON.stringify({ version: 1, selected: 'custom-b', custom }) };
  const session = await open({ storage });
  const { page } = session;

  const editButton = session.button('编辑 乙站');
  await editButton.click();
  const dialog = page.getByRole('dialog', { name: '编辑中转站' });
  assert.equal(await dialog.getByLabel('站点名称').inputValue(), '乙站');
  assert.equal(await dialog.getByText('删除仅移除列表记录，已导入的客户端配置不受影响。').count(), 1);
  await dialog.getByRole('button', { name: '保存修改' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual((await storedRecord(page)).custom, custom, 'saving unchanged succeeds');

  await editButton.click();
  await fillStation(page, '甲站', 'https://b.example');
  await dialog.getByRole('button', { name: '保存修改' }).click();
  assert.equal(await dialog.getByRole('alert').textContent(), '这个名称已被使用，换一个更容易区分的名称吧。');
  await fillStation(page, '乙站改', 'https://b2.example/v1');
  await dialog.getByRole('button', { name: '保存修改' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.deepEqual((await storedRecord(page)).custom[1], { id: 'custom-b', name: '乙站改', baseUrl: 'https://b2.example' });
  assert.equal(await page.getByText('b2.example', { exact: true }).count(), 1);

  // One question naming what goes; cancelling it keeps the station and returns to the form.
  await session.button('编辑 乙站改').click();
  await dialog.getByRole('button', { name: '删除' }).click();
  const question = page.getByRole('dialog', { name: '删除中转站' });
  assert.equal(
    (await question.locator('p').first().textContent()),
    '将从列表中删除 乙站改（b2.example）。',
  );
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), '取消', 'the safe answer has the focus');
  await question.getByRole('button', { name: '取消' }).click();
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), '删除');
  await dialog.getByRole('button', { name: '删除' }).click();
  await question.getByRole('button', { name: '删除' }).click();
  await question.waitFor({ state: 'detached' });
  assert.equal(await page.getByRole('status').filter({ hasText: '已删除中转站' }).textContent(), '已删除中转站 乙站改。');
  assert.equal(await page.getByRole('radio', { name: /ferrolink/ }).isChecked(), true);
  assert.deepEqual(await storedRecord(page), { version: 1, selected: 'ferrolink', custom: [custom[0]] });
  await session.close();
});

test('the dialog keeps focus inside, closes on Escape and gives focus back', async () => {
  const session = await open();
  const { page } = session;
  const opener = session.button('添加其他中转站 填写名称和 API 地址');
  await opener.click();
  const dialog = page.getByRole('dialog', { name: '添加中转站' });
  for (let i = 0; i < 8; i += 1) {
    await page.keyboard.press('Tab');
    assert.equal(await dialog.evaluate((node) => node.contains(document.activeElement)), true);
  }
  await page.keyboard.press('Shift+Tab');
  assert.equal(await dialog.evaluate((node) => node.contains(document.activeElement)), true);
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await opener.evaluate((node) => node === document.activeElement), true);
  // Focus is back before the next task, so a key pressed right after Escape reaches the opener.
  await page.keyboard.press('Enter');
  await dialog.waitFor();
  const afterEscape = await page.evaluate(async () => {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    return { closed: document.querySelector('[role=dialog]') === null, opener: document.activeElement?.classList.contains('add-station') };
  });
  assert.deepEqual(afterEscape, { closed: true, opener: true });
  await session.button('添加其他中转站 填写名称和 API 地址').click();
  await session.button('关闭站点设置').click();
  await dialog.waitFor({ state: 'detached' });
  await session.close();
});

test('choosing another station keeps step 0 and closes the later steps until 下一步', async () => {
  const custom = [{ id: 'custom-a', name: '甲站', baseUrl: 'https://a.example' }];
  const storage = { [STORAGE_KEY]: JSON.stringify({ version: 1, selected: 'ferrolink', custom }) };
  const session = await open({ storage });
  const { page } = session;
  const stepper = page.getByRole('navigation', { name: '配置步骤' });
  await session.button('下一步').click();
  await session.button('下一步').click();
  assert.equal(await stepper.getByRole('button', { name: /客户端/ }).isEnabled(), true);
  await stepper.getByRole('button', { name: /中转站/ }).click();
  await page.getByRole('radio', { name: /甲站/ }).check();
  assert.equal(await page.getByText('STEP 01 / 04').count(), 1);
  assert.equal(await stepper.getByRole('button', { name: /客户端/ }).isDisabled(), true);
  assert.equal(await stepper.getByRole('button', { name: /API 密钥/ }).isDisabled(), true);
  await session.button('下一步').click();
  await session.button('下一步').click();
  assert.equal(await page.getByText('使用 甲站 的密钥，获取你可以选择的模型。').count(), 1);
  assert.equal(await page.getByText('a.example', { exact: true }).count(), 1);
  await session.close();
});

test('a storage that refuses writes keeps the choice for the session and says so', async () => {
  const session = await open();
  const { page } = session;
  await page.evaluate(() => {
    Storage.prototype.setItem = () => {
      throw new Error('quota');
    };
  });
  await session.button('添加其他中转站 填写名称和 API 地址').click();
  await fillStation(page, '临时站', 'https://tmp.example');
  await page.getByRole('dialog').getByRole('button', { name: '保存并选择' }).click();
  await page.getByText('站点已在本次会话中选中，但无法保存到本机。').waitFor();
  assert.equal(await page.getByRole('radio', { name: /临时站/ }).isChecked(), true);
  await session.close();
});
