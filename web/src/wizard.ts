// The wizard's state and the events that change it. Every change upstream (station, edition,
// key) clears what depends on it, so the models step is only reachable by fetching again.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { inShell, invoke, messageOf } from './bridge';
import { migrateChoices, rememberedChoices, restoreChoices, type RestoredChoices } from './choices';
import { editionOf, familyOf } from './clients';
import { forgetKey, useKeyring } from './keyring';
import { EMPTY_SELECTION, effectiveOptions, initialOptions, isSelectable, previewKey } from './selection';
import { loadRecord, saveRecord, selectedStation, type Station, type StationRecord, withoutStation } from './stations';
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
import { useFileChanges, usePreview } from './preview';
import { KEY_FORM_ID } from './steps/key-step';

export type BusyAction = 'discover' | 'import' | null;

const TEXT = {
  statusFailed: '无法读取客户端状态，请重新打开连接器。',
  notSaved: '站点已在本次会话中选中，但无法保存到本机。',
  previewOnly: '这是界面预览，请在桌面应用中获取模型并导入。',
  discoverFailed: '获取失败，请稍后重试。',
  importFailed: '导入失败，请稍后重试。',
  refreshFailed: '配置已导入，但状态刷新失败。请重新打开应用查看备份。',
  keyNotKept: '模型已获取，但密钥未保存：',
  keyKept: '密钥已保存到系统钥匙串，下次可直接使用；可在「API 密钥」一步忘记。',
  cancelFailed: '无法取消获取，请稍候。',
} as const;

/** What the page says once a station or a kept key is gone. */
export function goneNotice(stationName: string, what: 'station' | 'key' | 'both'): string {
  if (what === 'key') return `已忘记 ${stationName} 的密钥。`;
  return what === 'both' ? `已删除中转站 ${stationName}，并忘记了它的密钥。` : `已删除中转站 ${stationName}。`;
}

/** A kept key the user asked to forget, waiting for the confirmation. */
export interface ForgetRequest {
  station: Station;
  maskedKey: string;
}

/** Where the key of the next fetch comes from: the kept one (when there is one) or the field. */
export type KeyMode = 'saved' | 'typed';

/** The key a discovery used, as the discovery input names it. */
export type KeySource = { apiKey: string } | { useSavedKey: true };

function focusKeyForm() {
  const field = document.querySelector<HTMLElement>('#api-key:not([disabled])');
  (field?.offsetParent ? field : document.querySelector<HTMLElement>(`button[form="${KEY_FORM_ID}"]`))?.focus();
}

