// Reads the unified diff a command answers into the rows the diff view draws: hunk headers,
// context, removed and added lines with the line numbers of both sides, and the marker for a
// last line without a newline. A diff can hold tens of thousands of lines, of which a view shows
// a few dozen: reading only numbers the lines, and a row is made when it is drawn.
//
// An import writes every other provider's environment variable as an empty string, so that the
// client cannot fall back to another credential: a run of such added lines is one 'blanked' row
// naming them, not a screenful of lines that look like a mistake, until it is opened.

export type RowKind = 'hunk' | 'context' | 'remove' | 'add' | 'no-newline' | 'blanked';

export interface DiffRow {
  kind: RowKind;
  /** The line's number in the old file, for context and removed lines. */
  oldLine: number | null;
  /** The line's number in the new file, for context and added lines. */
  newLine: number | null;
  /** The line as written, without its mark and newline; the header itself for a hunk. */
  text: string;
  /** The variables a 'blanked' row stands for, in the file's order. */
  names?: readonly string[];
  /** Which run a 'blanked' row stands for: what `readUnifiedDiff` is given to open it. */
  run?: number;
}

export interface DiffRows {
  count: number;
  /** The columns the widest row takes in a monospace font. */
  widest: number;
  /** The largest line number of either side. */
  lastLine: number;
  row(index: number): DiffRow;
}

const KINDS: readonly RowKind[] = ['hunk', 'context', 'remove', 'add', 'no-newline'];
const [HUNK, CONTEXT, REMOVE, ADD, NO_NEWLINE] = [0, 1, 2, 3, 4];
const HUNK_HEADER = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;
const NO_NEWLINE_TEXT = '\\ No newline at end of file';
// An added JSON member that sets an environment variable's name to the empty string.
const BLANKED_MEMBER = /^\+\s*"([A-Z][A-Z0-9_]*)": "",?$/;
const BLANKED_RUN = 2;

// Generous on purpose: a row drawn wider than counted would be cut off, one counted wider only
// leaves room to scroll.
function columnsOf(code: number): number {
  if (code === 9) return 4;
  if (code >= 0xdc00 && code <= 0xdfff) return 0; // the second half of a pair counts with the first
  if (code >= 0xd800 && code <= 0xdbff) return 2;
  return code >= 0x1100 ? 2 : 1;
}

const WIDE_OR_TAB = /[\t\u1100-\uffff]/;

// The line without its mark. Most lines hold neither a tab nor a wide character, which the
// expression finds without a loop over the characters.
function columnsOfLine(line: string): number {
  if (!WIDE_OR_TAB.test(line)) return line.length - 1;
  let columns = 0;
  for (let i = 1; i < line.length; i++) columns += columnsOf(line.charCodeAt(i));
  return columns;
}

function kindOf(line: string): number {
  switch (line.charCodeAt(0)) {
    case 0x2d: // "-"
      return REMOVE;
    case 0x2b: // "+"
      return ADD;
    case 0x40: // "@"
      return HUNK_HEADER.test(line) ? HUNK : CONTEXT;
    case 0x5c: // "\"
      return line === NO_NEWLINE_TEXT ? NO_NEWLINE : CONTEXT;
    default:
      return CONTEXT;
  }
}

/** `opened`: the runs of blanked variables to show line by line. */
export function readUnifiedDiff(diff: string, opened: ReadonlySet<number> = new Set()): DiffRows {
  const all = diff.split('\n');
  // The text ends with a newline, which leaves one empty piece after it.
  if (all[all.length - 1] === '') all.pop();
  // The "--- " and "+++ " lines before the first hunk name the files; the rows show them elsewhere.
  let first = 0;
  while (first < all.length && !(all[first].startsWith('@@') && HUNK_HEADER.test(all[first]))) first++;
  const lines = all.slice(first);
  const kinds = new Uint8Array(lines.length);
  const oldLines = new Int32Array(lines.length);
  const newLines = new Int32Array(lines.length);
  let oldLine = 0;
  let newLine = 0;
  let widest = 0;
  let lastLine = 0;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    const kind = kindOf(line);
    kinds[i] = kind;
    if (kind === HUNK) {
      const numbers = HUNK_HEADER.exec(line)!;
      oldLine = Number(numbers[1]);
      newLine = Number(numbers[2]);
      continue;
    }
    if (kind === CONTEXT || kind === REMOVE) oldLines[i] = oldLine++;
    if (kind === CONTEXT || kind === ADD) newLines[i] = newLine++;
    lastLine = Math.max(lastLine, oldLines[i], newLines[i]);
    // No character takes more than four columns.
    if (kind !== NO_NEWLINE && (line.length - 1) * 4 > widest) widest = Math.max(widest, columnsOfLine(line));
  }
  const { starts, blanked } = foldBlanked(lines, kinds, opened);
  // The row's sentence around the names takes fewer than 64 columns.
  for (const names of blanked.values()) widest = Math.max(widest, columnsOfLine(` ${names.join('、')}`) + 64);
  return {
    count: starts.length,
    widest,
    lastLine,
    row(at: number): DiffRow {
      const index = starts[at];
      const names = blanked.get(at);
      if (names) return { kind: 'blanked', oldLine: null, newLine: newLines[index], text: '', names, run: index };
      const kind = kinds[index];
      const numbered = kind === CONTEXT || kind === REMOVE || kind === ADD;
      return {
        kind: KINDS[kind],
        oldLine: numbered && kind !== ADD ? oldLines[index] : null,
        newLine: numbered && kind !== REMOVE ? newLines[index] : null,
        text: kind === HUNK ? lines[index] : kind === NO_NEWLINE ? '' : lines[index].slice(1),
      };
    },
  };
}

// The first line of each row, and the names of the rows that stand for a run of blanked variables.
function foldBlanked(lines: readonly string[], kinds: Uint8Array, opened: ReadonlySet<number>) {
  const starts = new Int32Array(lines.length);
  const blanked = new Map<number, string[]>();
  let count = 0;
  for (let i = 0; i < lines.length; ) {
    const names: string[] = [];
    let end = i;
    for (let match; end < lines.length && kinds[end] === ADD && (match = BLANKED_MEMBER.exec(lines[end])); end++) {
      names.push(match[1]);
    }
    if (names.length < BLANKED_RUN) {
      starts[count++] = i++;
    } else if (opened.has(i)) {
      while (i < end) starts[count++] = i++;
    } else {
      blanked.set(count, names);
      starts[count++] = i;
      i = end;
    }
  }
  return { starts: starts.subarray(0, count), blanked };
}
