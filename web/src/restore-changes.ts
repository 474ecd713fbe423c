// What a restore would write, asked for the restore point on screen with the overwrite choice as
// it stands; an answer for a point or choice no longer on screen is dropped.
import { useEffect, useRef, useState } from 'preact/hooks';
import { inShell, invoke, messageOf } from './bridge';
import type { FileChangesState } from './file-changes';
import type { FileChanges, RestoreClient, RestorePoint } from './types';

const CHANGES_FAILED = '无法比较将恢复的文件。';

export function useRestoreChanges(client: RestoreClient, entry: RestorePoint | null, overwrite: boolean) {
  const reviewId = entry?.available ? entry.reviewId : null;
  const key = JSON.stringify([client, reviewId, overwrite]);
  const [kept, setKept] = useState<{ key: string; state: FileChangesState }>({ key: '', state: null });
  const currentKey = useRef(key);
  currentKey.current = key;

  useEffect(() => {
    if (!inShell || reviewId === null) return;
    const keep = (state: FileChangesState) => {
      if (currentKey.current === key) setKept({ key, state });
    };
    invoke<FileChanges>('preview_restore', { client, reviewId, overwriteModified: overwrite }).then(
      (answer) => keep({ files: answer.files }),
      (failure) => keep({ message: messageOf(failure, CHANGES_FAILED) }),
    );
  }, [key]);

  return kept.key === key ? kept.state : null;
}
