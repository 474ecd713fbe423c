import { APP_VERSION } from './build-settings';
import { Modal } from './modal';
import './about-dialog.css';

// What ships inside the application, with the licence each is used under.
const COMPONENTS: readonly (readonly [string, string])[] = [
  ['libcurl', 'curl 许可证'],
  ['nlohmann/json', 'MIT'],
  ['OpenSSL libcrypto', 'Apache-2.0'],
  ['libidn2', 'LGPL-3.0+ / GPL-2.0+'],
  ['zlib', 'zlib 许可证'],
  ['GTK 3', 'LGPL-2.1+'],
  ['WebKitGTK', 'LGPL-2.1 / BSD'],
  ['libsecret', 'LGPL-2.1+'],
  ['Preact', 'MIT'],
];

export function AboutDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal title="ferrolink" closeLabel="关闭对话框" onClose={onClose} className="about">
      <p class="muted">{`v${APP_VERSION} · 本地 API 配置器`}</p>
      <p>
        本应用使用以下开源组件：
        {COMPONENTS.map(([name, licence], index) => (
          <span key={name}>
            {index > 0 && '、'}
            <span class="nowrap">{`${name}（${licence}）`}</span>
          </span>
        ))}
        。完整许可证文本随应用一同安装，位于安装目录的 share/doc/ferrolink/licenses。
      </p>
      <p>仅保存站点名称和地址。密钥仅用于所选站点的请求及客户端配置，不写入浏览器存储。</p>
      <div class="dialog-actions">
        <span class="spacer" />
        <button type="button" class="primary-button" onClick={onClose}>
          知道了
        </button>
      </div>
    </Modal>
  );
}
