// The live answers about a selection: asked 150 ms after the last change, shown only while they
// match what is on screen.
import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, messageOf } from './bridge';
import type { FileChanges, SelectionInput, SetupPreview } from './types';

const PREVIEW_DELAY_MS = 150;
const PREVIEW_FAILED = '无法检查导入设置，请重新获取模型。';
const CHANGES_FAILED = '无法比较将写入的文件。';

interface Kept<T> {
  key: string;
  answer: T | null;
  message: string;
}

/**
 * `key` identifies the selection on screen; `input` is what to ask for, or null when no answer
 * is wanted (yet). The command is asked 150 ms after the key last changed, or as soon as an answer
 * is wanted after that. An answer whose key is no longer current is dropped on arrival.
 */
function useLiveAnswer<T>(command: string, key: string, input: SelectionInput | null, failed: string) {
  const [kept, setKept] = useState<Kept<T> | null>(null);
  const currentKey = useRef(key);
  currentKey.current = key;
  const changed = useRef({ key, at: performance.now() });
  if (changed.current.key !== key) changed.current = { key, at: performance.now() };
  const wanted = input !== null;

  useEffect(() => {
    if (!input) return;
    const waited = performance.now() - changed.current.at;
    const timer = setTimeout(() => {
      const keep = (answer: T | null, message: string) => {
        if (currentKey.current === key) setKept({ key, answer, message });
      };
      invoke<T>(command, { input }).then(
        (answer) => keep(answer, ''),
        (failure) => keep(null, messageOf(failure, failed)),
      );
    }, Math.max(0, PREVIEW_DELAY_MS - waited));
    return () => clearTimeout(timer);
  }, [key, wanted]);

  const current = kept !== null && kept.key === key ? kept : null;
  return {
    answer: current?.answer ?? null,
    message: current?.message ?? '',
    reset: () => setKept(null),
  };
}

export function usePreview(key: string, input: SelectionInput | null) {
  return useLiveAnswer<SetupPreview>('preview_config', key, input, PREVIEW_FAILED);
}

/** The diff of every file the import would write. */
export function useFileChanges(key: string, input: SelectionInput | null) {
  return useLiveAnswer<FileChanges>('preview_changes', key, input, CHANGES_FAILED);
}
