import type { Ref } from 'preact';
import { switchCandidates } from './connections';
import { CheckIcon, KeyIcon } from './icons';
import { Isolated, IsolatedItems } from './isolated';
import { SwitchOffer } from './switch-offer';
import type { Station } from './stations';
import type { ImportResult } from './types';
import type { Wizard } from './wizard';
import './result-view.css';

interface Props {
  result: ImportResult;
  station: Station;
  wizard: Wizard;
  titleRef: Ref<HTMLHeadingElement>;
  onSwitch: () => void;
}

export function ResultView({ result, station, wizard, titleRef, onSwitch }: Props) {
  return (
    <div class="result">
      <div class="card-head">
        <span class="result-mark">
          <CheckIcon size={22} />
        </span>
        <h2 id="card-title" ref={titleRef} tabIndex={-1}>
          配置已写入，等待客户端重启
        </h2>
        <p class="muted">{`${wizard.edition.name} · 已保存中转站和所选模型`}</p>
      </div>
      <dl class="result-summary">
        <div>
          <dt>中转站</dt>
          <dd>
            <Isolated text={station.name} />
          </dd>
        </div>
        <div>
          <dt>默认模型</dt>
          <dd>
            <Isolated text={result.model} />
          </dd>
        </div>
        <div>
          <dt>已导入模型</dt>
          <dd>{`${result.selectedModels.length} 个`}</dd>
        </div>
      </dl>
      <p class="hint key-destination">
        <KeyIcon />
        <span>
          {wizard.keyStored
            ? '密钥已保存在系统钥匙串，下次连接此中转站可直接使用。'
            : '密钥未保存到系统钥匙串，只写入了客户端配置。'}
        </span>
      </p>
      <ul class="chips" aria-label="已导入模型">
        {result.selectedModels.map((id) => (
          <li key={id}>
            <Isolated text={id} />
          </li>
        ))}
      </ul>
      <section class="next-steps" aria-labelledby="next-steps-title">
        <h3 id="next-steps-title">接下来</h3>
        <ol>
          <IsolatedItems texts={result.nextSteps} />
        </ol>
        <p class="hint">已验证配置写入；尚未验证客户端实际发出请求。</p>
      </section>
      <SwitchOffer
        candidates={switchCandidates(wizard.status, station.baseUrl)}
        also
        stationName={station.name}
        disabled={wizard.busy}
        onSwitch={onSwitch}
      />
      {result.warnings.length > 0 && (
        <details class="details">
          <summary>兼容性提示</summary>
          <ul>
            <IsolatedItems texts={result.warnings} />
          </ul>
        </details>
      )}
    </div>
  );
}
