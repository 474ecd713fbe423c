import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { EXAMPLE_URL } from './build-settings';
import { Confirmation } from './confirmation';
import { Isolated } from './isolated';
import { Modal } from './modal';
import { ForgetKeyOffer, useKeptKeyOf } from './station-key';
import {
  checkStationDraft,
  displayAddress,
  MESSAGES,
  newStationId,
  type Station,
  type StationRecord,
  withStation,
} from './stations';

/** `editing` is the station being edited, or null for a new one. */
export interface StationDialogState {
  editing: Station | null;
}

interface Props {
  state: StationDialogState;
  record: StationRecord;
  onApply: (record: StationRecord) => void;
  onClose: () => void;
  /** Deletes the station once confirmed, and its kept key with it when that stays ticked. */
  onDelete: (station: Station, withKey: boolean) => void;
}

export function StationDialog({ state, record, onApply, onClose, onDelete }: Props) {
  const { editing } = state;
  const [name, setName] = useState(editing?.name ?? '');
  const [address, setAddress] = useState(editing?.baseUrl ?? '');
  const [error, setError] = useState('');
  const keptKey = useKeptKeyOf(editing?.baseUrl ?? null);
  const [forgetKey, setForgetKey] = useState(true);
  const [confirming, setConfirming] = useState(false);
  const withKey = keptKey !== null && forgetKey;
  const deleteRef = useRef<HTMLButtonElement>(null);
  const wasConfirming = useRef(false);
  // Back from the question, the focus returns to the button that asked it.
  useLayoutEffect(() => {
    if (wasConfirming.current && !confirming) deleteRef.current?.focus();
    wasConfirming.current = confirming;
  }, [confirming]);

  function submit(event: Event) {
    event.preventDefault();
    try {
      const checked = checkStationDraft({ name, address }, record, editing?.id ?? null, () => newStationId());
      if (checked.ok) onApply(withStation(record, checked.value));
      else setError(checked.message);
    } catch {
      setError(MESSAGES.unsaved);
    }
  }

  if (editing && confirming) {
    return (
      <Modal title="删除中转站" closeLabel="关闭站点设置" onClose={onClose}>
        <Confirmation confirmLabel="删除" onConfirm={() => onDelete(editing, withKey)} onCancel={() => setConfirming(false)}>
          <p>
            {'将从列表中删除 '}
            <strong>
              <Isolated text={editing.name} />
            </strong>
            {'（'}
            <Isolated text={displayAddress(editing.baseUrl)} />
            {'）'}
            {withKey && (
              <>
                {'，并从系统钥匙串忘记它的密钥（'}
                <code class="masked-key">{keptKey}</code>
                {'）'}
              </>
            )}
            。
          </p>
        </Confirmation>
      </Modal>
    );
  }

  return (
    <Modal title={editing ? '编辑中转站' : '添加中转站'} closeLabel="关闭站点设置" onClose={onClose}>
      <form class="dialog-form" onSubmit={submit} noValidate>
        <p class="muted">保存名称与 API 地址，方便下次选择。</p>
        <label class="field">
          <span class="field-label">站点名称</span>
          <input
            type="text"
            value={name}
            placeholder="例如：我的中转站"
            data-autofocus
            onInput={(event) => {
              setName(event.currentTarget.value);
              setError('');
            }}
          />
        </label>
        <label class="field">
          <span class="field-label">API 地址</span>
          <input
            type="url"
            value={address}
            placeholder={EXAMPLE_URL}
            spellcheck={false}
            autocapitalize="off"
            autocomplete="off"
            onInput={(event) => {
              setAddress(event.currentTarget.value);
              setError('');
            }}
          />
        </label>
        <p class="hint">填写服务商提供的 API 基础地址，可包含 /v1。</p>
        {error && (
          <p class="notice notice-error" role="alert">
            {error}
          </p>
        )}
        {editing && <p class="hint">删除仅移除列表记录，已导入的客户端配置不受影响。</p>}
        {editing && keptKey && <ForgetKeyOffer maskedKey={keptKey} checked={forgetKey} onChange={setForgetKey} />}
        <div class="dialog-actions">
          {editing && (
            <button
              ref={deleteRef}
              type="button"
              class="danger-button"
              onClick={() => setConfirming(true)}
            >
              删除
            </button>
          )}
          <span class="spacer" />
          <button type="button" class="secondary-button" onClick={onClose}>
            取消
          </button>
          <button type="submit" class="primary-button">
            {editing ? '保存修改' : '保存并选择'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
