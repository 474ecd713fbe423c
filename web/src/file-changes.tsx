// The files an import or a restore would write: one row per file, each opening to its diff.
import { useState } from 'preact/hooks';
import { DiffView } from './diff-view';
import { Isolated } from './isolated';
import type { FileChange } from './types';

const TEXT = {
  titles: { import: '将写入的文件', restore: '将恢复的文件' },
  loading: '正在比较文件…',
  unchanged: '内容不变，不会改写。',
  states: { new: '新建', changed: '修改', unchanged: '不变', deleted: '删除' },
  counts: (added: number, removed: number) => `新增 ${added} 行，删除 ${removed} 行`,
  diffOf: (path: string) => `${path} 的改动`,
} as const;

type FileState = keyof typeof TEXT.states;

function stateOf(file: FileChange): FileState {
  if (!file.changed) return 'unchanged';
  if (file.deleted) return 'deleted';
  return file.exists ? 'changed' : 'new';
}

/** What the section shows: the files, the command's message, or nothing yet. */
export type FileChangesState = { files: readonly FileChange[] } | { message: string } | null;

interface Props {
  /** Whose files: an import's or a restore's. */
  writer: keyof typeof TEXT.titles;
  state: FileChangesState;
  /** Whose files these are, when several lists are on screen: each region needs its own name. */
  owner?: string;
}

export function FileChanges({ writer, state, owner }: Props) {
  const title = TEXT.titles[writer];
  return (
    <section class="file-changes" aria-label={owner ? `${owner} ${title}` : title}>
      <h3>{title}</h3>
      {state === null ? (
        <p class="muted" role="status">
          {TEXT.loading}
        </p>
      ) : 'message' in state ? (
        <p class="notice notice-error">
          <Isolated text={state.message} />
        </p>
      ) : (
        <ul class="file-list">
          {state.files.map((file) => (
            <FileRow key={`${file.kind}:${file.path}`} file={file} />
          ))}
        </ul>
      )}
    </section>
  );
}

/**
 * The folder and the file's name apart, so that a narrow row can cut the folder alone. The two
 * boxes would be read with a space between them: the path is read out whole instead.
 */
function FilePath({ displayPath, path }: { displayPath: string; path: string }) {
  const cut = displayPath.lastIndexOf('/');
  return (
    <bdi class="file-path" dir="auto" title={path}>
      <span class="visually-hidden">{displayPath}</span>
      {cut > 0 && (
        <span class="file-dir" aria-hidden="true">
          {displayPath.slice(0, cut)}
        </span>
      )}
      <span class="file-name" aria-hidden="true">
        {cut > 0 ? displayPath.slice(cut) : displayPath}
      </span>
    </bdi>
  );
}

function FileRow({ file }: { file: FileChange }) {
  const [open, setOpen] = useState(false);
  const state = stateOf(file);
  return (
    <li class="file-change">
      <button type="button" class="file-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        <svg class="file-chevron" width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M4 2l4 4-4 4" fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" />
        </svg>
        <FilePath displayPath={file.displayPath} path={file.path} />
        <span class={`file-state is-${state}`}>{TEXT.states[state]}</span>
        {file.changed && (
          <span class="file-counts" title={TEXT.counts(file.added, file.removed)}>
            <span class="diff-added" aria-hidden="true">{`+${file.added}`}</span>
            <span class="diff-removed" aria-hidden="true">{`\u2212${file.removed}`}</span>
            <span class="visually-hidden">{TEXT.counts(file.added, file.removed)}</span>
          </span>
        )}
      </button>
      {open && (
        <div class="file-body">
          {file.error !== null ? (
            <p>
              <Isolated text={file.error} />
            </p>
          ) : !file.changed || file.diff === null ? (
            <p>{TEXT.unchanged}</p>
          ) : (
            <DiffView diff={file.diff} label={TEXT.diffOf(file.displayPath)} />
          )}
        </div>
      )}
    </li>
  );
}
