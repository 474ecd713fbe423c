// One file's unified diff: line numbers of both sides, removed and added lines coloured, hunks
// apart, long lines scrolled sideways inside the view. A diff can run to tens of thousands of
// lines, so only the rows in view are in the document. Every line is text, never markup.
import { useMemo, useState } from 'preact/hooks';
import './diff.css';
import { readUnifiedDiff, type DiffRow } from './unified-diff';

const ROW_HEIGHT = 20;
const MAX_VIEW_HEIGHT = 360;
const OVERSCAN = 10;

const TEXT = {
  noNewline: '文件末尾没有换行符',
  blanked: (names: readonly string[]) =>
    `${names.length} 个环境变量写为空值，使客户端无法回退到其他服务商的凭据或设置：${names.join('、')}`,
  open: '逐行显示',
  openLabel: (count: number) => `逐行显示这 ${count} 个空值环境变量`,
} as const;

const MARKS: Record<DiffRow['kind'], string> = {
  hunk: '',
  context: ' ',
  remove: '-',
  add: '+',
  'no-newline': '\\',
  blanked: '+',
};

function textOf(row: DiffRow): string {
  if (row.kind === 'no-newline') return TEXT.noNewline;
  if (row.kind === 'blanked') return TEXT.blanked(row.names ?? []);
  return row.text;
}

interface Props {
  diff: string;
  /** Names the scrollable region for assistive technology. */
  label: string;
}

export function DiffView({ diff, label }: Props) {
  const [opened, setOpened] = useState<{ diff: string; runs: ReadonlySet<number> }>({ diff, runs: new Set() });
  // Runs opened in an earlier diff mean nothing in this one.
  const runs = opened.diff === diff ? opened.runs : new Set<number>();
  const rows = useMemo(() => readUnifiedDiff(diff, runs), [diff, runs]);
  const open = (run: number) => setOpened({ diff, runs: new Set([...runs, run]) });
  const [scrollTop, setScrollTop] = useState(0);
  // Known without measuring, which would lay the page out before the first frame.
  const viewHeight = Math.min(rows.count * ROW_HEIGHT, MAX_VIEW_HEIGHT);
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows.count, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN);
  const digits = String(rows.lastLine).length;
  const drawn: number[] = [];
  for (let index = first; index < last; index++) drawn.push(index);

  return (
    <div
      class="diff-view"
      role="region"
      aria-label={label}
      tabIndex={0}
      style={{ '--diff-digits': digits, maxHeight: `${MAX_VIEW_HEIGHT}px` }}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <div class="diff-rows" style={{ height: `${rows.count * ROW_HEIGHT}px`, '--diff-columns': rows.widest }}>
        {drawn.map((index) => (
          <Row key={index} row={rows.row(index)} index={index} open={open} />
        ))}
      </div>
    </div>
  );
}

function Row({ row, index, open }: { row: DiffRow; index: number; open: (run: number) => void }) {
  return (
    <div class={`diff-row diff-${row.kind}`} style={{ top: `${index * ROW_HEIGHT}px` }} data-index={index}>
      <span class="diff-gutter">
        <span class="diff-number">{row.oldLine ?? ''}</span>
        <span class="diff-number">{row.newLine ?? ''}</span>
      </span>
      <span class="diff-mark" aria-hidden={row.kind === 'context' || row.kind === 'hunk'}>
        {MARKS[row.kind]}
      </span>
      {row.kind === 'blanked' && (
        <button
          type="button"
          class="diff-open"
          aria-label={TEXT.openLabel(row.names?.length ?? 0)}
          onClick={() => open(row.run ?? 0)}
        >
          {TEXT.open}
        </button>
      )}
      <span class="diff-text" dir="auto">
        {textOf(row)}
      </span>
    </div>
  );
}
