// What the user types and what a station sends, at its worst: 5,000 models, a name that turns
// text right to left, names too long to fit, addresses the address rule changes, input longer
// than a field's rule allows. Screenshots of these cases go to build-screenshots/hostile-*.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { connection, defaultAnswers, discovery, preview, status, useBrowser } from './harness.mjs';

const { open } = useBrowser();
const OUT = fileURLToPath(new URL('../../build-screenshots/', import.meta.url));
const SIZES = [
  { width: 380, height: 620 },
  { width: 740, height: 800 },
];

const RTL = '\u202E';
const RTL_NAME = `${RTL}evil`;
const LONG_NAME = 'abcdefghijklmnopqrstuvwxyzABCDEF';
const LONG_ADDRESS = `https://${'relay'.repeat(12)}.example/${'segment'.repeat(8)}`;
const BULK = Array.from({ length: 5000 }, (_, i) => `bulk-${String(i).padStart(4, '0')}`);

const stationStorage = (...stations) => ({
  'ferrolink.stations.v1': JSON.stringify({
    version: 1,
    selected: stations[0].id,
    custom: stations,
  }),
});

async function reachKey(session) {
  await session.button('下一步').click();
  await session.button('下一步').click();
  await session.page.getByText('STEP 03 / 04').waitFor();
}

async function reachModels(session) {
  await reachKey(session);
  await session.page.getByLabel('API Key').fill('sk-key');
  await session.button('获取可用模型').click();
  await session.page.getByText('STEP 04 / 04').waitFor();
}

const tickBox = (page, id) => page.getByRole('checkbox', { name: `导入 ${id}`, exact: true });

/** The ids of the model rows the list shows inside its own box. */
function rowsInView(page) {
  return page.getByRole('group', { name: '勾选要导入的模型' }).evaluate((list) => {
    const box = list.getBoundingClientRect();
    return [...list.querySelectorAll('input[type=checkbox]')]
      .filter((input) => {
        const row = input.getBoundingClientRect();
        return row.top >= box.top - 1 && row.bottom <= box.bottom + 1;
      })
      .map((input) => input.getAttribute('aria-label').replace('导入 ', ''));
  });
}

/** How far the page scrolls sideways; nothing the user or a station gives may make it scroll. */
const sidewaysOverflow = (page) => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);

async function shot(page, name, size) {
  await mkdir(OUT, { recursive: true });
  await page.screenshot({ path: `${OUT}hostile-${size.width}x${size.height}-${name}.png`, fullPage: true });
}

test('a change of the search shows the top of the new list, also after scrolling to its end', async () => {
  for (const size of SIZES) {
    const answers = defaultAnswers();
    answers.discover_models = { result: discovery('codex-desktop', BULK) };
    const session = await open({ answers, viewport: size });
    const { page } = session;
    await reachModels(session);
    const list = page.getByRole('group', { name: '勾选要导入的模型' });
    const search = page.getByLabel('搜索模型');

    await list.evaluate((node) => (node.scrollTop = node.scrollHeight));
    await tickBox(page, 'bulk-4999').waitFor();
    await search.fill('bulk-000');
    await page.getByText('找到 10 个').waitFor();
    assert.equal((await rowsInView(page))[0], 'bulk-0000', `${size.width}: the first match is in view`);
    await tickBox(page, 'bulk-0003').check();
    await shot(page, 'models-after-search', size);

    await search.fill('bulk-4');
    await page.getByText('找到 1000 个').waitFor();
    assert.equal((await rowsInView(page))[0], 'bulk-4000', `${size.width}: a long result starts at its top`);
    await list.evaluate((node) => (node.scrollTop = node.scrollHeight));
    await tickBox(page, 'bulk-4999').waitFor();

    await search.fill('');
    await page.getByText('可用模型').waitFor();
    assert.equal(await page.getByText('5000 个模型').count(), 1);
    const rows = await rowsInView(page);
    assert.equal(rows[0], 'bulk-0000', `${size.width}: rows are shown from the top after clearing, not ${rows[0]}`);
    await shot(page, 'models-search-cleared', size);
    await session.close();
  }
});

/** Text nodes holding `marker` that no <bdi> (or element isolating with dir=auto) holds. */
function unisolated(page, marker) {
  return page.evaluate((wanted) => {
    const isolates = (element) =>
      element.localName === 'bdi' ||
      (element.getAttribute('dir') === 'auto' && getComputedStyle(element).unicodeBidi.includes('isolate'));
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.includes(wanted)) continue;
      let element = node.parentElement;
      while (element && !isolates(element)) element = element.parentElement;
      if (!element) found.push(`${node.parentElement.localName}.${node.parentElement.className}: ${node.data}`);
    }
    return found;
  }, marker);
}

/** The characters of `text` (inside `element`) are drawn left to right, as Chinese reads. */
function drawnLeftToRight(locator, text) {
  return locator.evaluate((element, wanted) => {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(wanted);
      if (at < 0) continue;
      const lefts = [...wanted].map((_, i) => {
        const range = document.createRange();
        range.setStart(node, at + i);
        range.setEnd(node, at + i + 1);
        return range.getBoundingClientRect().left;
      });
      return lefts.every((left, i) => i === 0 || left > lefts[i - 1]);
    }
    return null;
  }, text);
}

