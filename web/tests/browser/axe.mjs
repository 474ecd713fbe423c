// axe-core run on the page as it is shown, under the page's own security policy (the script is
// evaluated through the debugging protocol, which the policy does not govern).
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const AXE = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const BLOCKING = new Set(['serious', 'critical']);

/** The counts of every screen checked in this process, printed by `summary`. */
const tally = { version: '', screens: 0, rules: 0, blocking: 0, other: 0, contrastNodes: 0, contrastUnsure: 0 };

/**
 * Checks the page against every rule axe runs by default (WCAG 2.x A and AA, best practices);
 * answers the serious and critical violations, each as "rule: target (message)".
 */
export async function blockingViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(`${AXE}\n;0`);
  const result = await page.evaluate(async () => {
    const run = await window.axe.run(document);
    const describe = (rule) => rule.nodes.map((node) => `${rule.id}: ${node.target.join(' ')} (${node.failureSummary ?? rule.help})`);
    const contrast = (list) => list.find((rule) => rule.id === 'color-contrast')?.nodes.length ?? 0;
    return {
      version: window.axe.version,
      rules: run.passes.length + run.violations.length,
      violations: run.violations.map((rule) => ({ impact: rule.impact, nodes: describe(rule) })),
      contrastNodes: contrast(run.passes) + contrast(run.violations),
      contrastUnsure: run.incomplete.filter((rule) => rule.id === 'color-contrast').flatMap(describe),
    };
  });
  const blocking = result.violations.filter((rule) => BLOCKING.has(rule.impact)).flatMap((rule) => rule.nodes);
  tally.version = result.version;
  tally.screens += 1;
  tally.rules += result.rules;
  tally.blocking += blocking.length;
  tally.other += result.violations.filter((rule) => !BLOCKING.has(rule.impact)).reduce((sum, rule) => sum + rule.nodes.length, 0);
  tally.contrastNodes += result.contrastNodes;
  tally.contrastUnsure += result.contrastUnsure.length;
  // Text whose contrast axe cannot measure (over an image or a gradient) counts as a failure here.
  return [...blocking, ...result.contrastUnsure.map((node) => `unmeasured ${node}`)];
}

const OUT = fileURLToPath(new URL('../../build-screenshots/', import.meta.url));

/**
 * Writes build-screenshots/<width>x<height>-<theme>-<name>.png for a person to look at, after
 * checking that nothing overflows sideways, and holds the screen to axe's serious and critical
 * rules. Dialogs are shot as the window shows them (`fullPage` false), steps as the whole page.
 */
export async function shoot(page, name, size, theme, fullPage = true) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `${name} overflows by ${overflow}px at ${size.width}`);
  await mkdir(OUT, { recursive: true });
  await page.screenshot({ path: `${OUT}${size.width}x${size.height}-${theme}-${name}.png`, fullPage });
  assert.deepEqual(await blockingViolations(page), [], `accessibility of ${name} at ${size.width}, ${theme}`);
}

export function summary() {
  const t = tally;
  return (
    `axe-core ${t.version}: ${t.screens} screens, ${t.rules} rule checks; ${t.blocking} serious or critical violations, ` +
    `${t.other} minor or moderate; colour contrast measured on ${t.contrastNodes} text nodes, ${t.contrastUnsure} unmeasured`
  );
}
