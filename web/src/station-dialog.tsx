import { useState } from 'preact/hooks';
import { EXAMPLE_URL } from './build-settings';
import { Modal } from './modal';
import { ForgetKeyOffer, useKeptKeyOf } from './station-key';
import {
  checkStationDraft,
  MESSAGES,
  newStationId,
  type Station,
  type StationRecord,
  withoutStation,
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
  /** Forgets the key kept for a deleted station, when the user leaves that choice ticked. */
  onForgetKey: (baseUrl: string) => void;
}

export function StationDialog({ state, record, onApply, onClose, onForgetKey }: Props) {
  const { editing } = state;
  const [name, setName] = useState(editing?.name ?? '');
  const [address, setAddress] = useState(editing?.baseUrl ?? '');
  const [error, setError] = useState('');
  const keptKey = useKeptKeyOf(editing?.baseUrl ?? null);
  const [forgetKey, setForgetKey] = useState(true);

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
              type="button"
              class="danger-button"
              onClick={() => {
                onApply(withoutStation(record, editing.id));
                if (keptKey && forgetKey) onForgetKey(editing.baseUrl);
              }}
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
