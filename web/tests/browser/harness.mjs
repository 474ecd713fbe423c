// Runs the built page in Debian's Chromium with a scripted stand-in for the window's message
// handler (chromium.mjs), and the fixtures the tests answer with.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { installFakeHandler, launchChromium } from './chromium.mjs';
import { startServer } from './server.mjs';

/** The window's default and minimum inner sizes, at which every screen is shot. */
export const SIZES = [
  { width: 740, height: 800 },
  { width: 380, height: 620 },
];

/** The built-in station of the page the tests run (test.sh builds it as dist-test). */
export const BUILTIN_URL = 'https://api.ferrolink.test';

/**
 * One browser for a test file, a fresh context (own local storage) per page. `dist` is the
 * build to serve: by default one with a built-in station; "dist" is the page as shipped
 * without one.
 */
export function useBrowser({ dist = 'dist-test' } = {}) {
  const shared = {};
  before(async () => {
    shared.server = await startServer({}, { dist });
    shared.browser = await launchChromium();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });

  /**
   * Opens the page. `answers` null means no handler at all (an ordinary browser).
   * Answer forms: {result}, {error: "message"}, {rejectWith: value}, {hold: true}, {sequence: [...]}.
   */
  async function open({ answers = defaultAnswers(), viewport = { width: 740, height: 800 }, storage = {} } = {}) {
    // One clock for every run, so that the times the page shows can be compared.
    const context = await shared.browser.newContext({ viewport, timezoneId: 'Asia/Shanghai' });
    context.setDefaultTimeout(5000);
    const page = await context.newPage();
    const problems = [];
    page.on('console', (message) => {
      if (message.type() === 'error' || message.type() === 'warning') problems.push(message.text());
    });
    page.on('pageerror', (error) => problems.push(String(error)));
    await context.addInitScript(
      ({ entries }) => {
        for (const [key, value] of entries) localStorage.setItem(key, value);
      },
      { entries: Object.entries(storage) },
    );
    await context.addInitScript(installFakeHandler, answers);
    await page.goto(`${shared.server.origin}/`);
    await page.getByText('STEP 01 / 04').waitFor();
    return new Session(page, context, problems);
  }

  return { open };
}

export class Session {
  constructor(page, context, problems) {
    this.page = page;
    this.context = context;
    this.problems = problems;
  }

  calls(cmd) {
    return this.page.evaluate((name) => window.__fake.calls.filter((call) => !name || call.cmd === name), cmd);
  }

  async setAnswer(cmd, answer) {
    await this.page.evaluate(([name, value]) => (window.__fake.answers[name] = value), [cmd, answer]);
  }

  async heldCount() {
    return this.page.evaluate(() => window.__fake.held.length);
  }

  /** Settles the index-th held call (in arrival order) with an answer form. */
  async release(index, reply) {
    await this.page.evaluate(([i, value]) => window.__fake.held[i].settle(value), [index, reply]);
  }

  /** No console errors, page errors or security-policy violations happened. */
  async close() {
    const violations = await this.page.evaluate(() => window.__fake.violations);
    await this.context.close();
    assert.deepEqual(violations, [], 'security-policy violations');
    assert.deepEqual(this.problems, [], 'console errors');
  }

  button(name) {
    return this.page.getByRole('button', { name, exact: true });
  }
}

// ---- Fixtures ----

export const CLIENTS = ['codex-desktop', 'codex', 'claude-desktop', 'claude', 'claude-vscode'];

export function status({
  sandbox = false,
  installed = true,
  pending = [],
  backup = [],
  stateErrors = {},
  blocked = {},
  warnings = {},
  connections = {},
} = {}) {
  return {
    sandbox,
    clients: CLIENTS.map((client) => ({
      client,
      hasBackup: backup.includes(client),
      pending: pending.includes(client),
      stateError: stateErrors[client] ?? null,
      configExists: true,
      configPath: `/home/user/.config/${client}`,
      connection: connections[client] ?? connections[client === 'codex-desktop' ? 'codex' : client] ?? null,
      compatibility: {
        installed,
        version: installed ? '1.2.3' : null,
        warnings: warnings[client] ?? [],
        blocked: blocked[client] ?? null,
      },
    })),
  };
}

/** A client's current station as its files say; codex-desktop shares codex's. */
export function connection(baseUrl, model, { models = model ? [model] : [], byFerrolink = true } = {}) {
  return { baseUrl, model, models, byFerrolink };
}

export function discovery(client, models, verdicts = {}, baseUrl = BUILTIN_URL) {
  const capabilities = { models: {} };
  for (const [id, messages] of Object.entries(verdicts)) {
    capabilities.models[id] = {
      messages: { status: messages, reason: '' },
      claude_tool_search: { status: 'unknown', reason: '' },
    };
  }
  return {
    discoveryId: `disc-${client}`,
    client,
    baseUrl,
    models: models.map((model) => (typeof model === 'string' ? { id: model, name: model } : model)),
    capabilities,
  };
}

export function preview({ summary = '将写入 2 个模型', blocked = null, warnings = [], details = [] } = {}) {
  return { toolSearchEnabled: false, toolSearchState: 'unknown', summary, warnings, blocked, details };
}

export const SAMPLE_DIFF = [
  '--- a/.codex/config.toml',
  '+++ b/.codex/config.toml',
  '@@ -1,3 +1,4 @@',
  ' # Codex configuration',
  '-model = "gpt-4.1"  # the old default',
  '+model = "gpt-5"  # the old default',
  '+model_provider = "ferrolink"',
  ' approval_policy = "on-request"',
  '',
].join('\n');

/** One file of a preview_changes or preview_restore answer. */
export function fileChange({
  path = '/home/user/.codex/config.toml',
  displayPath = '~/.codex/config.toml',
  exists = true,
  deleted = false,
  changed = true,
  added = 2,
  removed = 1,
  diff = SAMPLE_DIFF,
  error = null,
  kind = 'CodexConfig',
} = {}) {
  return { kind, path, displayPath, exists, deleted, changed, added, removed, diff, error };
}

export const CODEX_MODELS = [
  { id: 'gpt-5', name: 'GPT-5' },
  { id: 'gpt-5-mini', name: 'GPT-5 mini' },
  'gpt-4o',
  'gpt-image-1',
  'o3',
  'o4-mini',
];

export function defaultAnswers() {
  return {
    app_status: { result: status() },
    discover_models: { result: discovery('codex-desktop', CODEX_MODELS) },
    preview_config: { result: preview() },
    preview_changes: { result: { files: [fileChange()] } },
    import_config: { error: '导入未配置' },
    restore_points: { result: [] },
    preview_restore: { result: { files: [fileChange()] } },
    restore_config: { error: '恢复未配置' },
    remembered_choices: { result: { version: 1, entries: [] } },
    migrate_choices: { result: { version: 1, entries: [] } },
  };
}

/** Waits until the fake has recorded `count` calls of `cmd`. */
export async function waitForCalls(session, cmd, count) {
  await session.page.waitForFunction(
    ([name, n]) => window.__fake.calls.filter((call) => call.cmd === name).length >= n,
    [cmd, count],
  );
  return session.calls(cmd);
}
