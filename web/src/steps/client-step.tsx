import type { ComponentChildren } from 'preact';
import { inShell } from '../bridge';
import { EDITIONS, PRODUCTS } from '../clients';
import { stationLabel } from '../connections';
import { AsteriskIcon, CheckIcon, TerminalIcon } from '../icons';
import { Isolated } from '../isolated';
import { allStations, type Station } from '../stations';
import type { ClientStatus, Family } from '../types';
import type { Wizard } from '../wizard';
import './client-step.css';

export function FamilyIcon({ family, size }: { family: Family; size?: number }) {
  return family === 'codex' ? <TerminalIcon size={size} /> : <AsteriskIcon size={size} />;
}

export function ClientStep({ wizard }: { wizard: Wizard }) {
  const { family, client, clientStatus, busy, status } = wizard;
  const stations = allStations(wizard.record);
  const warnings = clientStatus?.compatibility.warnings ?? [];
  const blocked = clientStatus?.compatibility.blocked;
  return (
    <>
      <fieldset class="products" disabled={busy}>
        <legend class="visually-hidden">选择客户端</legend>
        {PRODUCTS.map((product) => (
          <label key={product.id} class={`product-card${product.id === family ? ' is-checked' : ''}`}>
            <input
              type="radio"
              name="product"
              checked={product.id === family}
              onChange={() => wizard.chooseEdition(product.firstEdition)}
            />
            <span class="product-icon">
              <FamilyIcon family={product.id} size={22} />
            </span>
            <span class="row-text">
              <strong>{product.name}</strong>
              <small>{product.maker}</small>
              <small class="muted">{product.hint}</small>
            </span>
          </label>
        ))}
      </fieldset>
      <fieldset class="editions" disabled={busy}>
        <legend>你使用哪个入口？</legend>
        {EDITIONS.filter((edition) => edition.family === family).map((edition) => (
          <label key={edition.client} class={`edition-row${edition.client === client ? ' is-checked' : ''}`}>
            <input
              type="radio"
              name="edition"
              checked={edition.client === client}
              onChange={() => wizard.chooseEdition(edition.client)}
            />
            <span class="row-text">
              <strong>{edition.label}</strong>
              <small class="muted">{edition.hint}</small>
              {status && <CurrentConnection status={status.clients.find((entry) => entry.client === edition.client)} stations={stations} />}
            </span>
            {edition.client === client && <CheckIcon size={16} />}
          </label>
        ))}
      </fieldset>
      <DetectionLine wizard={wizard} />
      {blocked && (
        <p class="notice notice-error" role="alert">
          <Isolated text={blocked} />
        </p>
      )}
      {warnings.length > 0 && (
        <details class="details">
          <summary>查看兼容性说明</summary>
          <ul>
            {warnings.map((warning) => (
              <li key={warning}>
                <Isolated text={warning} />
              </li>
            ))}
          </ul>
        </details>
      )}
      <p class="hint">仅配置本机入口；Claude 网页版、手机端和云端任务不读取本机配置。</p>
    </>
  );
}

interface CurrentProps {
  status: ClientStatus | undefined;
  stations: Station[];
}

/** Where the client's own files point now; muted when ferrolink did not write it. */
function CurrentConnection({ status, stations }: CurrentProps) {
  if (!status) return null;
  const connection = status.connection;
  if (!connection) return <small class="connection is-none">当前：未连接中转站</small>;
  return (
    <small class="connection">
      当前：
      <Isolated text={stationLabel(connection.baseUrl, stations)} />
      {connection.model && (
        <>
          {' · '}
          <Isolated text={connection.model} />
        </>
      )}
      {!connection.byFerrolink && <span class="connection-note">非 ferrolink 写入</span>}
    </small>
  );
}

function DetectionLine({ wizard }: { wizard: Wizard }) {
  const { clientStatus, edition, status } = wizard;
  const compatibility = clientStatus?.compatibility;
  const found = compatibility?.installed === true;
  let text: ComponentChildren;
  if (!inShell) text = '桌面应用会自动检测安装情况';
  else if (!status || !clientStatus) text = '正在检查客户端…';
  else if (found && compatibility?.version) {
    text = (
      <>
        {`已检测到 ${edition.name} `}
        <Isolated text={compatibility.version} />
      </>
    );
  } else if (found) text = `已检测到 ${edition.name}`;
  else text = '未在常用位置检测到，可先保存配置';
  return (
    <p class="detection" role="status">
      <span class={`dot${found ? ' is-found' : ''}`} aria-hidden="true" />
      <span>{text}</span>
    </p>
  );
}
