// The files an import and a restore would write, each opening to its diff: how the rows and the
// diff read, when the page asks for them, a diff of 10,000 lines, and the colours in both themes.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { blockingViolations, summary } from './axe.mjs';
import { defaultAnswers, fileChange, preview, useBrowser, waitForCalls } from './harness.mjs';

const { open } = useBrowser();

/** Opens the models step with gpt-5 ticked. */
async function reviewStep(answers, options = {}) {
  const session = await open({ answers, ...options });
  const { page } = session;
  await session.button('下一步').click();
  await session.button('下一步').click();
  await page.getByLabel('API Key').fill('sk-test-123');
  await session.button('获取可用模型').click();
  await page.getByRole('checkbox', { name: '导入 gpt-5', exact: true }).check();
  return session;
}

/** One hunk of `lines` rows: every tenth line removed, the one after it added, the rest context. */
function longDiff(lines) {
  const rows = [];
  let oldCount = 0;
  let newCount = 0;
  for (let i = 1; i <= lines; i++) {
    const text = `key_${i} = "${'v'.repeat(i % 7 === 0 ? 300 : 8)}"`;
    const mark = i % 10 === 0 ? '-' : i % 10 === 1 && i > 1 ? '+' : ' ';
    if (mark !== '+') oldCount++;
    if (mark !== '-') newCount++;
    rows.push(mark + text);
  }
  return ['--- a/big.toml', '+++ b/big.toml', `@@ -1,${oldCount} +1,${newCount} @@`, ...rows].join('\n') + '\n';
}

/** The rows the diff view has drawn: [kind, old number, new number, mark, text]. */
function drawnRows(view) {
  return view.evaluate((element) =>
    [...element.querySelectorAll('.diff-row')].map((row) => {
      const [oldLine, newLine, mark, text] = [...row.querySelectorAll('.diff-number, .diff-mark, .diff-text')].map(
        (cell) => cell.textContent,
      );
      return [row.className.replace('diff-row diff-', ''), oldLine, newLine, mark, text];
    }),
  );
}

