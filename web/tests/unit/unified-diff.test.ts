import { describe, expect, it } from 'vitest';
import { readUnifiedDiff } from '../../src/unified-diff';

const rowsOf = (diff: string) => {
  const rows = readUnifiedDiff(diff);
  return Array.from({ length: rows.count }, (_, index) => rows.row(index));
};

describe('readUnifiedDiff', () => {
  it('numbers both sides through hunks and keeps the no-newline marker', () => {
    const diff = [
      '--- a/.codex/config.toml',
      '+++ b/.codex/config.toml',
      '@@ -1,2 +1,3 @@',
      ' model = "a"',
      '-old',
      '+new',
      '+more',
      '@@ -10 +11 @@',
      '-last',
      '\\ No newline at end of file',
      '+last',
      '',
    ].join('\n');
    expect(rowsOf(diff)).toEqual([
      { kind: 'hunk', oldLine: null, newLine: null, text: '@@ -1,2 +1,3 @@' },
      { kind: 'context', oldLine: 1, newLine: 1, text: 'model = "a"' },
      { kind: 'remove', oldLine: 2, newLine: null, text: 'old' },
      { kind: 'add', oldLine: null, newLine: 2, text: 'new' },
      { kind: 'add', oldLine: null, newLine: 3, text: 'more' },
      { kind: 'hunk', oldLine: null, newLine: null, text: '@@ -10 +11 @@' },
      { kind: 'remove', oldLine: 10, newLine: null, text: 'last' },
      { kind: 'no-newline', oldLine: null, newLine: null, text: '' },
      { kind: 'add', oldLine: null, newLine: 11, text: 'last' },
    ]);
  });

  it('takes a line of a file that looks like a header for a line', () => {
    const rows = rowsOf('--- /dev/null\n+++ b/f\n@@ -0,0 +1,3 @@\n+--- a\n++++ b\n+@@ -1 +1 @@\n');
    expect(rows.map((row) => [row.kind, row.newLine, row.text])).toEqual([
      ['hunk', null, '@@ -0,0 +1,3 @@'],
      ['add', 1, '--- a'],
      ['add', 2, '+++ b'],
      ['add', 3, '@@ -1 +1 @@'],
    ]);
  });

  it('folds a run of added empty variables into one row naming them, keeping the numbering', () => {
    const diff = [
      '@@ -1,3 +1,7 @@',
      ' {',
      '   "env": {',
      '+    "ANTHROPIC_API_KEY": "",',
      '+    "ANTHROPIC_BASE_URL": "http://127.0.0.1:1",',
      '+    "CLAUDE_CODE_OAUTH_TOKEN": "",',
      '+    "CLAUDE_CODE_USE_BEDROCK": "",',
      '+    "CLAUDE_CODE_USE_VERTEX": ""',
      '-    "MY_VAR": ""',
      '+    "MY_VAR": "x"',
      '   }',
      '',
    ].join('\n');
    const rows = rowsOf(diff);
    expect(rows.map((row) => [row.kind, row.newLine, row.names ?? row.text])).toEqual([
      ['hunk', null, '@@ -1,3 +1,7 @@'],
      ['context', 1, '{'],
      ['context', 2, '  "env": {'],
      ['add', 3, '    "ANTHROPIC_API_KEY": "",'],
      ['add', 4, '    "ANTHROPIC_BASE_URL": "http://127.0.0.1:1",'],
      ['blanked', 5, ['CLAUDE_CODE_OAUTH_TOKEN', 'CLAUDE_CODE_USE_BEDROCK', 'CLAUDE_CODE_USE_VERTEX']],
      ['remove', null, '    "MY_VAR": ""'],
      ['add', 8, '    "MY_VAR": "x"'],
      ['context', 9, '  }'],
    ]);
    expect(readUnifiedDiff(diff).count).toBe(9);
    const opened = readUnifiedDiff(diff, new Set([rows[5].run!]));
    expect(opened.count).toBe(11);
    expect(opened.row(5)).toEqual({ kind: 'add', oldLine: null, newLine: 5, text: '    "CLAUDE_CODE_OAUTH_TOKEN": "",' });
  });

  it('reads no rows from an empty diff', () => {
    expect(readUnifiedDiff('').count).toBe(0);
  });

  it('knows the largest line number, which a short diff deep in a file can hold', () => {
    expect(readUnifiedDiff('@@ -9998,2 +10001,2 @@\n a\n-b\n+c\n').lastLine).toBe(10002);
  });

  it('counts the widest row in columns: wide characters twice, a tab as four', () => {
    expect(readUnifiedDiff('@@ -1,3 +1,3 @@\n abc\n-模型\t\n+\n').widest).toBe(8);
  });
});
