// Prints the page's figures: bundle size (gzip), navigation to the first step shown, and the time
// to re-render the model list for one typed search character with 5000 discovered models.
// Run after `npm run build`.
import { readdir, readFile } from 'node:fs/promises';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { installFakeHandler, launchChromium } from '../tests/browser/chromium.mjs';
import { startServer } from '../tests/browser/server.mjs';

const DIST = fileURLToPath(new URL('../dist/', import.meta.url));
const LOADS = 15;
const MODELS = 5000;
const TYPING_PAGES = 3;
// The page alone: the first step's markup as plain HTML with the same style sheet and no script.
const STATIC_PAGE = '/first-step-static.html';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
const spread = (values) => `median ${ms(median(values))}, max ${ms(Math.max(...values))}`;

async function bundleSize() {
  let total = 0;
  for (const name of await readdir(DIST + 'assets/')) {
    const bytes = gzipSync(await readFile(DIST + 'assets/' + name), { level: 9 }).length;
    console.log(`  ${name}: ${(bytes / 1024).toFixed(1)} KB gzip`);
    total += bytes;
  }
  console.log(`bundle (script + style sheet): ${(total / 1024).toFixed(1)} KB gzip (limit 30 KB)`);
}

/**
 * Installed before any page script. Records when the first step is in the document and when the
 * renderer has drawn the frame holding it: a requestAnimationFrame callback runs just before the
 * frame's style, layout and paint, and a message posted from it is handled once they are done.
 */
function watchFirstStep() {
  const observer = new MutationObserver(() => {
    if (!document.body?.textContent.includes('STEP 01 / 04')) return;
    observer.disconnect();
    performance.mark('first-step');
    window.__inserted = performance.now();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        performance.mark('first-step-drawn');
        window.__drawn = performance.now();
      };
      channel.port2.postMessage(null);
    });
  });
  observer.observe(document, { childList: true, subtree: true });
}

async function openWatched(browser) {
  const context = await browser.newContext({ viewport: { width: 740, height: 800 } });
  await context.addInitScript(installFakeHandler, { app_status: { hold: true } });
  await context.addInitScript(watchFirstStep);
  return { context, page: await context.newPage() };
}

/** Navigates and resolves with [in the document, frame drawn, first contentful paint] in ms from navigation. */
async function loadTimes(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.__drawn !== undefined && performance.getEntriesByName('first-contentful-paint').length > 0);
  return page.evaluate(() => [window.__inserted, window.__drawn, performance.getEntriesByName('first-contentful-paint')[0].startTime]);
}

/**
 * `cold`: every load in a new browser context, so a new renderer process that has loaded no font yet
 * (a window opening). Otherwise the tab has shown the page once and navigates to it again.
 */
async function firstStep(browser, origin, path, cold) {
  const rows = [];
  for (let i = 0; i < LOADS; i += 1) {
    const { context, page } = await openWatched(browser);
    if (!cold) await loadTimes(page, `${origin}${path}`);
    rows.push(await loadTimes(page, `${origin}${path}?load=${i}`));
    await context.close();
  }
  return [0, 1, 2].map((column) => rows.map((row) => row[column]));
}

async function firstStepFigures(browser, origin) {
  for (const cold of [true, false]) {
    const [inserted, drawn, painted] = await firstStep(browser, origin, '/', cold);
    const [, , staticPainted] = await firstStep(browser, origin, STATIC_PAGE, cold);
    console.log(cold ? `first step, new renderer process each load (${LOADS} loads):` : `first step, navigating a tab that has shown the page (${LOADS} loads):`);
    console.log(`  navigation -> in the document: ${spread(inserted)}`);
    console.log(`  navigation -> frame drawn by the renderer: ${spread(drawn)} (limit 150 ms)`);
    console.log(`  navigation -> first contentful paint: ${spread(painted)}`);
    console.log(`  the same markup as a static page without script, first contentful paint: ${spread(staticPainted)}`);
  }
}

/** Chromium's trace events of one page while `run` goes on. */
async function traced(browser, page, run) {
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', 'toplevel'] });
  await run();
  return JSON.parse((await browser.stopTracing()).toString()).traceEvents;
}

/** Main-thread CPU ms of the renderer that placed `mark`, in the tasks between `from` and `to` (trace clock). */
function mainThreadCpu(events, mark, from, to) {
  return (
    events
      .filter((event) => event.name === 'RunTask' && event.pid === mark.pid && event.tid === mark.tid)
      .filter((event) => event.ts + event.dur >= from && event.ts <= to)
      .reduce((sum, task) => sum + (task.tdur ?? 0), 0) / 1000
  );
}

/**
 * CPU time of the page's renderer main thread from navigation start to the first step, from a
 * Chromium trace: on this two-core machine the browser's other processes compete for the cores,
 * so wall time also measures waiting.
 */
async function firstStepCpu(browser, origin) {
  const inserted = [];
  const drawn = [];
  for (let i = 0; i < 5; i += 1) {
    const { context, page } = await openWatched(browser);
    const events = await traced(browser, page, () => loadTimes(page, `${origin}/`));
    const mark = events.find((event) => event.name === 'first-step');
    const drawnMark = events.find((event) => event.name === 'first-step-drawn');
    const start = events.find((event) => event.name === 'navigationStart' && event.pid === mark.pid);
    inserted.push(mainThreadCpu(events, mark, start.ts, mark.ts));
    drawn.push(mainThreadCpu(events, mark, start.ts, drawnMark.ts));
    await context.close();
  }
  console.log(`renderer main-thread CPU from navigation, new renderer process (${inserted.length} traced loads):`);
  console.log(`  to the first step in the document: ${spread(inserted)}`);
  console.log(`  to the frame drawn: ${spread(drawn)}`);
}

