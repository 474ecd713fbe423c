// Prints the diff view's figures in Chromium, on the review step's files section with a diff of
// 10,000 lines: the time from the click that opens it to the frame that shows it drawn (the first
// opening on a fresh page, then openings again), and the time of each frame while the diff scrolls,
// median and worst. On a busy two-core machine wall time also counts waiting for a core, so the
// renderer main thread's CPU time over the same stretches is read from a Chromium trace as well.
// Run after `npm run build`.
import { readFile } from 'node:fs/promises';
import { installFakeHandler, launchChromium } from '../tests/browser/chromium.mjs';
import { startServer } from '../tests/browser/server.mjs';

const LINES = 10000;
const FRESH_PAGES = 5;
const OPENINGS = 15;
const SCROLL_FRAMES = 240;
const SCROLL_STEP_PX = 97;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;
const spread = (values) => `median ${ms(median(values))}, worst ${ms(Math.max(...values))}`;

/** Every tenth line removed, the one after it added; one line in seven runs to 300 characters. */
function bigDiff() {
  const rows = [];
  let oldCount = 0;
  let newCount = 0;
  for (let i = 1; i <= LINES; i += 1) {
    const text = `  "setting_${i}": "${i % 7 === 0 ? 'x'.repeat(300) : `value ${i}`}",`;
    const mark = i % 10 === 0 ? '-' : i % 10 === 1 && i > 1 ? '+' : ' ';
    if (mark !== '+') oldCount += 1;
    if (mark !== '-') newCount += 1;
    rows.push(mark + text);
  }
  return ['--- a/big.json', '+++ b/big.json', `@@ -1,${oldCount} +1,${newCount} @@`, ...rows].join('\n') + '\n';
}

async function openReviewStep(browser, origin) {
  const context = await browser.newContext({ viewport: { width: 740, height: 800 } });
  const file = {
    kind: 'ClaudeSettings',
    path: '/home/user/big.json',
    displayPath: '~/big.json',
    exists: true,
    deleted: false,
    changed: true,
    added: 999,
    removed: 1000,
    diff: bigDiff(),
    error: null,
  };
  const models = [{ id: 'gpt-5', name: 'GPT-5' }];
  const answers = {
    app_status: { hold: true },
    discover_models: { result: { discoveryId: 'bench', client: 'codex-desktop', baseUrl: 'https://relay.example', models, capabilities: { models: {} } } },
    preview_config: { result: { toolSearchEnabled: false, toolSearchState: 'unknown', summary: 'bench', warnings: [], blocked: null, details: [] } },
    preview_changes: { result: { files: [file] } },
  };
  await context.addInitScript(installFakeHandler, answers);
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.getByRole('button', { name: '下一步', exact: true }).click();
  await page.getByRole('button', { name: '下一步', exact: true }).click();
  await page.getByLabel('API Key').fill('sk-bench');
  await page.getByRole('button', { name: '获取可用模型' }).click();
  await page.getByRole('checkbox', { name: '导入 gpt-5' }).check();
  await page.getByText('~/big.json').waitFor();
  return { context, page };
}

/**
 * Clicks the file's row and resolves with the ms from the click to the frame that shows the diff
 * drawn: a requestAnimationFrame callback runs just before the frame's style, layout and paint, and
 * a message posted from it is handled once they are done.
 */
function timeOpening(page, name) {
  return page.evaluate(
    (mark) =>
      new Promise((resolve, reject) => {
        const toggle = document.querySelector('.file-toggle');
        performance.mark(`${mark}-start`);
        const start = performance.now();
        toggle.click();
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            performance.mark(`${mark}-end`);
            const rows = document.querySelectorAll('.diff-view .diff-row').length;
            if (rows === 0) reject(new Error('the diff was not drawn'));
            else resolve([performance.now() - start, rows]);
          };
          channel.port2.postMessage(null);
        });
      }),
    name,
  );
}

/** Closes the diff again and waits for two frames. */
function closeDiff(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        document.querySelector('.file-toggle').click();
        requestAnimationFrame(() => requestAnimationFrame(resolve));
      }),
  );
}

/**
 * Scrolls the diff one step a frame. Each frame is timed from its scroll event (captured before the
 * view's own handler re-renders the rows) to the end of its style, layout and paint.
 */
