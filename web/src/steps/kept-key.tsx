// The key step's use of the system keyring: the kept key of the station (masked, used by
// default, with a way to type another or forget it) and the choice to keep a typed key.
import { KeyIcon } from '../icons';
import type { Station } from '../stations';
import type { Wizard } from '../wizard';
import './kept-key.css';

const TEXT = {
  legend: 'API Key',
  useKept: '使用已保存的密钥',
  keptIn: '保存在系统钥匙串中',
  typeOther: '输入其他密钥',
  typeOtherHint: '本次使用新粘贴的密钥',
  forget: '忘记已保存的密钥',
  remember: '在系统钥匙串中记住此站点的密钥',
} as const;

/** The two ways to give the key when one is kept for the station; the key field follows. */
export function KeptKeyChoice({ wizard, station, maskedKey }: { wizard: Wizard; station: Station; maskedKey: string }) {
  const { usingSavedKey, busy } = wizard;
  return (
    <>
      <fieldset class="editions" disabled={busy}>
        <legend class="field-label">{TEXT.legend}</legend>
        <label class={`edition-row key-choice${usingSavedKey ? ' is-checked' : ''}`}>
          <input type="radio" name="key-source" checked={usingSavedKey} onChange={() => wizard.setKeyMode('saved')} />
          <KeyIcon />
          <span class="row-text">
            <strong>{TEXT.useKept}</strong>
            <small class="muted">
              {`${TEXT.keptIn} · `}
              <code class="masked-key">{maskedKey}</code>
            </small>
          </span>
        </label>
        <label class={`edition-row key-choice${usingSavedKey ? '' : ' is-checked'}`}>
          <input type="radio" name="key-source" checked={!usingSavedKey} onChange={() => wizard.setKeyMode('typed')} />
          <span class="row-text">
            <strong>{TEXT.typeOther}</strong>
            <small class="muted">{TEXT.typeOtherHint}</small>
          </span>
        </label>
      </fieldset>
      <button
        type="button"
        class="link-button danger-link forget-key"
        disabled={busy}
        onClick={() => wizard.askForget({ station, maskedKey })}
      >
        {TEXT.forget}
      </button>
    </>
  );
}

/** The choice to keep a typed key, off by default; when the keyring cannot keep one, why not. */
export function RememberKey({ wizard }: { wizard: Wizard }) {
  const { keyring, rememberKey, busy } = wizard;
  const reason = keyring.status && !keyring.status.available ? keyring.status.reason : null;
  return (
    <div class="remember-key">
      <label class="check-field">
        <input
          type="checkbox"
          checked={rememberKey && keyring.status?.available === true}
          disabled={busy || keyring.status?.available !== true}
          aria-describedby={reason ? 'remember-key-reason' : undefined}
          onChange={(event) => wizard.setRememberKey(event.currentTarget.checked)}
        />
        <span>{TEXT.remember}</span>
      </label>
      {reason && (
        <p id="remember-key-reason" class="hint">
          {reason}
        </p>
      )}
    </div>
  );
}
