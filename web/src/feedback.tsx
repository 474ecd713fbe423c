import { CloseIcon } from './icons';
import { Isolated } from './isolated';
import type { Wizard } from './wizard';
import './feedback.css';

/**
 * The notice about the client's state files (an interrupted import, or a record that cannot
 * be used), the last message and the restore confirmation, in that order.
 */
export function Feedback({ wizard }: { wizard: Wizard }) {
  const { clientStatus, feedback, notice, restored, edition } = wizard;
  const stateError = clientStatus?.stateError ?? null;
  if (!clientStatus?.pending && !stateError && !feedback && !notice && !restored) return null;
  return (
    <div class="feedback">
      {stateError ? (
        <p class="notice notice-error" role="alert">
          <Isolated text={stateError} />
        </p>
      ) : (
        clientStatus?.pending && (
          <p class="notice notice-error" role="alert">
            上次导入被中断，请先通过下方入口恢复配置。
          </p>
        )
      )}
      {feedback && (
        <div class="notice notice-error notice-closable" role="alert">
          <span>
            <Isolated text={feedback} />
          </span>
          <button type="button" class="icon-button" aria-label="关闭提示" onClick={() => wizard.setFeedback('')}>
            <CloseIcon />
          </button>
        </div>
      )}
      {notice && (
        <p class="notice notice-success" role="status">
          <Isolated text={notice} />
        </p>
      )}
      {restored && (
        <p class="notice notice-success" role="status">
          {`已恢复 ${edition.name} 导入前的配置。`}
        </p>
      )}
    </div>
  );
}
