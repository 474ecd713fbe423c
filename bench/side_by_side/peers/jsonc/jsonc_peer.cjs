// The jsonc-parser peer of the VS Code settings edit: one parseTree to validate
// the text and read the current "claudeCode.environmentVariables", then
// modify + applyEdits twice: the 26 {name, value} objects, and
// "claudeCode.disableLoginPrompt": true. With 4-space formatting options in the
// file's line ends, or with --no-format none (the new value goes in as one line).
//
//   node jsonc_peer.cjs [--no-format] INPUT REPEATS [OUTPUT]
//
// Same timing and result line as bench/side_by_side/driver.h.
'use strict';
const fs = require('node:fs');
const { applyEdits, findNodeAtLocation, modify, parseTree } = require('jsonc-parser');
const { version } = require('jsonc-parser/package.json');

const VARIABLES_KEY = 'claudeCode.environmentVariables';
const ENVIRONMENT = [
  ['ANTHROPIC_API_KEY', ''],
  ['ANTHROPIC_AUTH_TOKEN', 'sk-bench-0123456789abcdef0123456789abcdef'],
  ['ANTHROPIC_BASE_URL', 'https://relay.invalid'],
  ['ANTHROPIC_CUSTOM_HEADERS', ''],
  ['ANTHROPIC_DEFAULT_FABLE_MODEL', 'bench-model-2'],
  ['ANTHROPIC_DEFAULT_HAIKU_MODEL', 'claude-haiku-4-5'],
  ['ANTHROPIC_DEFAULT_OPUS_MODEL', 'claude-opus-4-1'],
  ['ANTHROPIC_DEFAULT_SONNET_MODEL', 'claude-sonnet-4-5'],
  ['ANTHROPIC_MODEL', ''],
  ['ANTHROPIC_SMALL_FAST_MODEL', ''],
  ['CLAUDE_CODE_AUTO_MODE_SERVER', '0'],
  ['CLAUDE_CODE_DISABLE_ARTIFACT', '1'],
  ['CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC', '1'],
  ['CLAUDE_CODE_OAUTH_REFRESH_TOKEN', ''],
  ['CLAUDE_CODE_OAUTH_SCOPES', ''],
  ['CLAUDE_CODE_OAUTH_TOKEN', ''],
  ['CLAUDE_CODE_SUBAGENT_MODEL', ''],
  ['CLAUDE_CODE_SUBAGENT_MODEL_FORCE', ''],
  ['CLAUDE_CODE_USE_ANTHROPIC_AWS', ''],
  ['CLAUDE_CODE_USE_ANTHROPIC_GOOGLE_CLOUD', ''],
  ['CLAUDE_CODE_USE_BEDROCK', ''],
  ['CLAUDE_CODE_USE_FOUNDRY', ''],
  ['CLAUDE_CODE_USE_GATEWAY', ''],
  ['CLAUDE_CODE_USE_MANTLE', ''],
  ['CLAUDE_CODE_USE_VERTEX', ''],
  ['ENABLE_TOOL_SEARCH', 'false'],
];
const variables = ENVIRONMENT.map(([name, value]) => ({ name, value }));

function edit(text, format) {
  const errors = [];
  const tree = parseTree(text, errors, { allowTrailingComma: true, disallowComments: false });
  if (errors.length > 0 || !tree || tree.type !== 'object') throw new Error('the settings are not a JSONC object');
  const current = findNodeAtLocation(tree, [VARIABLES_KEY]);
  if (current && current.type !== 'array') throw new Error(`${VARIABLES_KEY} must be an array`);
  const eol = text.includes('\r\n') ? '\r\n' : '\n';
  const options = format ? { formattingOptions: { insertSpaces: true, tabSize: 4, eol } } : {};
  let out = applyEdits(text, modify(text, [VARIABLES_KEY], variables, options));
  out = applyEdits(out, modify(out, ['claudeCode.disableLoginPrompt'], true, options));
  return out;
}

function main(argv) {
  const format = argv[0] !== '--no-format';
  const [input, repeatsText, output] = format ? argv : argv.slice(1);
  if (!input || !repeatsText) {
    console.error('usage: node jsonc_peer.cjs [--no-format] INPUT REPEATS [OUTPUT]');
    process.exit(2);
  }
  const text = fs.readFileSync(input, 'utf8');
  const repeats = Number(repeatsText);
  const budget = Number(process.env.BENCH_MAX_SECONDS ?? 20);
  let out = edit(text, format);
  if (output) fs.writeFileSync(output, out);
  const micros = [];
  let total = 0;
  for (let i = 0; i < repeats; i++) {
    const start = process.hrtime.bigint();
    out = edit(text, format);
    micros.push(Number(process.hrtime.bigint() - start) / 1000);
    total += micros.at(-1) / 1e6;
    if (micros.length >= 3 && total > budget) break;
  }
  micros.sort((a, b) => a - b);
  const n = micros.length;
  const median = n === 0 ? 0 : n % 2 ? micros[(n - 1) / 2] : (micros[n / 2 - 1] + micros[n / 2]) / 2;
  const engine = `jsonc-parser-${version}${format ? '' : '-noformat'}/node-${process.versions.node}`;
  console.log(`engine=${engine} in_bytes=${Buffer.byteLength(text)} iters=${n} median_us=${median.toFixed(1)} ` +
    `min_us=${(micros[0] ?? 0).toFixed(1)} out_bytes=${Buffer.byteLength(out)}`);
}

try {
  main(process.argv.slice(2));
} catch (error) {
  console.error(`jsonc_peer: ${error.message}`);
  process.exit(1);
}
