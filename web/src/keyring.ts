// What the page knows of the system keyring: whether keys can be kept there, and for the
// selected station whether one is kept, as its masked form. A kept key itself never reaches
// the page: a discovery asks the system to use it.
import { useEffect, useState } from 'preact/hooks';
import { inShell, invoke, messageOf } from './bridge';
import type { KeyringStatus, SavedKey } from './types';

export const KEYRING_TEXT = {
  outsideShell: '在桌面应用中可将密钥保存到系统钥匙串。',
  statusFailed: '无法检查系统钥匙串。',
  forgetFailed: '无法从系统钥匙串删除密钥，请稍后重试。',
} as const;

const OUTSIDE_SHELL: KeyringStatus = { available: false, reason: KEYRING_TEXT.outsideShell };

interface Known {
  baseUrl: string;
  generation: number;
  answer: SavedKey;
}

/**
 * The keyring's status, asked once per page, and the kept key of `baseUrl`, asked while `active`
 * and remembered for that station until `refresh`, so that going back to the key step never
 * shows the key field for a moment before the kept key.
 */
export function useKeyring(baseUrl: string, active: boolean) {
  const [status, setStatus] = useState<KeyringStatus | null>(inShell ? null : OUTSIDE_SHELL);
  const [known, setKnown] = useState<Known | null>(null);
  const [generation, setGeneration] = useState(0);
  const current = known !== null && known.baseUrl === baseUrl && known.generation === generation;

  useEffect(() => {
    if (!inShell || !active || status !== null) return;
    invoke<KeyringStatus>('keyring_status')
      .then(setStatus)
      .catch((failure) => setStatus({ available: false, reason: messageOf(failure, KEYRING_TEXT.statusFailed) }));
  }, [active, status]);

  useEffect(() => {
    if (!active || !status?.available || current) return;
    let wanted = true;
    // A keyring that cannot say counts as holding nothing: the key field is there as always.
    invoke<SavedKey>('saved_key', { baseUrl })
      .then((answer) => wanted && setKnown({ baseUrl, generation, answer }))
      .catch(() => wanted && setKnown({ baseUrl, generation, answer: { baseUrl, saved: false, maskedKey: null } }));
    return () => {
      wanted = false;
    };
  }, [baseUrl, active, status, generation, current]);

  return {
    status,
    /** The masked kept key of the station, or null when none is kept (or not known yet). */
    maskedKey: known?.baseUrl === baseUrl && known.answer.saved ? known.answer.maskedKey : null,
    /** Asks again, after a discovery kept a key or one was forgotten. */
    refresh: () => setGeneration((old) => old + 1),
  };
}

/** Forgets the key kept for `baseUrl`; rejects with the message to show. */
export async function forgetKey(baseUrl: string): Promise<void> {
  try {
    await invoke('forget_key', { baseUrl });
  } catch (failure) {
    throw messageOf(failure, KEYRING_TEXT.forgetFailed);
  }
}

/** Whether a key is kept for `baseUrl`: the masked key, or null (also when the keyring cannot say). */
export async function maskedKeyOf(baseUrl: string): Promise<string | null> {
  if (!inShell) return null;
  try {
    const status = await invoke<KeyringStatus>('keyring_status');
    if (!status.available) return null;
    const answer = await invoke<SavedKey>('saved_key', { baseUrl });
    return answer.saved ? answer.maskedKey : null;
  } catch {
    return null;
  }
}
