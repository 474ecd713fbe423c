// Switches the other clients to one station in one action: the models each one would get, every
// file each import would write, one confirmation, then one import per client, each with its own
// backup and result.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke, messageOf } from './bridge';
import { type ChoicesRecord, rememberedChoices } from './choices';
import { familyOf } from './clients';
import { type FileGroup, stationLabel } from './connections';
import { FileChanges, type FileChangesState } from './file-changes';
import { ArrowIcon, BusyLabel, CheckIcon } from './icons';
import { Isolated, IsolatedItems } from './isolated';
import { maskedKeyOf } from './keyring';
import { Modal } from './modal';
import type { Station } from './stations';
import { discoveryClients, planInput, planSwitch, type SwitchPlan } from './switch-plan';
import type { DiscoveryResponse, Family, FileChanges as FileChangesAnswer, ImportResult, SetupPreview } from './types';
import { type KeySource, pageStorage } from './wizard';
import './switch-dialog.css';

const TEXT = {
  title: '一键切换中转站',
  close: '关闭切换窗口',
  needKey: '读取模型需要此中转站的 API 密钥：',
  fetch: '获取模型并比较',
  loading: '正在获取模型并比较文件…',
  discoverFailed: '获取失败，请稍后重试。',
  previewFailed: '无法检查导入设置，请重新获取模型。',
  changesFailed: '无法比较将写入的文件。',
  importFailed: '导入失败，请稍后重试。',
  refreshFailed: '已切换，但状态刷新失败。请重新打开应用查看。',
  noModel: '此中转站没有它可用的模型，不会切换；可单独为它选择模型。',
  pending: '上次导入被中断，请先恢复它的配置。',
} as const;

/** What its family's fetch gave one client: its plan, or why there is none. */
interface Planned {
  plan: SwitchPlan;
  discovery: DiscoveryResponse;
}

/** What one client's row shows once its models are fetched. */
interface Checked {
  candidate: FileGroup;
  planned: Planned | null;
  preview: SetupPreview | null;
  changes: FileChangesState;
  /** Why this client is not switched, when it is not. */
  held: string | null;
}

type Outcome = { result: ImportResult } | { message: string };

type Phase = 'key' | 'loading' | 'review' | 'importing' | 'done';

interface Props {
  station: Station;
  stations: readonly Station[];
  candidates: readonly FileGroup[];
  /** The key the last import used for this station, when the switch follows one. */
  keySource: KeySource | null;
  /** Called once the imports are done; rejects when the status cannot be refreshed. */
  onSwitched: () => Promise<void>;
  onClose: () => void;
}