test('a right-to-left name reorders nothing but itself, wherever the page shows it', async () => {
  for (const size of SIZES) {
    const answers = defaultAnswers();
    const rtlModel = { id: `${RTL}gpt-evil`, name: `${RTL}مرحبا GPT` };
    answers.discover_models = { result: discovery('codex-desktop', [rtlModel, 'gpt-5']) };
    answers.preview_config = {
      result: preview({ summary: `将写入 1 个模型，默认 ${rtlModel.id}`, warnings: [`模型 ${rtlModel.id} 未验证。`], details: [`model = ${rtlModel.id}`] }),
    };
    answers.import_config = {
      result: {
        client: 'codex-desktop',
        model: rtlModel.id,
        selectedModels: [rtlModel.id, 'gpt-5'],
        baseUrl: 'https://rtl.example',
        changed: true,
        configPath: '/home/user/.codex/config.toml',
        nextSteps: ['完全退出 Codex 桌面应用，再重新打开，新建本地会话。'],
        warnings: [`模型 ${rtlModel.id} 未验证。`],
      },
    };
    answers.discover_models.result.baseUrl = 'https://rtl.example';
    answers.app_status = {
      result: status({
        warnings: { 'codex-desktop': [`检测到 ${RTL}evil 配置。`] },
        connections: { codex: connection('https://rtl.example', rtlModel.id) },
      }),
    };
    const session = await open({ answers, viewport: size, storage: stationStorage({ id: 'custom-rtl', name: RTL_NAME, baseUrl: 'https://rtl.example' }) });
    const { page } = session;
    assert.deepEqual(await unisolated(page, RTL), [], 'station list');
    await shot(page, 'rtl-stations', size);

    await session.button('下一步').click();
    await page.getByText('查看兼容性说明').click();
    assert.deepEqual(await unisolated(page, RTL), [], 'client step');
    await session.button('下一步').click();
    const line = page.locator('.card-head p.muted');
    await line.getByText('的密钥，获取你可以选择的模型。').waitFor();
    assert.equal(await drawnLeftToRight(line, '的密钥，获取你可以选择的模型。'), true, 'the text after the name is not mirrored');
    assert.deepEqual(await unisolated(page, RTL), [], 'key step');
    await shot(page, 'rtl-key', size);

    await page.getByLabel('API Key').fill('sk-key');
    await session.button('获取可用模型').click();
    await tickBox(page, rtlModel.id).check();
    await tickBox(page, 'gpt-5').check();
    await page.getByText('查看实际写入设置').click();
    await page.getByText('将写入 1 个模型，默认').waitFor();
    await page.locator('.head-note').waitFor();
    assert.deepEqual(await unisolated(page, RTL), [], 'models step');
    await shot(page, 'rtl-models', size);

    await session.button('导入 Codex 桌面版').click();
    await page.getByText('配置已写入，等待客户端重启').waitFor();
    await page.getByText('兼容性提示').click();
    assert.deepEqual(await unisolated(page, RTL), [], 'result');
    await shot(page, 'rtl-result', size);
    await session.close();
  }
});

/** Every element drawing `text` ends inside the card, and where it is cut, a tooltip holds it whole. */
function fitsTheCard(page, text) {
  return page.evaluate((wanted) => {
    const card = document.querySelector('.card').getBoundingClientRect();
    const problems = [];
    for (const element of document.querySelectorAll('.card *')) {
      const own = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.data.includes(wanted));
      if (!own) continue;
      const box = element.getBoundingClientRect();
      const where = `${element.parentElement.localName}.${element.parentElement.className} > ${element.localName}`;
      if (box.right > card.right + 0.5 || box.left < card.left - 0.5) problems.push(`${where} leaves the card`);
      const cut = element.scrollWidth > element.clientWidth;
      const tooltip = element.closest('[title]')?.getAttribute('title') ?? '';
      if (cut && !tooltip.includes(wanted)) problems.push(`${where} is cut without a tooltip`);
    }
    return problems;
  }, text);
}