test('the review lists the files to be written, each opening to its diff', async () => {
  const answers = defaultAnswers();
  answers.preview_changes = {
    result: {
      files: [
        fileChange({ path: '/home/user/.codex/ferrolink-models.json', displayPath: '~/.codex/ferrolink-models.json', exists: false, added: 40, removed: 0, diff: '--- /dev/null\n+++ b/.codex/ferrolink-models.json\n@@ -0,0 +1 @@\n+{"models": []}\n\\ No newline at end of file\n', kind: 'CodexCatalog' }),
        fileChange(),
        fileChange({ path: '/home/user/.codex/auth.json', displayPath: '~/.codex/auth.json', changed: false, added: 0, removed: 0, diff: '', kind: 'CodexAuth' }),
        fileChange({ path: '/home/user/.claude/settings.json', displayPath: '~/.claude/settings.json', diff: null, error: '无法读懂这个文件的格式，为免显示密钥，不列出改动。' }),
      ],
    },
  };
  const session = await reviewStep(answers);
  const { page } = session;
  const section = page.getByRole('region', { name: '将写入的文件' });
  await section.getByText('~/.codex/config.toml').waitFor();

  const [previewCall] = await session.calls('preview_config');
  const [changesCall] = await waitForCalls(session, 'preview_changes', 1);
  assert.deepEqual(changesCall.args, previewCall.args, 'asked with what the preview was asked with');

  const toggles = section.getByRole('button');
  // What a screen reader reads: the path whole, the state and the counts in words.
  const spoken = (buttons) =>
    buttons.map((button) => {
      const copy = button.cloneNode(true);
      for (const hidden of copy.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
      return copy.textContent;
    });
  assert.deepEqual(await toggles.evaluateAll(spoken), [
    '~/.codex/ferrolink-models.json新建新增 40 行，删除 0 行',
    '~/.codex/config.toml修改新增 2 行，删除 1 行',
    '~/.codex/auth.json不变',
    '~/.claude/settings.json修改新增 2 行，删除 1 行',
  ]);
  assert.equal(await section.locator('.diff-view').count(), 0, 'closed until opened');
  assert.equal(await section.locator('.file-path').nth(1).getAttribute('title'), '/home/user/.codex/config.toml');

  await toggles.nth(1).click();
  assert.equal(await toggles.nth(1).getAttribute('aria-expanded'), 'true');
  const view = section.getByRole('region', { name: '~/.codex/config.toml 的改动' });
  assert.deepEqual(await drawnRows(view), [
    ['hunk', '', '', '', '@@ -1,3 +1,4 @@'],
    ['context', '1', '1', ' ', '# Codex configuration'],
    ['remove', '2', '', '-', 'model = "gpt-4.1"  # the old default'],
    ['add', '', '2', '+', 'model = "gpt-5"  # the old default'],
    ['add', '', '3', '+', 'model_provider = "ferrolink"'],
    ['context', '3', '4', ' ', 'approval_policy = "on-request"'],
  ]);
  await toggles.nth(0).click();
  const catalog = await drawnRows(section.getByRole('region', { name: '~/.codex/ferrolink-models.json 的改动' }));
  assert.deepEqual(catalog.at(-1), ['no-newline', '', '', '\\', '文件末尾没有换行符']);
  await toggles.nth(2).click();
  await section.getByText('内容不变，不会改写。').waitFor();
  await toggles.nth(3).click();
  await section.getByText('无法读懂这个文件的格式，为免显示密钥，不列出改动。').waitFor();
  await toggles.nth(1).click();
  assert.equal(await toggles.nth(1).getAttribute('aria-expanded'), 'false');
  assert.equal(await view.count(), 0);
  await session.close();
});

test('diff text is shown as text, never as markup', async () => {
  const answers = defaultAnswers();
  const hostile = '<img src=x onerror="window.__pwned=1"><b>bold</b>';
  answers.preview_changes = { result: { files: [fileChange({ diff: `--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+${hostile}\n` })] } };
  const session = await reviewStep(answers);
  const { page } = session;
  await page.getByRole('button', { name: /config\.toml/ }).click();
  const view = page.getByRole('region', { name: '~/.codex/config.toml 的改动' });
  assert.equal((await drawnRows(view)).at(-1)[4], hostile);
  assert.equal(await view.locator('img, b').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await session.close();
});

test('asked only for a preview that lets the import go ahead; its failure never holds the import back', async () => {
  const answers = defaultAnswers();
  answers.preview_config = { sequence: [{ result: preview({ blocked: '请先切回默认配置。' }) }, { result: preview() }] };
  answers.preview_changes = { error: '无法读取 config.toml。' };
  const session = await reviewStep(answers);
  const { page } = session;
  await page.getByText('请先切回默认配置。').waitFor();
  // Long enough for a debounced call to have gone out.
  await page.waitForTimeout(400);
  assert.equal((await session.calls('preview_changes')).length, 0, 'not asked while blocked');
  assert.equal(await page.getByRole('region', { name: '将写入的文件' }).count(), 0);

  await page.getByRole('checkbox', { name: '导入 o3' }).check();
  const section = page.getByRole('region', { name: '将写入的文件' });
  await section.getByText('无法读取 config.toml。').waitFor();
  assert.equal(await session.button('导入 Codex 桌面版').isEnabled(), true);
  assert.equal(await page.getByText('无法读取 config.toml。').count(), 1, 'shown in the files section only');
  await session.close();
});

test('an answer for a selection no longer on screen is dropped', async () => {
  const answers = defaultAnswers();
  answers.preview_changes = {
    sequence: [
      { hold: true },
      { result: { files: [fileChange({ displayPath: '~/.codex/second.toml' })] } },
    ],
  };
  const session = await reviewStep(answers);
  const { page } = session;
  await waitForCalls(session, 'preview_changes', 1);
  await page.getByRole('checkbox', { name: '导入 o3' }).check();
  await page.getByText('~/.codex/second.toml').waitFor();
  await session.release(0, { result: { files: [fileChange({ displayPath: '~/.codex/first.toml' })] } });
  await page.waitForTimeout(100);
  assert.equal(await page.getByText('~/.codex/first.toml').count(), 0);
  await session.close();
});

test('a diff of 10,000 lines draws only the rows in view and scrolls sideways inside itself', async () => {
  const answers = defaultAnswers();
  answers.preview_changes = { result: { files: [fileChange({ diff: longDiff(10000), added: 999, removed: 1000 })] } };
  const session = await reviewStep(answers, { viewport: { width: 380, height: 620 } });
  const { page } = session;
  await page.getByRole('button', { name: /config\.toml/ }).click();
  const view = page.getByRole('region', { name: '~/.codex/config.toml 的改动' });
  await view.waitFor();
  const drawn = await drawnRows(view);
  assert.ok(drawn.length < 60, `${drawn.length} rows drawn`);
  assert.deepEqual(drawn[1], ['context', '1', '1', ' ', 'key_1 = "vvvvvvvv"']);

  await view.evaluate((element) => (element.scrollTop = element.scrollHeight));
  await page.waitForFunction(() => document.querySelector('.diff-view .diff-row:last-child .diff-text')?.textContent.startsWith('key_10000'));
  const last = (await drawnRows(view)).at(-1);
  assert.deepEqual(last.slice(0, 4), ['remove', '9001', '', '-'], 'the 999 added lines are not on the old side');

  const sizes = await view.evaluate((element) => ({ scroll: element.scrollWidth, client: element.clientWidth }));
  assert.ok(sizes.scroll > sizes.client, 'long lines scroll inside the diff');
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  assert.ok(overflow <= 0, `the page is ${overflow}px too wide`);
  await session.close();
});

/** WCAG 2.x contrast of the text colour of `selector` against the colour behind it. */
function contrasts(page, selectors) {
  return page.evaluate((wanted) => {
    const channels = (colour) => colour.match(/[\d.]+/g).map(Number);
    const luminance = ([r, g, b]) => {
      const linear = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    const background = (element) => {
      for (let at = element; at; at = at.parentElement) {
        const colour = getComputedStyle(at).backgroundColor;
        const parts = channels(colour);
        if (parts.length < 4 || parts[3] > 0) return parts.slice(0, 3);
      }
      return [255, 255, 255];
    };
    const result = {};
    for (const selector of wanted) {
      const element = document.querySelector(selector);
      const [a, b] = [luminance(channels(getComputedStyle(element).color)), luminance(background(element))];
      result[selector] = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    }
    return result;
  }, selectors);
}

for (const theme of ['light', 'dark']) {
  test(`removed, added, context and hunk rows stay readable in the ${theme} theme`, async () => {
    const session = await reviewStep(defaultAnswers(), { storage: { 'ferrolink.theme': theme } });
    const { page } = session;
    await page.getByRole('button', { name: /config\.toml/ }).click();
    await page.locator('.diff-view').waitFor();
    const kinds = ['hunk', 'context', 'remove', 'add'];
    const selectors = kinds.flatMap((kind) => ['.diff-text', '.diff-number', '.diff-mark'].map((cell) => `.diff-${kind} ${cell}`));
    selectors.push('.file-counts .diff-added', '.file-counts .diff-removed', '.file-state');
    for (const [selector, ratio] of Object.entries(await contrasts(page, selectors))) {
      assert.ok(ratio >= 4.5, `${selector}: ${ratio.toFixed(2)} in the ${theme} theme`);
    }
    await session.close();
  });
}

/** The restore points with one for Codex, whose config.toml may have been changed since the import. */
function codexRestorePoint(reviewId, modified) {
  return ['claude-desktop', 'claude', 'claude-vscode', 'codex'].map((client) => ({
    client,
    available: client === 'codex',
    pending: false,
    createdAt: client === 'codex' ? 1765000000 : null,
    files: client === 'codex' ? [{ label: 'Codex 原有服务商、模型与设置', path: '/home/user/.codex/config.toml', existedBefore: true, modifiedSinceImport: modified }] : [],
    reviewId: client === 'codex' ? reviewId : null,
    error: null,
  }));
}

test('the empty variables that keep a client from another credential read as one row naming them', async () => {
  const answers = defaultAnswers();
  const diff = [
    '--- a/.claude/settings.json',
    '+++ b/.claude/settings.json',
    '@@ -1,2 +1,5 @@',
    ' {',
    '+  "env": {',
    '+    "ANTHROPIC_API_KEY": "",',
    '+    "CLAUDE_CODE_USE_BEDROCK": ""',
    '+  }',
    ' }',
    '',
  ].join('\n');
  answers.preview_changes = { result: { files: [fileChange({ diff })] } };
  const session = await reviewStep(answers);
  const { page } = session;
  await page.getByRole('button', { name: /config\.toml/ }).click();
  const view = page.getByRole('region', { name: '~/.codex/config.toml 的改动' });
  assert.deepEqual((await drawnRows(view)).slice(1), [
    ['context', '1', '1', ' ', '{'],
    ['add', '', '2', '+', '  "env": {'],
    ['blanked', '', '3', '+', '2 个环境变量写为空值，使客户端无法回退到其他服务商的凭据或设置：ANTHROPIC_API_KEY、CLAUDE_CODE_USE_BEDROCK'],
    ['add', '', '5', '+', '  }'],
    ['context', '2', '6', ' ', '}'],
  ]);
  await view.getByRole('button', { name: '逐行显示这 2 个空值环境变量' }).click();
  assert.deepEqual((await drawnRows(view)).slice(3, 5), [
    ['add', '', '3', '+', '    "ANTHROPIC_API_KEY": "",'],
    ['add', '', '4', '+', '    "CLAUDE_CODE_USE_BEDROCK": ""'],
  ]);
  await session.close();
});

test('the restore dialog shows what the restore would write for the point and choice on screen', async () => {
  const answers = defaultAnswers();
  const reviewId = 'c'.repeat(64);
  answers.restore_points = { result: codexRestorePoint(reviewId, true) };
  answers.preview_restore = {
    sequence: [
      { error: '导入后的配置有新改动。请确认备份当前配置后再恢复。' },
      {
        result: {
          files: [
            fileChange(),
            fileChange({ displayPath: '~/.codex/ferrolink-models.json', path: '/home/user/.codex/ferrolink-models.json', deleted: true, added: 0, removed: 12 }),
            // Created by the import, deleted by the user since: nothing left to undo.
            fileChange({ displayPath: '~/.codex/gone.json', path: '/home/user/.codex/gone.json', exists: false, changed: false, added: 0, removed: 0, diff: '' }),
          ],
        },
      },
    ],
  };
  const session = await open({ answers });
  const { page } = session;
  await session.button('恢复原配置').click();
  const dialog = page.getByRole('dialog', { name: '恢复原配置' });
  const section = dialog.getByRole('region', { name: '将恢复的文件' });
  await section.getByText('导入后的配置有新改动。请确认备份当前配置后再恢复。').waitFor();
  await dialog.getByRole('checkbox', { name: '同时撤销导入后的配置改动' }).check();
  await section.getByText('~/.codex/ferrolink-models.json').waitFor();
  assert.deepEqual((await session.calls('preview_restore')).map((call) => call.args), [
    { client: 'codex', reviewId, overwriteModified: false },
    { client: 'codex', reviewId, overwriteModified: true },
  ]);
  assert.deepEqual(await section.locator('.file-state').allTextContents(), ['修改', '删除', '不变']);
  await section.getByRole('button', { name: /config\.toml/ }).click();
  await section.getByRole('region', { name: '~/.codex/config.toml 的改动' }).waitFor();
  assert.equal(await dialog.getByRole('button', { name: '恢复', exact: true }).isEnabled(), true);
  await session.close();
});

// ---- Screens, for a person to look at: build-screenshots/ ----

const OUT = new URL('../../build-screenshots/', import.meta.url);
after(() => console.log(summary()));
const SETTINGS_DIFF = [
  '--- a/.claude/settings.json',
  '+++ b/.claude/settings.json',
  '@@ -1,12 +1,29 @@',
  ' {',
  '-  "apiKeyHelper": "/usr/local/bin/key-helper",',
  '   "permissions": {',
  '     "allow": [',
  '       "Bash(npm run test:*)"',
  '     ],',
  '     "deny": []',
  '   },',
  '   "env": {',
  '-    "AWS_PROFILE": "work",',
  '-    "CLAUDE_CODE_USE_BEDROCK": "1",',
  '-    "MY_VAR": "keep me"',
  '+    "MY_VAR": "keep me",',
  '+    "ANTHROPIC_AUTH_TOKEN": "s****3f",',
  '+    "ANTHROPIC_BASE_URL": "https://a-very-long-relay-station-name.example/api/with/a/long/path",',
  '+    "ANTHROPIC_DEFAULT_SONNET_MODEL": "anthropic/claude-sonnet-4-5-20250929-extended-thinking-preview",',
  '+    "CLAUDE_CODE_OAUTH_REFRESH_TOKEN": "",',
  '+    "CLAUDE_CODE_OAUTH_TOKEN": "",',
  '+    "CLAUDE_CODE_USE_BEDROCK": "",',
  '+    "CLAUDE_CODE_USE_FOUNDRY": "",',
  '+    "CLAUDE_CODE_USE_VERTEX": "",',
  '+    "MY_NOTE": "中转站配置（本机）"',
  '   },',
  '-  "fallbackModel": "claude-3-5-sonnet",',
  '-  "includeCoAuthoredBy": false',
  '+  "includeCoAuthoredBy": false,',
  '+  "model": "claude-sonnet-4-5"',
  ' }',
  '\\ No newline at end of file',
  '',
].join('\n');

function screenAnswers() {
  const answers = defaultAnswers();
  const files = [
    fileChange({ path: '/home/user/.claude/settings.json', displayPath: '~/.claude/settings.json', added: 12, removed: 6, diff: SETTINGS_DIFF, kind: 'ClaudeSettings' }),
    fileChange({ path: '/home/user/.config/Code/User/settings.json', displayPath: '~/.config/Code/User/settings.json', changed: false, added: 0, removed: 0, diff: '', kind: 'ClaudeVscode' }),
  ];
  answers.preview_changes = { result: { files } };
  answers.restore_points = { result: codexRestorePoint('d'.repeat(64), false) };
  answers.preview_restore = {
    result: {
      files: [
        fileChange({ path: '/home/user/.codex/ferrolink-models.json', displayPath: '~/.codex/ferrolink-models.json', deleted: true, added: 0, removed: 3, diff: '--- a/.codex/ferrolink-models.json\n+++ /dev/null\n@@ -1,3 +0,0 @@\n-{\n-  "models": []\n-}\n\\ No newline at end of file\n', kind: 'CodexCatalog' }),
        fileChange({ diff: SAMPLE_CONFIG_RESTORE, added: 2, removed: 9 }),
      ],
    },
  };
  return answers;
}

const SAMPLE_CONFIG_RESTORE = [
  '--- a/.codex/config.toml',
  '+++ b/.codex/config.toml',
  '@@ -1,14 +1,7 @@',
  ' # Codex configuration',
  '-model = "gpt-5.4"  # the old default',
  '-model_provider = "ferrolink"',
  '+model = "gpt-4.1"  # the old default',
  '+model_provider = "openai"',
  ' approval_policy = "on-request"',
  '-web_search = "disabled"',
  '-model_catalog_json = "/home/user/.codex/ferrolink-models.json"',
  ' ',
  '-[model_providers.ferrolink]',
  '-name = "ferrolink"',
  '-base_url = "https://a-very-long-relay-station-name.example/api/v1"',
  '-experimental_bearer_token = "s****3f"',
  '-wire_api = "responses"',
  ' [tui]',
  ' notifications = true',
  '',
].join('\n');

for (const size of [
  { width: 740, height: 800 },
  { width: 380, height: 620 },
]) {
  for (const theme of ['light', 'dark']) {
    test(`screens of the diffs at ${size.width}x${size.height}, ${theme}`, async () => {
      await mkdir(OUT, { recursive: true });
      const session = await open({
        answers: screenAnswers(),
        viewport: size,
        storage: { 'ferrolink.theme': theme },
      });
      const { page } = session;
      const name = (shot) => fileURLToPath(new URL(`${size.width}x${size.height}-${theme}-${shot}.png`, OUT));
      const wide = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      await session.button('下一步').click();
      await page.getByRole('radio', { name: /Claude\s*Anthropic/ }).check();
      await page.getByRole('radio', { name: /终端版/ }).check();
      await session.button('下一步').click();
      await page.getByLabel('API Key').fill('sk-test-123');
      await session.button('获取可用模型').click();
      await page.getByRole('checkbox', { name: '导入 gpt-5', exact: true }).check();
      const section = page.getByRole('region', { name: '将写入的文件' });
      await section.getByRole('button', { name: /\.claude\/settings\.json/ }).click();
      await section.getByRole('button', { name: /Code\/User/ }).click();
      const view = section.locator('.diff-view');
      await view.scrollIntoViewIfNeeded();
      assert.ok((await wide()) <= 0, 'the review step overflows');
      assert.deepEqual(await blockingViolations(page), [], 'the review step with its diffs open');
      await page.screenshot({ path: name('3-files') });
      await page.screenshot({ path: name('3-files-page'), fullPage: true });

      await session.button('恢复原配置').click();
      const dialog = page.getByRole('dialog', { name: '恢复原配置' });
      await dialog.getByRole('button', { name: /config\.toml/ }).click();
      await dialog.getByRole('button', { name: /ferrolink-models/ }).click();
      assert.ok((await wide()) <= 0, 'the restore dialog overflows');
      assert.deepEqual(await blockingViolations(page), [], 'the restore dialog with its diffs open');
      await page.screenshot({ path: name('5-restore-files') });
      await dialog.locator('.diff-view').first().scrollIntoViewIfNeeded();
      await page.screenshot({ path: name('5-restore-files-scrolled') });
      await session.close();
    });
  }
}
