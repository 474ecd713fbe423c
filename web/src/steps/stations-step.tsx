import { switchCandidates, usersOf } from '../connections';
import { SwitchOffer } from '../switch-offer';
import { EditIcon, GlobeIcon, Logo, PlusIcon } from '../icons';
import { Isolated } from '../isolated';
import type { StationDialogState } from '../station-dialog';
import { allStations, displayAddress, type Station } from '../stations';
import type { Wizard } from '../wizard';
import './stations-step.css';

interface Props {
  wizard: Wizard;
  onStationDialog: (state: StationDialogState) => void;
  onSwitch: (station: Station) => void;
}

export function StationsStep({ wizard, onStationDialog, onSwitch }: Props) {
  const { record, busy, status } = wizard;
  return (
    <>
      <fieldset class="station-list" disabled={busy}>
        <legend class="visually-hidden">选择中转站（单选）</legend>
        {wizard.station === null && <p class="hint">还没有中转站，请先添加一个。</p>}
        {allStations(record).map((station) => (
          <StationRow
            key={station.id}
            station={station}
            checked={station.id === wizard.station?.id}
            users={usersOf(status, station.baseUrl)}
            onChoose={() => {
              if (station.id !== record.selected) wizard.applyRecord({ ...record, selected: station.id });
            }}
            onEdit={() => onStationDialog({ editing: station })}
          />
        ))}
      </fieldset>
      {wizard.station && (
        <SwitchOffer
          candidates={switchCandidates(status, wizard.station.baseUrl)}
          also={false}
          stationName={wizard.station.name}
          disabled={busy}
          onSwitch={() => wizard.station && onSwitch(wizard.station)}
        />
      )}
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
  /** The clients whose files point at this station now. */
  users: string[];
  onChoose: () => void;
  onEdit: () => void;
}

function StationRow({ station, checked, users, onChoose, onEdit }: RowProps) {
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
          {users.length > 0 && (
            <span class="station-users">
              <span class="users-label">使用中：</span>
              {users.map((name) => (
                <span key={name} class="user-chip">
                  {name}
                </span>
              ))}
            </span>
          )}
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