test('long unbroken names and addresses wrap or are cut, and never widen the page', async () => {
  for (const size of SIZES) {
    const answers = defaultAnswers();
    const longModel = { id: `model-${'x'.repeat(120)}`, name: `Name${'N'.repeat(120)}` };
    answers.discover_models = { result: discovery('codex-desktop', [longModel, 'gpt-5']) };
    answers.app_status = {
      result: status({ connections: { codex: connection(`https://${'host'.repeat(20)}.example`, longModel.id) } }),
    };
    answers.import_config = {
      result: {
        client: 'codex-desktop',
        model: longModel.id,
        selectedModels: [longModel.id],
        baseUrl: LONG_ADDRESS,
        changed: true,
        configPath: '/home/user/.codex/config.toml',
        nextSteps: ['完全退出 Codex 桌面应用，再重新打开，新建本地会话。'],
        warnings: [],
      },
    };
    const session = await open({
      answers,
      viewport: size,
      storage: stationStorage({ id: 'custom-long', name: LONG_NAME, baseUrl: LONG_ADDRESS }),
    });
    const { page } = session;
    assert.equal(await sidewaysOverflow(page), 0, `${size.width}: station list`);
    assert.deepEqual(await fitsTheCard(page, LONG_NAME), []);
    const edit = await session.button(`编辑 ${LONG_NAME}`).boundingBox();
    const name = await page.locator('.station-row strong', { hasText: LONG_NAME }).boundingBox();
    assert.ok(name.x + name.width <= edit.x, `${size.width}: the name ends before the edit button`);
    await shot(page, 'long-stations', size);

    await session.button('下一步').click();
    assert.equal(await sidewaysOverflow(page), 0, `${size.width}: client step`);
    assert.deepEqual(await fitsTheCard(page, longModel.id), []);
    await session.button('上一步').click();
    await reachKey(session);
    assert.equal(await sidewaysOverflow(page), 0, `${size.width}: key step`);
    assert.deepEqual(await fitsTheCard(page, LONG_NAME), []);
    await shot(page, 'long-key', size);

    await page.getByLabel('API Key').fill('sk-key');
    await session.button('获取可用模型').click();
    await tickBox(page, longModel.id).check();
    await page.getByText('将写入 2 个模型').waitFor();
    assert.equal(await sidewaysOverflow(page), 0, `${size.width}: models step`);
    assert.deepEqual(await fitsTheCard(page, longModel.id), []);
    await shot(page, 'long-models', size);

    await session.button('导入 Codex 桌面版').click();
    await page.getByText('配置已写入，等待客户端重启').waitFor();
    assert.equal(await sidewaysOverflow(page), 0, `${size.width}: result`);
    assert.deepEqual(await fitsTheCard(page, LONG_NAME), []);
    assert.deepEqual(await fitsTheCard(page, longModel.id), []);
    await shot(page, 'long-result', size);
    await session.close();
  }
});

test('a saved station reads back as saved after a reload, even where the address rule would change it again', async () => {
  const session = await open();
  const { page } = session;
  const saved = [
    ['回应', 'https://relay.test/responses/v1/v1', 'relay.test/responses/v1'],
    ['双层', 'https://relay.test/v1/v1', 'relay.test/v1'],
  ];
  for (const [name, address, shown] of saved) {
    await session.button('添加其他中转站 填写名称和 API 地址').click();
    const dialog = page.getByRole('dialog');
    await dialog.getByLabel('站点名称').fill(name);
    await dialog.getByLabel('API 地址').fill(address);
    await dialog.getByRole('button', { name: '保存并选择' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText(shown, { exact: true }).waitFor();
  }
  await page.reload();
  await page.getByText('STEP 01 / 04').waitFor();
  for (const [name, , shown] of saved) {
    assert.equal(await page.getByRole('radio', { name: new RegExp(name) }).count(), 1, `${name} is still listed`);
    assert.equal(await page.getByText(shown, { exact: true }).count(), 1);
  }
  assert.equal(await page.getByRole('radio', { name: /双层/ }).isChecked(), true, 'the last saved stays selected');
  await session.close();
});

test('no field cuts what is typed or pasted: the rules decide, counting characters', async () => {
  const session = await open();
  const { page } = session;
  await session.button('添加其他中转站 填写名称和 API 地址').click();
  const dialog = page.getByRole('dialog');
  const address = dialog.getByLabel('API 地址');
  const name = dialog.getByLabel('站点名称');

  const tooLong = `https://relay.example/${'a'.repeat(2099)}`;
  await name.fill('长地址');
  await address.fill(tooLong);
  assert.equal((await address.inputValue()).length, 2121);
  await dialog.getByRole('button', { name: '保存并选择' }).click();
  assert.equal(await dialog.getByRole('alert').textContent(), 'API 地址过长，请检查后重试。');

  const emoji = '🚀'.repeat(33);
  await name.fill(emoji);
  await address.fill('https://emoji.example');
  assert.equal([...(await name.inputValue())].length, 33);
  await dialog.getByRole('button', { name: '保存并选择' }).click();
  assert.equal(await dialog.getByRole('alert').textContent(), '请填写 1–32 个字符的站点名称。');
  await name.fill('🚀'.repeat(32));
  await dialog.getByRole('button', { name: '保存并选择' }).click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await page.getByRole('radio', { name: new RegExp('🚀'.repeat(32)) }).isChecked(), true);

  await session.button('下一步').click();
  await session.button('下一步').click();
  const key = 'k'.repeat(5000);
  await page.getByLabel('API Key').fill(key);
  await session.button('获取可用模型').click();
  await page.getByText('STEP 04 / 04').waitFor();
  assert.equal((await session.calls('discover_models'))[0].args.input.apiKey, key, 'the key reaches the system whole; its rule decides');
  await session.close();
});
