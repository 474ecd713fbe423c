// The system keyring in the page: the kept key on the key step, keeping a typed key, forgetting
// a key with its station, and a local storage that never holds a key. Screenshots of the key step with and without a kept key.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { defaultAnswers, discovery, useBrowser, waitForCalls } from './harness.mjs';

const { open } = useBrowser();
const OUT = fileURLToPath(new URL('../../build-screenshots/', import.meta.url));
const STATION = 'https://api.ferrolink.test';
const TYPED_KEY = 'sk-typed-0123456789abcdefwxyz';
const AVAILABLE = { result: { available: true, reason: null } };
const KEPT = { result: { baseUrl: STATION, saved: true, maskedKey: 'sk-****wxyz' } };
const NONE_KEPT = { result: { baseUrl: STATION, saved: false, maskedKey: null } };

function answers({ status = AVAILABLE, saved = KEPT } = {}) {
  const scripted = defaultAnswers();
  scripted.keyring_status = status;
  scripted.saved_key = saved;
  scripted.forget_key = { result: { baseUrl: STATION, forgotten: true } };
  return scripted;
}

async function toKeyStep(session) {
  await session.button('下一步').click();
  await session.button('下一步').click();
  await session.page.getByText('STEP 03 / 04').waitFor();
}

/** Every value in local storage, to look for a key in. */
async function storedText(session) {
  return session.page.evaluate(() => JSON.stringify(Object.entries(localStorage)));
}

test('a kept key is used by default, shown masked, and the fetch names it without sending one', async () => {
  const session = await open({ answers: answers() });
  const { page } = session;
  await toKeyStep(session);
  await page.getByText('sk-****wxyz').waitFor();
  assert.equal(await page.getByRole('radio', { name: /使用已保存的密钥/ }).isChecked(), true);
  assert.equal(await page.getByLabel('API Key', { exact: true }).isVisible(), false, 'no key field while the kept key is used');
  assert.equal(await page.getByRole('checkbox', { name: '在系统钥匙串中记住此站点的密钥' }).count(), 0);
  await session.button('获取可用模型').click();
  await page.getByText('STEP 04 / 04').waitFor();
  const [discover] = await session.calls('discover_models');
  assert.deepEqual(discover.args, { input: { client: 'codex-desktop', useSavedKey: true, baseUrl: STATION } });
  assert.deepEqual((await session.calls('saved_key'))[0].args, { baseUrl: STATION });
  await session.close();
});

test('another key can be typed and kept, and a keyring that could not keep it says so', async () => {
  const scripted = answers();
  scripted.discover_models = {
    result: { ...discovery('codex-desktop', ['gpt-5']), keyRemembered: false, keyringMessage: '系统钥匙串已锁定，未能解锁。' },
  };
  const session = await open({ answers: scripted });
  const { page } = session;
  await toKeyStep(session);
  await page.getByRole('radio', { name: /输入其他密钥/ }).check();
  const remember = page.getByRole('checkbox', { name: '在系统钥匙串中记住此站点的密钥' });
  assert.equal(await remember.isChecked(), false, 'off by default');
  assert.equal(await session.button('获取可用模型').isDisabled(), true, 'a blank typed key cannot fetch');
  await page.getByLabel('API Key', { exact: true }).fill(TYPED_KEY);
  await remember.check();
  await session.button('获取可用模型').click();
  await page.getByText('模型已获取，但密钥未保存：系统钥匙串已锁定，未能解锁。').waitFor();
  const [discover] = await session.calls('discover_models');
  assert.deepEqual(discover.args.input, { client: 'codex-desktop', apiKey: TYPED_KEY, baseUrl: STATION, rememberKey: true });
  assert.ok(!(await storedText(session)).includes(TYPED_KEY), 'local storage holds no key');
  await session.close();
});

test('forgetting the kept key brings the key field back', async () => {
  const session = await open({ answers: answers({ saved: { sequence: [KEPT, NONE_KEPT] } }) });
  const { page } = session;
  await toKeyStep(session);
  const question = page.getByRole('dialog', { name: '忘记已保存的密钥' });
  await session.button('忘记已保存的密钥').click();
  assert.equal(
    await question.locator('p').first().textContent(),
    '将从系统钥匙串删除 ferrolink 的密钥（sk-****wxyz）。下次获取模型时需要重新粘贴密钥。',
  );
  await question.getByRole('button', { name: '取消' }).click();
  await question.waitFor({ state: 'detached' });
  assert.equal((await session.calls('forget_key')).length, 0, 'cancelled: nothing forgotten');
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), '忘记已保存的密钥');

  await session.button('忘记已保存的密钥').click();
  await question.getByRole('button', { name: '忘记密钥' }).click();
  await page.getByLabel('API Key', { exact: true }).waitFor();
  assert.deepEqual((await session.calls('forget_key'))[0].args, { baseUrl: STATION });
  assert.equal(await page.getByText('sk-****wxyz').count(), 0);
  await page.getByRole('status').filter({ hasText: '已忘记 ferrolink 的密钥。' }).waitFor();
  await session.close();
});