export function SwitchDialog({ station, stations, candidates, keySource, onSwitched, onClose }: Props) {
  const [phase, setPhase] = useState<Phase>('loading');
  const [typedKey, setTypedKey] = useState('');
  const [checked, setChecked] = useState<Checked[]>([]);
  const [outcomes, setOutcomes] = useState<Outcome[]>([]);
  const [error, setError] = useState('');
  const doneButton = useRef<HTMLButtonElement>(null);

  // The confirming button went away with the imports; the one that closes takes its focus,
  // before the paint, so that no key pressed meanwhile is lost.
  useLayoutEffect(() => {
    if (phase === 'done') doneButton.current?.focus();
  }, [phase]);

  useEffect(() => {
    if (keySource) void check(keySource);
    else void maskedKeyOf(station.baseUrl).then((kept) => (kept !== null ? check({ useSavedKey: true }) : setPhase('key')));
  }, []);

  async function check(source: KeySource) {
    setPhase('loading');
    setError('');
    try {
      setChecked(await checkAll(station, candidates, source));
      setPhase('review');
    } catch (failure) {
      setError(messageOf(failure, TEXT.discoverFailed));
      setPhase('key');
    }
  }

  const going = checked.flatMap((entry) => (entry.held === null && entry.planned ? [entry.planned] : []));

  async function switchAll() {
    setPhase('importing');
    const done: Outcome[] = [];
    for (const [index, { plan, discovery }] of going.entries()) {
      // A later client of the same family imports from the same discovery.
      const keep = going.slice(index + 1).some((next) => familyOf(next.plan.client) === familyOf(plan.client));
      try {
        const result = await invoke<ImportResult>('import_config', { input: planInput(plan, discovery, keep) });
        done.push({ result });
      } catch (failure) {
        done.push({ message: messageOf(failure, TEXT.importFailed) });
      }
      setOutcomes([...done]);
    }
    await onSwitched().catch(() => setError(TEXT.refreshFailed));
    setPhase('done');
  }

  const locked = phase === 'loading' || phase === 'importing';
  return (
    <Modal title={TEXT.title} closeLabel={TEXT.close} onClose={locked ? null : onClose} className="dialog-wide">
      <div class="switch dialog-scroll">
        <p>
          {'将以下客户端切换到 '}
          <strong>
            <Isolated text={station.name} />
          </strong>
          {'，每个客户端各自备份、各自导入。'}
        </p>
        {phase === 'key' && (
          <KeyForm typedKey={typedKey} onKey={setTypedKey} onSubmit={() => void check({ apiKey: typedKey.trim() })} />
        )}
        {phase === 'loading' && <p role="status">{TEXT.loading}</p>}
        {(phase === 'key' || phase === 'loading') && (
          <ul class="chips" aria-label="要切换的客户端">
            {candidates.map(({ name }) => (
              <li key={name}>{name}</li>
            ))}
          </ul>
        )}
        {(phase === 'review' || phase === 'importing' || phase === 'done') &&
          checked.map((entry) => (
            <ClientPlan
              key={entry.candidate.group}
              entry={entry}
              target={station.name}
              from={stationLabel(entry.candidate.status.connection?.baseUrl ?? '', stations)}
              outcome={entry.planned ? outcomes[going.indexOf(entry.planned)] : undefined}
            />
          ))}
        {error && (
          <p class="notice notice-error" role="alert">
            <Isolated text={error} />
          </p>
        )}
      </div>
      <div class="dialog-actions">
        <span class="spacer" />
        {phase === 'done' ? (
          <button type="button" class="primary-button" ref={doneButton} onClick={onClose}>
            完成
          </button>
        ) : (
          <>
            <button type="button" class="secondary-button" disabled={locked} onClick={onClose}>
              取消
            </button>
            {phase !== 'key' && (
              <button
                type="button"
                class="primary-button"
                disabled={phase !== 'review' || going.length === 0}
                onClick={() => void switchAll()}
              >
                {phase === 'importing' ? <BusyLabel text="正在切换…" /> : `切换 ${going.length} 个客户端`}
              </button>
            )}
          </>
        )}
      </div>
    </Modal>
  );
}

/**
 * One discovery per family, the remembered choices, then each client's preview and diffs. A
 * family whose fetch fails holds its clients back with the message; when every fetch fails
 * (a key the station refuses), that message is the answer.
 */
async function checkAll(station: Station, candidates: readonly FileGroup[], source: KeySource): Promise<Checked[]> {
  const discoveries = new Map<Family, DiscoveryResponse | string>();
  // One after another: the system runs one discovery at a time.
  for (const [family, client] of discoveryClients(candidates)) {
    const input = { client, ...source, baseUrl: station.baseUrl };
    discoveries.set(
      family,
      await invoke<DiscoveryResponse>('discover_models', { input }).catch((failure) => messageOf(failure, TEXT.discoverFailed)),
    );
  }
  const answers = [...discoveries.values()];
  if (answers.every((answer) => typeof answer === 'string')) throw answers[0];
  const record = await rememberedChoices(pageStorage());
  return Promise.all(candidates.map((candidate) => checkOne(candidate, discoveries.get(familyOf(candidate.status.client))!, record)));
}

async function checkOne(candidate: FileGroup, discovery: DiscoveryResponse | string, record: ChoicesRecord): Promise<Checked> {
  const unchecked = { candidate, preview: null, changes: null };
  if (typeof discovery === 'string') return { ...unchecked, planned: null, held: discovery };
  const plan = planSwitch(candidate, discovery, record);
  const planned = { plan, discovery };
  if (plan.selection.ids.length === 0) return { ...unchecked, planned, held: TEXT.noModel };
  const input = planInput(plan, discovery, false);
  const [preview, changes] = await Promise.all([
    invoke<SetupPreview>('preview_config', { input }).then(
      (answer) => ({ answer, message: '' }),
      (failure) => ({ answer: null, message: messageOf(failure, TEXT.previewFailed) }),
    ),
    invoke<FileChangesAnswer>('preview_changes', { input }).then(
      (answer): FileChangesState => ({ files: answer.files }),
      (failure): FileChangesState => ({ message: messageOf(failure, TEXT.changesFailed) }),
    ),
  ]);
  const status = candidate.status;
  const held =
    status.stateError ??
    (status.pending ? TEXT.pending : null) ??
    status.compatibility.blocked ??
    preview.answer?.blocked ??
    (preview.answer ? null : preview.message);
  return { candidate, planned, preview: preview.answer, changes, held };
}

