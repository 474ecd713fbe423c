import { EditIcon, GlobeIcon, Logo, PlusIcon } from '../icons';
import { Isolated } from '../isolated';
import type { StationDialogState } from '../station-dialog';
import { allStations, displayAddress, type Station } from '../stations';
import type { Wizard } from '../wizard';

interface Props {
  wizard: Wizard;
  onStationDialog: (state: StationDialogState) => void;
}

export function StationsStep({ wizard, onStationDialog }: Props) {
  const { record, busy } = wizard;
  return (
    <>
      <fieldset class="station-list" disabled={busy}>
        <legend class="visually-hidden">选择中转站（单选）</legend>
        {allStations(record).map((station) => (
          <StationRow
            key={station.id}
            station={station}
            checked={station.id === wizard.station.id}
            onChoose={() => {
              if (station.id !== record.selected) wizard.applyRecord({ ...record, selected: station.id });
            }}
            onEdit={() => onStationDialog({ editing: station })}
          />
        ))}
      </fieldset>
      <button type="button" class="add-station" disabled={busy} onClick={() => onStationDialog({ editing: null })}>
        <span class="emblem">
          <PlusIcon />
        </span>
        <span class="row-text">
          <strong>添加其他中转站</strong>
          <small>填写名称和 API 地址</small>
        </span>
      </button>
    </>
  );
}

interface RowProps {
  station: Station;
  checked: boolean;
  onChoose: () => void;
  onEdit: () => void;
}

function StationRow({ station, checked, onChoose, onEdit }: RowProps) {
  const builtin = station.id === 'ferrolink';
  return (
    <div class={`station-row${checked ? ' is-checked' : ''}`}>
      <label class="station-choice">
        <input type="radio" name="station" checked={checked} onChange={onChoose} />
        <span class="emblem">{builtin ? <Logo alt="" size={22} /> : <GlobeIcon />}</span>
        <span class="row-text">
          <strong class="station-name">
            <Isolated text={station.name} clip />
            {builtin && <span class="badge">默认</span>}
          </strong>
          <small class="address">
            <Isolated text={displayAddress(station.baseUrl)} clip />
          </small>
        </span>
      </label>
      {!builtin && (
        <button type="button" class="icon-button" aria-label={`编辑 ${station.name}`} onClick={onEdit}>
          <EditIcon />
        </button>
      )}
    </div>
  );
}
