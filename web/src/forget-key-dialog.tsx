import { Confirmation } from './confirmation';
import { Isolated } from './isolated';
import { Modal } from './modal';
import type { Station } from './stations';

interface Props {
  station: Station;
  maskedKey: string;
  onConfirm: () => void;
  onClose: () => void;
}

/** Asks before the kept key of a station leaves the keyring. */
export function ForgetKeyDialog({ station, maskedKey, onConfirm, onClose }: Props) {
  return (
    <Modal title="忘记已保存的密钥" closeLabel="关闭对话框" onClose={onClose}>
      <Confirmation confirmLabel="忘记密钥" onConfirm={onConfirm} onCancel={onClose}>
        <p>
          {'将从系统钥匙串删除 '}
          <strong>
            <Isolated text={station.name} />
          </strong>
          {' 的密钥（'}
          <code class="masked-key">{maskedKey}</code>
          {'）。下次获取模型时需要重新粘贴密钥。'}
        </p>
      </Confirmation>
    </Modal>
  );
}