interface KeyFormProps {
  typedKey: string;
  onKey: (key: string) => void;
  onSubmit: () => void;
}

function KeyForm({ typedKey, onKey, onSubmit }: KeyFormProps) {
  const field = useRef<HTMLInputElement>(null);
  // It appears once the keyring had no key to offer, after the dialog took the focus; it takes
  // the focus before it is painted, so the first key typed lands in it.
  useLayoutEffect(() => field.current?.focus(), []);
  return (
    <form
      class="switch-key"
      onSubmit={(event) => {
        event.preventDefault();
        if (typedKey.trim() !== '') onSubmit();
      }}
    >
      <label class="field">
        <span class="field-label">{TEXT.needKey}</span>
        <input
          type="password"
          value={typedKey}
          maxLength={4096}
          autoComplete="off"
          spellcheck={false}
          placeholder="粘贴你的 API 密钥"
          ref={field}
          onInput={(event) => onKey(event.currentTarget.value)}
        />
      </label>
      <button type="submit" class="secondary-button" disabled={typedKey.trim() === ''}>
        {TEXT.fetch}
      </button>
    </form>
  );
}

interface PlanProps {
  entry: Checked;
  target: string;
  from: string;
  outcome: Outcome | undefined;
}

function ClientPlan({ entry, target, from, outcome }: PlanProps) {
  const { candidate, preview, held } = entry;
  const plan = entry.planned?.plan ?? null;
  const titleId = `switch-${candidate.group}`;
  return (
    <section class="switch-client" aria-labelledby={titleId}>
      <div class="switch-client-head">
        <h3 id={titleId}>{candidate.name}</h3>
        <span class="switch-route">
          <Isolated text={from} />
          <ArrowIcon />
          <Isolated text={target} />
        </span>
      </div>
      {outcome && <OutcomeLine outcome={outcome} />}
      {plan && plan.selection.ids.length > 0 && (
        <>
          <p class="muted">
            {plan.source === 'remembered' ? '使用上次在此中转站选择的模型' : '沿用它现在使用的模型'}
            {'，默认：'}
            <Isolated text={plan.selection.defaultModel} />
          </p>
          <ul class="chips" aria-label={`${candidate.name} 将导入的模型`}>
            {plan.selection.ids.map((id) => (
              <li key={id}>
                <Isolated text={id} />
              </li>
            ))}
          </ul>
        </>
      )}
      {plan && plan.dropped.length > 0 && (
        <p class="notice notice-warning">
          <span>
            {'此中转站未提供，不再导入：'}
            <Isolated text={plan.dropped.join('、')} />
          </span>
        </p>
      )}
      {held !== null ? (
        <p class="notice notice-error">
          <Isolated text={held} />
        </p>
      ) : (
        // Once imported, the result says what happened; what was checked before is done with.
        !outcome && (
          <>
            {preview && (
              <p class="switch-summary">
                <Isolated text={preview.summary} />
              </p>
            )}
            {preview && preview.warnings.length > 0 && (
              <details class="details">
                <summary>{`兼容性提示（${preview.warnings.length}）`}</summary>
                <ul>
                  <IsolatedItems texts={preview.warnings} />
                </ul>
              </details>
            )}
            <FileChanges writer="import" state={entry.changes} owner={candidate.name} />
          </>
        )
      )}
    </section>
  );
}

function OutcomeLine({ outcome }: { outcome: Outcome }) {
  if ('message' in outcome) {
    return (
      <p class="notice notice-error" role="alert">
        <Isolated text={outcome.message} />
      </p>
    );
  }
  const { result } = outcome;
  return (
    <div class="switch-outcome" role="status">
      <p class="notice notice-success">
        <CheckIcon size={16} />
        <span>{result.changed ? '已切换，原配置已备份' : '已在使用此中转站和这些模型，未改写文件'}</span>
      </p>
      {result.nextSteps.length > 0 && (
        <details class="details">
          <summary>接下来</summary>
          <ol>
            <IsolatedItems texts={result.nextSteps} />
          </ol>
        </details>
      )}
    </div>
  );
}
