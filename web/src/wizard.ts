// The wizard's state and the events that change it. Every change upstream (station, edition,
// key) clears what depends on it, so the models step is only reachable by fetching again.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { inShell, invoke, messageOf } from './bridge';
import { editionOf, familyOf } from './clients';
import { EMPTY_SELECTION, effectiveOptions, initialOptions, previewKey } from './selection';
import { loadRecord, saveRecord, selectedStation, type StationRecord } from './stations';
import type {
  Client,
  DiscoveryResponse,
  ImportResult,
  RestoreClient,
  Selection,
  SelectionInput,
  SetupOptions,
  Status,
  ToolSearchMode,
} from './types';
import { usePreview } from './preview';

export type BusyAction = 'discover' | 'import' | null;

const TEXT = {
  statusFailed: '无法读取客户端状态，请重新打开连接器。',
  notSaved: '站点已在本次会话中选中，但无法保存到本机。',
  previewOnly: '这是界面预览，请在桌面应用中获取模型并导入。',
  discoverFailed: '获取失败，请稍后重试。',
  importFailed: '导入失败，请稍后重试。',
  refreshFailed: '配置已导入，但状态刷新失败。请重新打开应用查看备份。',
} as const;

function storage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export function useWizard() {
  const [step, setStep] = useState(0);
  const [furthest, setFurthest] = useState(0);
  const [record, setRecord] = useState<StationRecord>(() => loadRecord(storage()));
  const [client, setClient] = useState<Client>('codex-desktop');
  const [key, setKey] = useState('');
  const [keyVisible, setKeyVisible] = useState(false);
  const [discovery, setDiscovery] = useState<DiscoveryResponse | null>(null);
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION);
  const [search, setSearch] = useState('');
  const [toolSearch, setToolSearch] = useState<ToolSearchMode>('auto');
  const [options, setOptions] = useState<SetupOptions>(initialOptions);
  const [status, setStatus] = useState<Status | null>(null);
  const [busyAction, setBusyActionState] = useState<BusyAction>(null);
  const [feedback, setFeedback] = useState('');
  const [importResult, setImportResult] = useState<ImportResult | null>(null);
  const [restored, setRestored] = useState(false);
  // The state updates above land on the next render; the ref refuses a second click before that.
  const busyRef = useRef<BusyAction>(null);

  const station = selectedStation(record);
  const edition = editionOf(client);
  const family = familyOf(client);
  const clientStatus = status?.clients.find((entry) => entry.client === client) ?? null;
  const sentOptions = useMemo(() => effectiveOptions(client, options, selection.ids), [client, options, selection.ids]);
  const currentKey = previewKey(discovery?.discoveryId ?? null, selection, toolSearch, sentOptions);
  const selectionInput: SelectionInput | null = discovery && {
    discoveryId: discovery.discoveryId,
    selectedModels: selection.ids,
    defaultModel: selection.defaultModel,
    toolSearch,
    options: sentOptions,
  };
  const preview = usePreview(currentKey, inShell && selection.ids.length > 0 ? selectionInput : null);

  useEffect(() => {
    if (inShell) refreshStatus().catch(() => setFeedback(TEXT.statusFailed));
  }, []);

  function setBusy(action: BusyAction) {
    busyRef.current = action;
    setBusyActionState(action);
  }

  async function refreshStatus() {
    setStatus(await invoke<Status>('app_status'));
  }

  function goTo(index: number) {
    setStep(index);
    setFurthest((old) => Math.max(old, index));
    setFeedback('');
  }

  function clearDiscovery() {
    setDiscovery(null);
    setToolSearch('auto');
    setOptions(initialOptions());
    preview.reset();
    setSelection(EMPTY_SELECTION);
    setSearch('');
    setFeedback('');
    setImportResult(null);
    setRestored(false);
  }

  function forgetKey() {
    setKey('');
    setKeyVisible(false);
  }

  function applyRecord(next: StationRecord) {
    clearDiscovery();
    forgetKey();
    setFurthest(0);
    setRecord(next);
    if (!saveRecord(storage(), next)) setFeedback(TEXT.notSaved);
  }

  function chooseEdition(next: Client) {
    if (next === client) return;
    setClient(next);
    clearDiscovery();
    forgetKey();
    setFurthest(1);
  }

  function editKey(text: string) {
    setKey(text);
    clearDiscovery();
    setFurthest(2);
  }

  async function fetchModels() {
    if (busyRef.current || key.trim() === '') return;
    clearDiscovery();
    if (!inShell) {
      setFeedback(TEXT.previewOnly);
      return;
    }
    setBusy('discover');
    try {
      const input = { client, baseUrl: station.baseUrl, apiKey: key.trim() };
      setDiscovery(await invoke<DiscoveryResponse>('discover_models', { input }));
      goTo(3);
    } catch (failure) {
      setFeedback(messageOf(failure, TEXT.discoverFailed));
    } finally {
      setBusy(null);
    }
  }

  const canImport =
    !busyAction &&
    selectionInput !== null &&
    selection.ids.length > 0 &&
    preview.answer !== null &&
    !preview.answer.blocked &&
    !clientStatus?.pending &&
    !clientStatus?.compatibility.blocked;

  async function importConfig() {
    const answer = preview.answer;
    if (busyRef.current || !selectionInput || selection.ids.length === 0 || !answer || answer.blocked) return;
    setBusy('import');
    setFeedback('');
    try {
      const result = await invoke<ImportResult>('import_config', { input: selectionInput });
      setImportResult(result);
      forgetKey();
      setDiscovery(null);
      // Still busy: the restore buttons wait for the status that knows about the new backup.
      await refreshStatus().catch(() => setFeedback(TEXT.refreshFailed));
    } catch (failure) {
      setFeedback(messageOf(failure, TEXT.importFailed));
    } finally {
      setBusy(null);
    }
  }

  function configureAnother() {
    clearDiscovery();
    forgetKey();
    setStep(0);
    setFurthest(0);
  }

  /** Rejects when the status refresh fails, so the restore dialog can say so. */
  async function restoreFinished(restoredClient: RestoreClient) {
    clearDiscovery();
    setClient(restoredClient === 'codex' ? 'codex-desktop' : restoredClient);
    forgetKey();
    setRestored(true);
    setStep(0);
    setFurthest(0);
    await refreshStatus();
  }

  return {
    step,
    furthest,
    record,
    station,
    client,
    edition,
    family,
    key,
    keyVisible,
    discovery,
    selection,
    search,
    toolSearch,
    options,
    status,
    clientStatus,
    busyAction,
    busy: busyAction !== null,
    feedback,
    importResult,
    restored,
    preview,
    canImport,
    goTo,
    applyRecord,
    chooseEdition,
    editKey,
    setKeyVisible,
    fetchModels,
    updateSelection: setSelection,
    setDefault: (id: string) => setSelection((old) => ({ ...old, defaultModel: id })),
    setSearch,
    setToolSearch,
    setOptions,
    setFeedback,
    importConfig,
    configureAnother,
    restoreFinished,
  };
}

export type Wizard = ReturnType<typeof useWizard>;
