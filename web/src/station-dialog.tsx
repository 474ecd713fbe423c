import { useState } from 'preact/hooks';
import { EXAMPLE_URL } from './build-settings';
import { Modal } from './modal';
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
}

export function StationDialog({ state, record, onApply, onClose }: Props) {
  const { editing } = state;
  const [name, setName] = useState(editing?.name ?? '');
  const [address, setAddress] = useState(editing?.baseUrl ?? '');
  const [error, setError] = useState('');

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
            maxLength={32}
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
            maxLength={2048}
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
        <div class="dialog-actions">
          {editing && (
            <button type="button" class="danger-button" onClick={() => onApply(withoutStation(record, editing.id))}>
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