function timeScrolling(page, frames, step) {
  return page.evaluate(
    ([count, px]) =>
      new Promise((resolve) => {
        const view = document.querySelector('.diff-view');
        const times = [];
        let frame = 0;
        const onScroll = () => {
          const mark = `scroll-${frame++}`;
          performance.mark(`${mark}-start`);
          const start = performance.now();
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => {
              performance.mark(`${mark}-end`);
              times.push(performance.now() - start);
            };
            channel.port2.postMessage(null);
          });
        };
        document.addEventListener('scroll', onScroll, true);
        let left = count;
        const next = () => {
          if (left === 0) {
            document.removeEventListener('scroll', onScroll, true);
            setTimeout(() => resolve([times, view.querySelector('.diff-row:last-child').dataset.index]), 100);
            return;
          }
          left -= 1;
          view.scrollTop += px;
          requestAnimationFrame(next);
        };
        requestAnimationFrame(next);
      }),
    [frames, step],
  );
}

/** Chromium's trace events of one page while `run` goes on, and what `run` resolved with. */
async function traced(browser, page, run) {
  await browser.startTracing(page, { categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'blink.user_timing', 'toplevel'] });
  const result = await run();
  return [JSON.parse((await browser.stopTracing()).toString()).traceEvents, result];
}

/** Main-thread CPU ms of the renderer between the marks `${name}-start` and `${name}-end`. */
function cpuBetweenMarks(events, name) {
  const start = events.find((event) => event.name === `${name}-start`);
  const end = events.find((event) => event.name === `${name}-end`);
  return (
    events
      .filter((event) => event.name === 'RunTask' && event.pid === start.pid && event.tid === start.tid)
      .filter((event) => event.ts + event.dur >= start.ts && event.ts <= end.ts)
      .reduce((sum, task) => sum + (task.tdur ?? 0), 0) / 1000
  );
}

async function diffFigures(browser, origin) {
  const first = [];
  const firstCpu = [];
  for (let i = 0; i < FRESH_PAGES; i += 1) {
    const { context, page } = await openReviewStep(browser, origin);
    const [events, [time]] = await traced(browser, page, () => timeOpening(page, 'first'));
    first.push(time);
    firstCpu.push(cpuBetweenMarks(events, 'first'));
    await context.close();
  }
  const { context, page } = await openReviewStep(browser, origin);
  await timeOpening(page, 'warm-up');
  await closeDiff(page);
  const names = Array.from({ length: OPENINGS }, (_, i) => `open-${i}`);
  let drawnRows = 0;
  const [openEvents, openings] = await traced(browser, page, async () => {
    const times = [];
    for (const name of names) {
      const [time, rows] = await timeOpening(page, name);
      times.push(time);
      drawnRows = rows;
      await closeDiff(page);
    }
    return times;
  });
  console.log(`opening a diff of ${LINES} lines (${drawnRows} rows in the document):`);
  console.log(`  first opening on a fresh page (${FRESH_PAGES} pages), click -> frame drawn: ${spread(first)} (limit 50 ms)`);
  console.log(`    renderer main-thread CPU: ${spread(firstCpu)}`);
  console.log(`  opening again (${OPENINGS} openings), click -> frame drawn: ${spread(openings)} (limit 50 ms)`);
  console.log(`    renderer main-thread CPU: ${spread(names.map((name) => cpuBetweenMarks(openEvents, name)))}`);

  await timeOpening(page, 'scrolled');
  const [scrollEvents, [frames, lastIndex]] = await traced(browser, page, () => timeScrolling(page, SCROLL_FRAMES, SCROLL_STEP_PX));
  const frameCpu = frames.map((_, i) => cpuBetweenMarks(scrollEvents, `scroll-${i}`));
  console.log(`scrolling it ${SCROLL_STEP_PX} px a frame (${frames.length} frames, down to row ${Number(lastIndex) + 1}):`);
  console.log(`  scroll event -> frame drawn: ${spread(frames)} (limit 16 ms)`);
  console.log(`    renderer main-thread CPU: ${spread(frameCpu)}`);
  await context.close();
}

console.log(`load average: ${(await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ')}`);
const browser = await launchChromium();
// The page with a built-in station (npm run bench:diff builds it), so that it starts on the first step.
const server = await startServer({}, { dist: 'dist-test' });
try {
  await diffFigures(browser, server.origin);
} finally {
  await browser.close();
  await server.close();
}
