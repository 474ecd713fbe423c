// The live preview: asked 150 ms after the last change, shown only while it matches what is on screen.
import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, messageOf } from './bridge';
import type { SelectionInput, SetupPreview } from './types';

const PREVIEW_DELAY_MS = 150;
const PREVIEW_FAILED = '无法检查导入设置，请重新获取模型。';

interface Kept {
  key: string;
  answer: SetupPreview | null;
  message: string;
}

/**
 * `key` identifies the selection on screen; `input` is what to ask for, or null when no preview
 * is wanted. An answer whose key is no longer current is dropped on arrival.
 */
export function usePreview(key: string, input: SelectionInput | null) {
  const [kept, setKept] = useState<Kept | null>(null);
  const currentKey = useRef(key);
  currentKey.current = key;
  const wanted = input !== null;

  useEffect(() => {
    if (!input) return;
    const timer = setTimeout(() => {
      const keep = (answer: SetupPreview | null, message: string) => {
        if (currentKey.current === key) setKept({ key, answer, message });
      };
      invoke<SetupPreview>('preview_config', { input }).then(
        (answer) => keep(answer, ''),
        (failure) => keep(null, messageOf(failure, PREVIEW_FAILED)),
      );
    }, PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [key, wanted]);

  const current = kept !== null && kept.key === key ? kept : null;
  return {
    answer: current?.answer ?? null,
    message: current?.message ?? '',
    reset: () => setKept(null),
  };
}
