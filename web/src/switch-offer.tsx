// The offer to switch the clients ferrolink connected to other stations to this one.
import { type FileGroup, listNames } from './connections';
import { Isolated } from './isolated';
import './switch-offer.css';

interface Props {
  candidates: readonly FileGroup[];
  /** Right after an import to this station the offer says "also". */
  also: boolean;
  stationName: string;
  disabled: boolean;
  onSwitch: () => void;
}

export function SwitchOffer({ candidates, also, stationName, disabled, onSwitch }: Props) {
  if (candidates.length === 0) return null;
  const names = listNames(candidates.map(({ name }) => name));
  return (
    <div class="switch-offer">
      <button type="button" class="secondary-button" disabled={disabled} onClick={onSwitch}>
        {/* One box, so the button lays the sentence out as one text. */}
        <span>
          {also ? (
            `同时将 ${names} 切换到此中转站`
          ) : (
            <>
              {`将 ${names} 切换到 `}
              <Isolated text={stationName} />
            </>
          )}
        </span>
      </button>
      <p class="hint">它们正在使用其他中转站；先看每个客户端的改动再确认，各自备份、可分别恢复。</p>
    </div>
  );
}
