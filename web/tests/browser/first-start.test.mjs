// The page as it ships from a build without a station of its own: nothing built in, and the
// first start opens the dialog that adds one.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { shoot } from './axe.mjs';
import { SIZES, useBrowser } from './harness.mjs';

const browser = useBrowser({ dist: 'dist' });

test('without a built-in station the first start asks for one, and the wizard waits for it', async () => {
  const session = await browser.open();
  const { page } = session;
  const dialog = page.getByRole('dialog');
  await dialog.getByRole('heading', { name: '添加中转站' }).waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('placeholder')), '例如：我的中转站');
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });

  assert.equal(await page.getByRole('radio').count(), 0);
  assert.equal(await page.getByText('默认', { exact: true }).count(), 0);
  await page.getByText('还没有中转站，请先添加一个。').waitFor();
  assert.equal(await session.button('下一步').isDisabled(), true);

  await page.getByRole('button', { name: /添加其他中转站/ }).click();
  await dialog.getByPlaceholder('例如：我的中转站').fill('我的站');
  await dialog.getByRole('textbox', { name: 'API 地址' }).fill('https://relay.example.net/v1');
  await dialog.getByRole('button', { name: '保存并选择' }).click();
  assert.equal(await page.getByRole('radio', { name: /我的站/ }).isChecked(), true);
  await session.button('下一步').click();
  await page.getByRole('heading', { name: '选择要导入的客户端' }).waitFor();
  await session.close();
});

test('a stored station is chosen at once: no dialog, the first one selected when none is', async () => {
  const stored = {
    version: 1,
    selected: 'ferrolink',
    custom: [
      { id: 'custom-1', name: '一号站', baseUrl: 'https://one.example.net' },
      { id: 'custom-2', name: '二号站', baseUrl: 'https://two.example.net' },
    ],
  };
  const session = await browser.open({ storage: { 'ferrolink.stations.v1': JSON.stringify(stored) } });
  const { page } = session;
  assert.equal(await page.getByRole('dialog').count(), 0);
  assert.equal(await page.getByRole('radio', { name: /一号站/ }).isChecked(), true);
  assert.equal(await session.button('下一步').isEnabled(), true);
  await session.close();
});

for (const size of SIZES) {
  for (const theme of ['light', 'dark']) {
    test(`screens of the first start and of deleting a station at ${size.width}x${size.height}, ${theme}`, async () => {
      const session = await browser.open({ viewport: size, storage: { 'ferrolink.theme': theme } });
      const { page } = session;
      const dialog = page.getByRole('dialog');
      await dialog.getByRole('heading', { name: '添加中转站' }).waitFor();
      await shoot(page, 'first-start', size, theme, false);
      await page.keyboard.press('Escape');
      await shoot(page, 'first-start-empty', size, theme);
      await page.getByRole('button', { name: /添加其他中转站/ }).click();
      await dialog.getByPlaceholder('例如：我的中转站').fill('我的站');
      await dialog.getByRole('textbox', { name: 'API 地址' }).fill('https://relay.example.net/v1');
      await dialog.getByRole('button', { name: '保存并选择' }).click();
      await session.button('编辑 我的站').click();
      await dialog.getByRole('button', { name: '删除' }).click();
      await page.getByRole('dialog', { name: '删除中转站' }).waitFor();
      await shoot(page, 'delete-station', size, theme, false);
      await page.getByRole('dialog').getByRole('button', { name: '删除' }).click();
      await page.getByRole('status').filter({ hasText: '已删除中转站 我的站。' }).waitFor();
      await shoot(page, 'deleted-station', size, theme);
      await session.close();
    });
  }
}