test('a kept key that vanished before the fetch gives its message and the key field back', async () => {
  const scripted = answers({ saved: { sequence: [KEPT, NONE_KEPT] } });
  scripted.discover_models = { error: '这个中转站没有保存的密钥，请输入 API 密钥。' };
  const session = await open({ answers: scripted });
  const { page } = session;
  await toKeyStep(session);
  await page.getByText('sk-****wxyz').waitFor();
  await session.button('获取可用模型').click();
  await page.getByText('这个中转站没有保存的密钥，请输入 API 密钥。').waitFor();
  await page.getByLabel('API Key', { exact: true }).waitFor();
  assert.equal(await page.getByText('sk-****wxyz').count(), 0);
  await session.close();
});

test('without a keyring the choice to keep a key is off and says why in one line', async () => {
  const reason = '系统钥匙串不可用：没有 D-Bus 会话。';
  const session = await open({ answers: answers({ status: { result: { available: false, reason } } }) });
  const { page } = session;
  await toKeyStep(session);
  const remember = page.getByRole('checkbox', { name: '在系统钥匙串中记住此站点的密钥' });
  await page.getByText(reason).waitFor();
  assert.equal(await remember.isDisabled(), true);
  assert.equal(await remember.getAttribute('aria-describedby'), 'remember-key-reason');
  assert.equal((await session.calls('saved_key')).length, 0, 'nothing asked of a keyring that is not there');
  await page.getByLabel('API Key', { exact: true }).fill(TYPED_KEY);
  await session.button('获取可用模型').click();
  await page.getByText('STEP 04 / 04').waitFor();
  assert.equal('rememberKey' in (await session.calls('discover_models'))[0].args.input, false);
  await session.close();
});

test('deleting a station offers to forget its kept key', async () => {
  const custom = { id: 'custom-a', name: '我的站', baseUrl: 'https://relay.example' };
  const storage = { 'ferrolink.stations.v1': JSON.stringify({ version: 1, selected: 'custom-a', custom: [custom] }) };
  const session = await open({ answers: answers({ saved: { result: { baseUrl: custom.baseUrl, saved: true, maskedKey: 'sk-****abcd' } } }), storage });
  const { page } = session;
  for (const forget of [false, true]) {
    if (forget) {
      await session.button('添加其他中转站 填写名称和 API 地址').click();
      await page.getByPlaceholder('例如：我的中转站').fill(custom.name);
      await page.getByRole('dialog').getByLabel('API 地址').fill(custom.baseUrl);
      await page.getByRole('dialog').getByRole('button', { name: '保存并选择' }).click();
    }
    await session.button(`编辑 ${custom.name}`).click();
    const offer = page.getByRole('checkbox', { name: /删除时同时忘记系统钥匙串中此站点的密钥/ });
    await offer.waitFor();
    assert.equal(await offer.isChecked(), true);
    if (!forget) await offer.uncheck();
    await page.getByRole('dialog').getByRole('button', { name: '删除' }).click();
    const question = page.getByRole('dialog', { name: '删除中转站' });
    assert.equal(
      await question.locator('p').first().textContent(),
      forget ? '将从列表中删除 我的站（relay.example），并从系统钥匙串忘记它的密钥（sk-****abcd）。' : '将从列表中删除 我的站（relay.example）。',
    );
    await question.getByRole('button', { name: '删除' }).click();
    await question.waitFor({ state: 'detached' });
    const done = forget ? '已删除中转站 我的站，并忘记了它的密钥。' : '已删除中转站 我的站。';
    await page.getByRole('status').filter({ hasText: done }).waitFor();
  }
  await waitForCalls(session, 'forget_key', 1);
  assert.deepEqual(
    (await session.calls('forget_key')).map((call) => call.args),
    [{ baseUrl: custom.baseUrl }],
    'only the deletion that kept the offer ticked forgets',
  );
  await session.close();
});

const SIZES = [
  { width: 740, height: 800 },
  { width: 380, height: 620 },
];
for (const size of SIZES) {
  for (const theme of ['light', 'dark']) {
    test(`key step with and without a kept key at ${size.width}x${size.height}, ${theme}`, async () => {
      await mkdir(OUT, { recursive: true });
      for (const [name, saved] of [['2-key-kept', KEPT], ['2-key-remember', NONE_KEPT]]) {
        const session = await open({ answers: answers({ saved }), viewport: size, storage: { 'ferrolink.theme': theme } });
        const { page } = session;
        await toKeyStep(session);
        if (saved === KEPT) await page.getByText('sk-****wxyz').waitFor();
        else await page.getByRole('checkbox', { name: '在系统钥匙串中记住此站点的密钥' }).check();
        const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
        assert.ok(overflow <= 0, `${name} overflows by ${overflow}px at ${size.width}`);
        await page.screenshot({ path: `${OUT}${size.width}x${size.height}-${theme}-${name}.png`, fullPage: true });
        await session.close();
      }
    });
  }
}
