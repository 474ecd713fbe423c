// Prints the page's figures: bundle size (gzip), navigation to the first step rendered, and the
// time to re-render the model list for one typed search character with 5000 discovered models.
// Run after `npm run build`.
import { readdir, readFile } from 'node:fs/promises';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { installFakeHandler, launchChromium } from '../tests/browser/chromium.mjs';
import { startServer } from '../tests/browser/server.mjs';

const ASSETS = fileURLToPath(new URL('../dist/assets/', import.meta.url));
const LOADS = 15;
const MODELS = 5000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

async function bundleSize() {
  let total = 0;
  for (const name of await readdir(ASSETS)) {
    const bytes = gzipSync(await readFile(ASSETS + name), { level: 9 }).length;
    console.log(`  ${name}: ${(bytes / 1024).toFixed(1)} KB gzip`);
    total += bytes;
  }
  console.log(`bundle (script + style sheet): ${(total / 1024).toFixed(1)} KB gzip (limit 30 KB)`);
}

/** Records when the first step's heading is in the document and when the next frame is drawn. */
function watchFirstStep() {
  const observer = new MutationObserver(() => {
    if (!document.body?.textContent.includes('STEP 01 / 04')) return;
    observer.disconnect();
    performance.mark('first-step');
    window.__inserted = performance.now();
    requestAnimationFrame(() => (window.__painted = performance.now()));
  });
  observer.observe(document, { childList: true, subtree: true });
}

async function firstStep(browser, origin) {
  const inserted = [];
  const painted = [];
  const ownWork = [];
  for (let i = 0; i < LOADS; i += 1) {
    const context = await browser.newContext({ viewport: { width: 740, height: 800 } });
    await context.addInitScript(installFakeHandler, { app_status: { hold: true } });
    await context.addInitScript(watchFirstStep);
    const page = await context.newPage();
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.__painted !== undefined);
    const times = await page.evaluate(() => {
      const scripts = performance.getEntriesByType('resource').filter((entry) => entry.name.includes('/assets/'));
      const received = Math.max(...scripts.map((entry) => entry.responseEnd));
      return [window.__inserted, window.__painted, window.__inserted - received];
    });
    inserted.push(times[0]);
    painted.push(times[1]);
    ownWork.push(times[2]);
    await context.close();
  }
  console.log(`navigation -> first step in the document: median ${ms(median(inserted))} (of ${LOADS} loads)`);
  console.log(`script and style sheet received -> first step in the document: median ${ms(median(ownWork))}`);
  console.log(`navigation -> first step painted: median ${ms(median(painted))}, max ${ms(Math.max(...painted))} (limit 150 ms)`);
}

/**
 * CPU time of the page's renderer main thread from navigation start to the first step, from a
 * Chromium trace: on a busy machine wall time mostly measures waiting for a core.
 */
async function firstStepCpu(browser, origin) {
  const cpu = [];
  for (let i = 0; i < 5; i += 1) {
    const context = await browser.newContext({ viewport: { width: 740, height: 800 } });
    await context.addInitScript(installFakeHandler, { app_status: { hold: true } });
    await context.addInitScript(watchFirstStep);
    const page = await context.newPage();
    await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', 'toplevel'] });
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => window.__painted !== undefined);
    const { traceEvents } = JSON.parse((await browser.stopTracing()).toString());
    const mark = traceEvents.find((event) => event.name === 'first-step');
    const start = traceEvents.find((event) => event.name === 'navigationStart' && event.pid === mark.pid);
    const tasks = traceEvents.filter(
      (event) => event.name === 'RunTask' && event.pid === mark.pid && event.tid === mark.tid && event.ts >= start.ts && event.ts <= mark.ts,
    );
    cpu.push(tasks.reduce((sum, task) => sum + (task.tdur ?? 0), 0) / 1000);
    await context.close();
  }
  console.log(`renderer main-thread CPU, navigation -> first step: median ${ms(median(cpu))} (of ${cpu.length} traced loads)`);
}

function bigDiscovery() {
  const vendors = ['openai', 'anthropic', 'google', 'meta', 'mistral', 'qwen', 'deepseek'];
  const models = Array.from({ length: MODELS }, (_, i) => {
    const vendor = vendors[i % vendors.length];
    return { id: `${vendor}/model-${i}-${(i * 7919) % 10007}`, name: `${vendor} Model ${i}` };
  });
  return { discoveryId: 'bench', client: 'codex-desktop', baseUrl: 'https://relay.example', models, capabilities: { models: {} } };
}

/** Types one character into the search field and waits until the list has re-rendered and laid out. */
async function typeOne(page, text) {
  return page.evaluate(async (value) => {
    const field = document.querySelector('input[type="search"]');
    const list = document.querySelector('[role="group"][aria-label="勾选要导入的模型"]');
    const start = performance.now();
    field.value = value;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    void (list ?? document.body).offsetHeight;
    return performance.now() - start;
  }, text);
}

async function searchTyping(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 740, height: 800 } });
  const answers = {
    app_status: { hold: true },
    discover_models: { result: bigDiscovery() },
    preview_config: { hold: true },
  };
  await context.addInitScript(installFakeHandler, answers);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.getByRole('button', { name: '下一步', exact: true }).click();
  await page.getByRole('button', { name: '下一步', exact: true }).click();
  await page.getByLabel('API Key').fill('sk-bench');
  await page.getByRole('button', { name: '获取可用模型' }).click();
  await page.getByText(`${MODELS} 个模型`).waitFor();
  await page.getByRole('button', { name: '全选' }).click();
  const rows = await page.locator('input[type="checkbox"]').count();
  const times = [];
  for (const query of ['o', 'op', 'ope', 'open', 'opena', 'openai', 'openai/', 'openai/m', 'openai/mo', 'openai/mod']) {
    times.push(await typeOne(page, query));
  }
  for (const query of ['openai/mo', 'openai/m', 'openai/', 'openai', 'opena', 'open', 'ope', 'op', 'o', '']) {
    times.push(await typeOne(page, query));
  }
  console.log(`search with ${MODELS} models (200 selected, ${rows} rows in the document): ` +
    `median ${ms(median(times))}, max ${ms(Math.max(...times))} per character (limit 16 ms)`);
  await context.close();
}

console.log(`load average: ${(await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ')}`);
await bundleSize();
const server = await startServer();
const browser = await launchChromium();
try {
  await firstStep(browser, server.origin);
  await firstStepCpu(browser, server.origin);
  await searchTyping(browser, server.origin);
} finally {
  await browser.close();
  await server.close();
}
