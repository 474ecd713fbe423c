// The last imported choices for each station and client (ticked models, default, tool search,
// options), so that switching back to a station needs no ticking again. The system keeps them,
// written by every import whatever started it; the page once kept them in local storage, and
// hands those over the first time it runs inside the desktop window. Model ids, modes and a
// station's address only: never a key.
import { invoke } from './bridge';
import { applySelection, CLAUDE_ROLES, MAX_SELECTED } from './selection';
import { isObject } from './stations';
import type {
  ArtifactMode,
  Client,
  DiscoveryResponse,
  Selection,
  SetupOptions,
  ToolSearchMode,
  WebSearchMode,
} from './types';

export interface RememberedChoices {
  baseUrl: string;
  client: Client;
  selectedModels: string[];
  defaultModel: string;
  toolSearch: ToolSearchMode;
  options: SetupOptions;
}

export interface ChoicesRecord {
  version: 1;
  /** The most recently imported first; one per station and client. */
  entries: RememberedChoices[];
}

/** What the models step starts from after a discovery, and how many remembered models are gone. */
export interface RestoredChoices {
  selection: Selection;
  toolSearch: ToolSearchMode;
  options: SetupOptions;
  kept: number;
  skipped: number;
}

export const CHOICES_KEY = 'ferrolink.choices.v1';
/** Enough for every station with every client used lately; older entries make room. */
export const MAX_ENTRIES = 50;

const CLIENTS: readonly Client[] = ['claude', 'codex', 'claude-desktop', 'claude-vscode', 'codex-desktop'];
const TOOL_SEARCH: readonly ToolSearchMode[] = ['auto', 'disabled', 'enabled'];
const ARTIFACT: readonly ArtifactMode[] = ['preserve', 'disabled', 'enabled'];
const WEB_SEARCH: readonly WebSearchMode[] = ['preserve', 'disabled', 'cached', 'live'];
const MAX_ADDRESS = 2048;
// As the system reads a model id: 1 to 200 bytes of UTF-8 without a control character.
const MAX_ID_BYTES = 200;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

export function emptyChoices(): ChoicesRecord {
  return { version: 1, entries: [] };
}

/** Reads stored text into a valid record; never fails, drops every entry that breaks a rule. */
export function readChoices(text: string | null): ChoicesRecord {
  const record = emptyChoices();
  let stored: unknown;
  try {
    stored = text === null ? null : JSON.parse(text);
  } catch {
    return record;
  }
  if (!isObject(stored) || stored.version !== 1 || !Array.isArray(stored.entries)) return record;
  const seen = new Set<string>();
  for (const entry of stored.entries.slice(0, MAX_ENTRIES)) {
    const choices = readEntry(entry);
    if (!choices || seen.has(entryKey(choices.baseUrl, choices.client))) continue;
    seen.add(entryKey(choices.baseUrl, choices.client));
    record.entries.push(choices);
  }
  return record;
}

function readEntry(entry: unknown): RememberedChoices | null {
  if (!isObject(entry)) return null;
  const { baseUrl, client, selectedModels, defaultModel, toolSearch, options } = entry;
  if (typeof baseUrl !== 'string' || baseUrl === '' || baseUrl.length > MAX_ADDRESS) return null;
  if (!isOneOf(CLIENTS, client) || !isOneOf(TOOL_SEARCH, toolSearch)) return null;
  if (!Array.isArray(selectedModels) || selectedModels.length === 0 || selectedModels.length > MAX_SELECTED) return null;
  if (!selectedModels.every(isModelId) || new Set(selectedModels).size !== selectedModels.length) return null;
  if (typeof defaultModel !== 'string' || !selectedModels.includes(defaultModel)) return null;
  const read = readOptions(options, selectedModels);
  if (!read) return null;
  return { baseUrl, client, selectedModels: [...selectedModels], defaultModel, toolSearch, options: read };
}

