import { displayAddress, BUILTIN_ID, type Station } from '../stations';
import { ArrowIcon, EyeIcon, GlobeIcon, LockIcon, Logo } from '../icons';
import type { Wizard } from '../wizard';
import { Isolated } from '../isolated';
import { FamilyIcon } from './client-step';
import { KeptKeyChoice, RememberKey } from './kept-key';
import './key-step.css';

export const KEY_FORM_ID = 'key-form';

export function KeyStep({ wizard, station }: { wizard: Wizard; station: Station }) {
  const { edition, family, key, keyVisible, busy, keyring, usingSavedKey } = wizard;
  return (
    <form
      id={KEY_FORM_ID}
      class="key-form"
      onSubmit={(event) => {
        event.preventDefault();
        void wizard.fetchModels();
      }}
    >
      <p class="route">
        <span class="route-end">
          {station.id === BUILTIN_ID ? <Logo alt="" size={18} /> : <GlobeIcon size={18} />}
          <Isolated text={station.name} />
        </span>
        <ArrowIcon />
        <span class="route-end">
          <FamilyIcon family={family} size={18} />
          <span>{edition.name}</span>
        </span>
      </p>
      {keyring.maskedKey !== null && <KeptKeyChoice wizard={wizard} station={station} maskedKey={keyring.maskedKey} />}
      <label class="field" for="api-key" hidden={usingSavedKey}>
        <span class="field-label">API Key</span>
      </label>
      <div class="key-input" hidden={usingSavedKey}>
        <input
          id="api-key"
          // One input for both states keeps the caret and the text when visibility changes.
          type={(keyVisible ? 'text' : 'password') as 'text'}
          value={key}
          placeholder="粘贴你的 API 密钥"
          autocomplete="off"
          autocapitalize="off"
          autocorrect="off"
          spellcheck={false}
          disabled={busy}
          onInput={(event) => wizard.editKey(event.currentTarget.value)}
        />
        <button
          type="button"
          class="icon-button"
          aria-label={keyVisible ? '隐藏密钥' : '显示密钥'}
          title={keyVisible ? '隐藏密钥' : '显示密钥'}
          onClick={() => wizard.setKeyVisible(!keyVisible)}
        >
          <EyeIcon open={!keyVisible} />
        </button>
      </div>
      {!usingSavedKey && <RememberKey wizard={wizard} />}
      <p class="hint key-destination">
        <LockIcon />
        <span>
          密钥仅发送至{' '}
          <strong>
            <Isolated text={displayAddress(station.baseUrl)} />
          </strong>
        </span>
      </p>
      <div class="note">
        <strong>下一步</strong>
        <p>
          读取当前密钥的模型列表，
          <br />
          由你决定导入哪些模型。
        </p>
      </div>
    </form>
  );
}