/** The first step as the page renders it, served without the script. */
async function staticFirstStep(browser, origin) {
  const { context, page } = await openWatched(browser);
  await loadTimes(page, `${origin}/`);
  const markup = await page.evaluate(() => document.getElementById('root').innerHTML);
  await context.close();
  const index = await readFile(DIST + 'index.html', 'utf8');
  const withoutScript = index.replace(/<script[^>]*><\/script>/, '').replace('<div id="root"></div>', `<div id="root">${markup}</div>`);
  if (withoutScript === index) throw new Error('index.html no longer has the shape the static reference expects');
  return withoutScript;
}

function bigDiscovery() {
  const vendors = ['openai', 'anthropic', 'google', 'meta', 'mistral', 'qwen', 'deepseek'];
  const models = Array.from({ length: MODELS }, (_, i) => {
    const vendor = vendors[i % vendors.length];
    return { id: `${vendor}/model-${i}-${(i * 7919) % 10007}`, name: `${vendor} Model ${i}` };
  });
  return { discoveryId: 'bench', client: 'codex-desktop', baseUrl: 'https://relay.example', models, capabilities: { models: {} } };
}

/** What the list heading must read once the list shows `query`. */
function expectedHeading(models, query) {
  const needle = query.trim().toLowerCase();
  if (needle === '') return '可用模型';
  return `找到 ${models.filter((model) => `${model.id} ${model.name}`.toLowerCase().includes(needle)).length} 个`;
}

/**
 * Types one character and times it until the list has re-rendered and been laid out. Preact renders
 * in a microtask, so the time stops before the browser could draw a frame or run other tasks.
 */
async function typeOne(page, query, heading) {
  const [time, shown] = await page.evaluate(async (value) => {
    const field = document.querySelector('input[type="search"]');
    performance.mark('keystroke');
    const start = performance.now();
    field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    for (let turn = 0; turn < 4; turn += 1) await Promise.resolve();
    void document.body.offsetHeight;
    return [performance.now() - start, document.querySelector('.list-head strong').textContent];
  }, query);
  if (shown !== heading) throw new Error(`the list shows "${shown}" instead of "${heading}" when the time stops`);
  return time;
}

async function openModelsStep(browser, origin, discovery) {
  const context = await browser.newContext({ viewport: { width: 740, height: 800 } });
  const answers = { app_status: { hold: true }, discover_models: { result: discovery }, preview_config: { hold: true } };
  await context.addInitScript(installFakeHandler, answers);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.getByRole('button', { name: '下一步', exact: true }).click();
  await page.getByRole('button', { name: '下一步', exact: true }).click();
  await page.getByLabel('API Key').fill('sk-bench');
  await page.getByRole('button', { name: '获取可用模型' }).click();
  await page.getByText(`${MODELS} 个模型`).waitFor();
  await page.getByRole('button', { name: '全选' }).click();
  return { context, page };
}

async function searchTyping(browser, origin) {
  const discovery = bigDiscovery();
  const typed = ['o', 'op', 'ope', 'open', 'opena', 'openai', 'openai/', 'openai/m', 'openai/mo', 'openai/mod'];
  const queries = [...typed, ...typed.slice(0, -1).reverse(), ''];
  const type = async (page) => {
    const times = [];
    for (const query of queries) times.push(await typeOne(page, query, expectedHeading(discovery.models, query)));
    return times;
  };
  const times = [];
  const firsts = [];
  const cpu = [];
  let rows = 0;
  for (let i = 0; i < TYPING_PAGES; i += 1) {
    const { context, page } = await openModelsStep(browser, origin, discovery);
    rows = await page.locator('input[type="checkbox"]').count();
    if (i === 0) {
      // The keystroke's own task holds the whole measured stretch.
      const events = await traced(browser, page, async () => times.push(...(await type(page))));
      for (const mark of events.filter((event) => event.name === 'keystroke')) cpu.push(mainThreadCpu(events, mark, mark.ts, mark.ts));
    } else {
      times.push(...(await type(page)));
    }
    firsts.push(times[times.length - queries.length]);
    await context.close();
  }
  console.log(`search with ${MODELS} models (200 selected, ${rows} rows in the document), ${times.length} characters on ${TYPING_PAGES} pages:`);
  console.log(`  per character: ${spread(times)} (limit 16 ms)`);
  console.log(`  first character on each page: ${firsts.map(ms).join(', ')}`);
  console.log(`  renderer main-thread CPU per character (first page, traced): ${spread(cpu)}`);
}

console.log(`load average: ${(await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ')}`);
await bundleSize();
const browser = await launchChromium();
// The page with a built-in station (npm run bench builds it), so that it starts on the first step.
const bare = await startServer({}, { dist: 'dist-test' });
const server = await startServer({ [STATIC_PAGE]: await staticFirstStep(browser, bare.origin) }, { dist: 'dist-test' });
await bare.close();
try {
  await firstStepFigures(browser, server.origin);
  await firstStepCpu(browser, server.origin);
  await searchTyping(browser, server.origin);
} finally {
  await browser.close();
  await server.close();
}