function readOptions(options: unknown, selectedModels: string[]): SetupOptions | null {
  if (!isObject(options) || !isObject(options.claudeModels)) return null;
  const { claudeModels, artifactMode, webSearch } = options;
  if (!isOneOf(ARTIFACT, artifactMode) || !isOneOf(WEB_SEARCH, webSearch)) return null;
  const roles: SetupOptions['claudeModels'] = {};
  for (const [role, id] of Object.entries(claudeModels)) {
    if (!isOneOf(CLAUDE_ROLES, role) || typeof id !== 'string' || !selectedModels.includes(id)) return null;
    roles[role] = id;
  }
  return { claudeModels: roles, artifactMode, webSearch };
}

function isModelId(id: unknown): id is string {
  return typeof id === 'string' && id !== '' && new TextEncoder().encode(id).length <= MAX_ID_BYTES && !CONTROL.test(id);
}

function isOneOf<T extends string>(values: readonly T[], value: unknown): value is T {
  return typeof value === 'string' && (values as readonly string[]).includes(value);
}

function entryKey(baseUrl: string, client: Client): string {
  return JSON.stringify([baseUrl, client]);
}

export function loadChoices(storage: Storage | undefined): ChoicesRecord {
  try {
    return readChoices(storage?.getItem(CHOICES_KEY) ?? null);
  } catch {
    return emptyChoices();
  }
}

let migration: Promise<void> | null = null;

/**
 * Hands the choices the page kept in local storage to the system, once: the stored copy is
 * removed when the system has them, and a failure leaves it for the next start. Every read of
 * the choices waits for this, so none misses what was only in local storage.
 */
export function migrateChoices(storage: Storage | undefined): Promise<void> {
  migration ??= (async () => {
    let text: string | null;
    try {
      text = storage?.getItem(CHOICES_KEY) ?? null;
    } catch {
      return;
    }
    if (text === null) return;
    const record = readChoices(text);
    try {
      if (record.entries.length > 0) await invoke('migrate_choices', { record });
      storage?.removeItem(CHOICES_KEY);
    } catch {
      // Kept where it is: the next start tries again.
    }
  })();
  return migration;
}

/** The remembered choices as the system holds them; none when it cannot say. */
export async function rememberedChoices(storage: Storage | undefined): Promise<ChoicesRecord> {
  await migrateChoices(storage);
  try {
    return readChoices(JSON.stringify(await invoke<unknown>('remembered_choices')));
  } catch {
    return emptyChoices();
  }
}

/** The remembered choices of one station and client, if any. */
export function findChoices(record: ChoicesRecord, baseUrl: string, client: Client): RememberedChoices | null {
  return record.entries.find((entry) => entry.baseUrl === baseUrl && entry.client === client) ?? null;
}

/**
 * The remembered choices of this station and client applied to a fresh discovery: models the
 * station no longer lists, or that cannot be ticked, are skipped and counted. Null when nothing
 * is remembered.
 */
export function restoreChoices(
  record: ChoicesRecord,
  discovery: DiscoveryResponse,
  client: Client,
  isSelectable: (id: string) => boolean,
): RestoredChoices | null {
  const remembered = findChoices(record, discovery.baseUrl, client);
  if (!remembered) return null;
  const offered = new Set(discovery.models.map((model) => model.id));
  const ids = remembered.selectedModels.filter((id) => offered.has(id) && isSelectable(id));
  const selection = applySelection({ ids: [], defaultModel: remembered.defaultModel }, ids);
  return {
    selection,
    toolSearch: remembered.toolSearch,
    options: remembered.options,
    kept: selection.ids.length,
    skipped: remembered.selectedModels.length - selection.ids.length,
  };
}

/** The models step's line about what came back ticked. */
export function restoredLine({ kept, skipped }: RestoredChoices): string {
  const gone = `${skipped} 个已不在可选列表中，已跳过`;
  if (kept === 0) return `上次导入的模型中，${gone}。`;
  return skipped > 0 ? `已勾选上次导入的 ${kept} 个模型；${gone}。` : `已勾选上次导入的 ${kept} 个模型。`;
}
