// Lists the restore points and puts a client's pre-import files back.
import { useEffect, useState } from 'preact/hooks';
import { inShell, invoke, messageOf } from './bridge';
import { RESTORE_FAMILIES, restoreClientOf } from './clients';
import { FileChanges } from './file-changes';
import { BusyLabel, CheckIcon } from './icons';
import { Isolated } from './isolated';
import { Modal } from './modal';
import { useRestoreChanges } from './restore-changes';
import type { Client, RestoreClient, RestorePoint, RestoreResult } from './types';
import './restore-dialog.css';

const TEXT = {
  loadFailed: '暂时无法检查配置，请重试。',
  restoreFailed: '恢复未完成，请重新检查后重试。',
  refreshFailed: '配置已恢复，请重新打开连接器刷新状态。',
} as const;

interface Props {
  client: Client;
  onRestored: (client: RestoreClient) => Promise<void>;
  onClose: () => void;
}

const pad = (value: number) => String(value).padStart(2, '0');

/** A backup's time as the user's clock shows it, to the minute. */
function localTime(seconds: number): string {
  const at = new Date(seconds * 1000);
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}:${pad(at.getMinutes())}`;
}

const offersRestore = (point: RestorePoint) => point.available || point.error !== null;

/** The family to show: the wanted one if it has something to say, else the first that does. */
function chooseFamily(points: readonly RestorePoint[], wanted: RestoreClient): RestoreClient {
  if (points.some((point) => point.client === wanted && offersRestore(point))) return wanted;
  return (points.find((point) => point.available) ?? points.find((point) => point.error !== null))?.client ?? wanted;
}

export function RestoreDialog({ client, onRestored, onClose }: Props) {
  const [points, setPoints] = useState<RestorePoint[]>([]);
  const [chosen, setChosen] = useState<RestoreClient>(restoreClientOf(client));
  const [loading, setLoading] = useState(true);
  const [restoring, setRestoring] = useState(false);
  const [error, setError] = useState('');
  const [overwrite, setOverwrite] = useState(false);
  const [finished, setFinished] = useState<RestoreResult | null>(null);

  async function load() {
    setLoading(true);
    setError('');
    setOverwrite(false);
    try {
      const list = inShell ? await invoke<RestorePoint[]>('restore_points') : [];
      setPoints(list);
      setChosen((wanted) => chooseFamily(list, wanted));
    } catch (failure) {
      setPoints([]);
      setError(messageOf(failure, TEXT.loadFailed));
    } finally {
      setLoading(false);
    }
  }

  useEffect(() => void load(), []);

  const offered = RESTORE_FAMILIES.filter((family) =>
    points.some((point) => point.client === family.client && offersRestore(point)),
  );
  const entry = points.find((point) => point.client === chosen) ?? null;
  const shownError = error || entry?.error || '';
  const modified = entry?.files.some((file) => file.modifiedSinceImport) === true;
  const canRestore = !restoring && !loading && entry?.available === true && !shownError && (!modified || overwrite);
  // Once the files are back the dialog closes as its 完成 button does, even while the page is
  // still refreshing the status behind it.
  const close = restoring && !finished ? null : onClose;
  const changes = useRestoreChanges(chosen, loading ? null : entry, overwrite);

  async function restore() {
    if (!canRestore || !entry?.reviewId) return;
    setRestoring(true);
    setError('');
    try {
      const result = await invoke<RestoreResult>('restore_config', {
        client: chosen,
        reviewId: entry.reviewId,
        overwriteModified: overwrite,
      });
      setFinished(result);
      await onRestored(result.client).catch(() => setError(TEXT.refreshFailed));
    } catch (failure) {
      setError(messageOf(failure, TEXT.restoreFailed));
    } finally {
      setRestoring(false);
    }
  }

  function continueRestoring() {
    setFinished(null);
    void load();
  }

  const nothing = !finished && offered.length === 0 && !shownError;
  return (
    <Modal title="恢复原配置" closeLabel="关闭恢复窗口" onClose={close} className="dialog-wide">
      <div class="restore dialog-scroll">
        {finished ? (
          <Finished result={finished} />
        ) : loading ? (
          <p role="status">正在检查配置…</p>
        ) : offered.length > 0 ? (
          <>
            <p class="muted">撤回连接器的修改，回到导入前。</p>
            <label class="field">
              <span class="field-label">选择客户端</span>
              <select
                value={chosen}
                disabled={restoring}
                onChange={(event) => {
                  setChosen(event.currentTarget.value as RestoreClient);
                  setOverwrite(false);
                  setError('');
                }}
              >
                {offered.map((family) => (
                  <option key={family.client} value={family.client}>
                    {family.name}
                  </option>
                ))}
              </select>
            </label>
            {entry?.available && (
              <>
                {entry.createdAt !== null && <BackupTime point={entry} createdAt={entry.createdAt} />}
                {entry.pending && <p class="notice notice-warning">上次导入未完成，将先撤回那次修改。</p>}
                {modified && (
                  <label class="check-field">
                    <input
                      type="checkbox"
                      checked={overwrite}
                      disabled={restoring}
                      onChange={(event) => setOverwrite(event.currentTarget.checked)}
                    />
                    <span>同时撤销导入后的配置改动</span>
                  </label>
                )}
                <p class="hint">请先退出对应客户端，恢复后重新打开。</p>
                <FileChanges writer="restore" state={changes} />
              </>
            )}
          </>
        ) : (
          nothing && <p>{inShell ? '暂无可恢复的配置。' : '请在桌面应用中使用恢复功能。'}</p>
        )}
        {shownError && (
          <div class="notice notice-error" role="alert">
            <span>
              <Isolated text={shownError} />
            </span>
            {!finished && (
              <button type="button" class="secondary-button" disabled={loading || restoring} onClick={() => void load()}>
                重新检查
              </button>
            )}
          </div>
        )}
      </div>
      <div class="dialog-actions">
        <span class="spacer" />
        {finished ? (
          <>
            {finished.wasPending && (
              <button type="button" class="secondary-button" onClick={continueRestoring}>
                继续恢复
              </button>
            )}
            <button type="button" class="primary-button" onClick={onClose}>
              完成
            </button>
          </>
        ) : nothing ? (
          <button type="button" class="primary-button" onClick={onClose}>
            知道了
          </button>
        ) : (
          <>
            <button type="button" class="secondary-button" disabled={restoring} onClick={onClose}>
              取消
            </button>
            <button type="button" class="primary-button" disabled={!canRestore} onClick={() => void restore()}>
              {restoring ? <BusyLabel text="正在恢复…" /> : '恢复'}
            </button>
          </>
        )}
      </div>
    </Modal>
  );
}

/** A time of the backup, kept on one line. */
function BackupMoment({ seconds }: { seconds: number }) {
  return (
    <time class="nowrap" dateTime={new Date(seconds * 1000).toISOString()}>
      {localTime(seconds)}
    </time>
  );
}

/** When the backup was taken, and that the restore undoes every import since, not only the last. */
function BackupTime({ point, createdAt }: { point: RestorePoint; createdAt: number }) {
  const later = point.lastImportAt !== null && point.lastImportAt > createdAt ? point.lastImportAt : null;
  return (
    <div class="backup-time">
      <p>
        备份时间：
        <strong>
          <BackupMoment seconds={createdAt} />
        </strong>
      </p>
      <p class="muted">
        {'恢复后，文件回到 '}
        <BackupMoment seconds={createdAt} />
        {' 首次导入之前的样子；此后的导入'}
        {later !== null && (
          <>
            {'（最近一次在 '}
            <BackupMoment seconds={later} />）
          </>
        )}
        都会一并撤销。
      </p>
    </div>
  );
}

function Finished({ result }: { result: RestoreResult }) {
  const name = RESTORE_FAMILIES.find((family) => family.client === result.client)?.name ?? result.client;
  return (
    <div class="finished" role="status">
      <span class="result-mark">
        <CheckIcon size={22} />
      </span>
      <strong>{result.wasPending ? '已撤回未完成的导入' : '已恢复'}</strong>
      <p class="muted">{result.wasPending ? '还可以继续恢复到最初导入前。' : `重新打开 ${name} 即可生效。`}</p>
      {result.safetyBackupPath !== '' && (
        <p class="safety-copy">
          恢复前的文件已另存到
          <code>
            <Isolated text={result.safetyBackupPath} />
          </code>
        </p>
      )}
    </div>
  );
}