export function pageStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export function useWizard() {
  const [step, setStep] = useState(0);
  const [furthest, setFurthest] = useState(0);
  const [record, setRecord] = useState<StationRecord>(() => loadRecord(pageStorage()));
  const [client, setClient] = useState<Client>('codex-desktop');
  const [key, setKey] = useState('');
  const [keyVisible, setKeyVisible] = useState(false);
  const [keyMode, setKeyModeState] = useState<KeyMode>('saved');
  const [rememberKey, setRememberKey] = useState(false);
  const [restoredChoices, setRestoredChoices] = useState<RestoredChoices | null>(null);
  const [discovery, setDiscovery] = useState<DiscoveryResponse | null>(null);
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION);
  const [search, setSearch] = useState('');
  const [toolSearch, setToolSearch] = useState<ToolSearchMode>('auto');
  const [options, setOptions] = useState<SetupOptions>(initialOptions);
  const [status, setStatus] = useState<Status | null>(null);
  const [busyAction, setBusyActionState] = useState<BusyAction>(null);
  const [feedback, setFeedback] = useState('');
  // What was done, said once: a key kept, a station deleted, a key forgotten.
  const [notice, setNotice] = useState('');
  // Whether the key of the last discovery is in the keyring, for the result view to say.
  const [keyStored, setKeyStored] = useState(false);
  const [forgetRequest, setForgetRequest] = useState<ForgetRequest | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const [importResult, setImportResult] = useState<ImportResult | null>(null);
  const [restored, setRestored] = useState(false);
  // The key the last import's models were fetched with, offered to a switch of the other
  // clients to the same station; held in memory only, while the result is on screen.
  const [switchKey, setSwitchKey] = useState<KeySource | null>(null);
  const discoveredWith = useRef<KeySource | null>(null);
  // The state updates above land on the next render; the ref refuses a second click before that.
  const busyRef = useRef<BusyAction>(null);
  const cancelAsked = useRef(false);

  const station = selectedStation(record);
  const edition = editionOf(client);
  const family = familyOf(client);
  const clientStatus = status?.clients.find((entry) => entry.client === client) ?? null;
  const keyring = useKeyring(station?.baseUrl ?? '', station !== null && step === 2 && !importResult);
  const usingSavedKey = keyMode === 'saved' && keyring.maskedKey !== null;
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
  // Only for a selection the preview found valid and not blocked; never a condition of the import.
  const previewClear = preview.answer !== null && !preview.answer.blocked;
  const changes = useFileChanges(currentKey, inShell && selection.ids.length > 0 && previewClear ? selectionInput : null);

  useEffect(() => {
    if (!inShell) return;
    refreshStatus().catch(() => setFeedback(TEXT.statusFailed));
    void migrateChoices(pageStorage());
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
    setNotice('');
  }

  function clearDiscovery() {
    setDiscovery(null);
    setToolSearch('auto');
    setOptions(initialOptions());
    preview.reset();
    changes.reset();
    setSelection(EMPTY_SELECTION);
    setSearch('');
    setFeedback('');
    setNotice('');
    setKeyStored(false);
    setImportResult(null);
    setRestored(false);
    setRestoredChoices(null);
    setSwitchKey(null);
  }

  function dropKey() {
    setKey('');
    setKeyVisible(false);
    setKeyModeState('saved');
    setRememberKey(false);
  }

  function applyRecord(next: StationRecord) {
    clearDiscovery();
    dropKey();
    setFurthest(0);
    setRecord(next);
    if (!saveRecord(pageStorage(), next)) setFeedback(TEXT.notSaved);
  }

  function chooseEdition(next: Client) {
    if (next === client) return;
    setClient(next);
    clearDiscovery();
    dropKey();
    setFurthest(1);
  }

  function editKey(text: string) {
    setKey(text);
    clearDiscovery();
    setFurthest(2);
  }

  function setKeyMode(mode: KeyMode) {
    setKeyModeState(mode);
    clearDiscovery();
    setFurthest(2);
  }

  // The typed key travels to the system; a kept one stays where it is and is only named.
  function keySource(): KeySource {
    return usingSavedKey ? { useSavedKey: true } : { apiKey: key.trim() };
  }

  function discoveryInput(source: KeySource, baseUrl: string) {
    const input = { client, ...source, baseUrl };
    return 'apiKey' in source && rememberKey && keyring.status?.available ? { ...input, rememberKey: true } : input;
  }

  async function startFromRemembered(found: DiscoveryResponse) {
    const record = await rememberedChoices(pageStorage());
    const restoredNow = restoreChoices(record, found, client, (id) => isSelectable(client, found, id));
    if (!restoredNow) return;
    setSelection(restoredNow.selection);
    setToolSearch(restoredNow.toolSearch);
    setOptions(restoredNow.options);
    setRestoredChoices(restoredNow);
  }

  async function fetchModels() {
    if (busyRef.current || !station || (!usingSavedKey && key.trim() === '')) return;
    clearDiscovery();
    if (!inShell) {
      setFeedback(TEXT.previewOnly);
      return;
    }
    setBusy('discover');
    setCancelling(false);
    cancelAsked.current = false;
    try {
      const source = keySource();
      const found = await invoke<DiscoveryResponse>('discover_models', { input: discoveryInput(source, station.baseUrl) });
      discoveredWith.current = source;
      await startFromRemembered(found);
      setDiscovery(found);
      goTo(3);
      setKeyStored('useSavedKey' in source || found.keyRemembered === true);
      if (found.keyRemembered === false) setFeedback(TEXT.keyNotKept + (found.keyringMessage ?? ''));
      if (found.keyRemembered) {
        setNotice(TEXT.keyKept);
        keyring.refresh();
      }
    } catch (failure) {
      setFeedback(messageOf(failure, TEXT.discoverFailed));
      // The kept key may have gone meanwhile: ask again, so the key field shows if it has.
      if (usingSavedKey) keyring.refresh();
    } finally {
      setBusy(null);
      setCancelling(false);
      // The cancel button goes with the fetch: the keyboard goes back to where the key is given.
      if (cancelAsked.current) requestAnimationFrame(focusKeyForm);
    }
  }

  /** Asks the system to stop the running fetch; the fetch then fails with the system's message. */
  async function cancelFetch() {
    if (busyRef.current !== 'discover') return;
    setCancelling(true);
    cancelAsked.current = true;
    try {
      await invoke('cancel_discovery');
    } catch (failure) {
      setCancelling(false);
      cancelAsked.current = false;
      setFeedback(messageOf(failure, TEXT.cancelFailed));
    }
  }

  const canFetch = !busyAction && station !== null && (usingSavedKey || key.trim() !== '');

  /** Forgets the key kept for a station; false (with the message shown) when the keyring refused. */
  async function forgetStationKey(baseUrl: string): Promise<boolean> {
    try {
      await forgetKey(baseUrl);
      return true;
    } catch (message) {
      setFeedback(String(message));
      return false;
    } finally {
      keyring.refresh();
    }
  }

  /** The confirmed forget of the key step. */
  async function confirmForget() {
    const request = forgetRequest;
    setForgetRequest(null);
    if (request && (await forgetStationKey(request.station.baseUrl))) setNotice(goneNotice(request.station.name, 'key'));
  }

  /** The confirmed delete of the station dialog, with its kept key when the user asked. */
  async function deleteStation(gone: Station, withKey: boolean) {
    applyRecord(withoutStation(record, gone.id));
    const forgotten = withKey && (await forgetStationKey(gone.baseUrl));
    setNotice(goneNotice(gone.name, forgotten ? 'both' : 'station'));
  }

  const canImport =
    !busyAction &&
    selectionInput !== null &&
    selection.ids.length > 0 &&
    preview.answer !== null &&
    !preview.answer.blocked &&
    !clientStatus?.pending &&
    !clientStatus?.stateError &&
    !clientStatus?.compatibility.blocked;

  async function importConfig() {
    const answer = preview.answer;
    if (busyRef.current || !discovery || !selectionInput || selection.ids.length === 0 || !answer || answer.blocked) return;
    setBusy('import');
    setFeedback('');
    setNotice('');
    try {
      const result = await invoke<ImportResult>('import_config', { input: selectionInput });
      setImportResult(result);
      setSwitchKey(discoveredWith.current);
      dropKey();
      setDiscovery(null);
      // Still busy: the restore buttons wait for the status that knows about the new backup.
      await refreshStatus().catch(() => setFeedback(TEXT.refreshFailed));
    } catch (failure) {
      setFeedback(messageOf(failure, TEXT.importFailed));
    } finally {
      setBusy(null);
    }
  }

  /** A switch fetches its own models: the wizard's, if any, must be fetched again after it. */
  function leaveForSwitch() {
    if (!discovery) return;
    clearDiscovery();
    setFurthest((old) => Math.min(old, 2));
  }

  function configureAnother() {
    clearDiscovery();
    dropKey();
    setStep(0);
    setFurthest(0);
  }

  /** Rejects when the status refresh fails, so the restore dialog can say so. */
  async function restoreFinished(restoredClient: RestoreClient) {
    clearDiscovery();
    setClient(restoredClient === 'codex' ? 'codex-desktop' : restoredClient);
    dropKey();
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
    keyMode,
    keyring,
    usingSavedKey,
    rememberKey,
    restoredChoices,
    canFetch,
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
    notice,
    keyStored,
    forgetRequest,
    askForget: setForgetRequest,
    confirmForget,
    deleteStation,
    cancelling,
    cancelFetch,
    importResult,
    restored,
    switchKey,
    alreadyConnected: discovery !== null && clientStatus?.connection?.baseUrl === discovery.baseUrl,
    preview,
    changes,
    canImport,
    goTo,
    applyRecord,
    chooseEdition,
    editKey,
    setKeyVisible,
    setKeyMode,
    setRememberKey,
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
    leaveForSwitch,
    refreshStatus,
  };
}

export type Wizard = ReturnType<typeof useWizard>;
