// The rules of the models step: which models a client can take, the selection, the options sent.
import { familyOf } from './clients';
import type { ClaudeRole, Client, DiscoveryResponse, ModelChoice, Selection, SetupOptions, ToolSearchMode } from './types';

export const MAX_SELECTED = 200;
export const CLAUDE_ROLES: readonly ClaudeRole[] = ['haiku', 'sonnet', 'opus', 'fable', 'subagent'];

// Image, speech, embedding and video models never serve a coding client. Plain prefixes,
// as the import checks them: an id the import would refuse cannot be ticked.
const NOT_A_CHAT_MODEL = /^(?:gpt-image|dall-e|whisper-|tts-|text-embedding-|sora-)/i;
const CLAUDE_DESKTOP_MODEL = /^(anthropic\/)?claude-(sonnet|opus|haiku|fable)-[^[]+$/i;

export const EMPTY_SELECTION: Selection = { ids: [], defaultModel: '' };

export function initialOptions(): SetupOptions {
  return { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' };
}

export function clientAccepts(client: Client, id: string): boolean {
  if (NOT_A_CHAT_MODEL.test(id)) return false;
  return client !== 'claude-desktop' || CLAUDE_DESKTOP_MODEL.test(id);
}

const refusals = new WeakMap<DiscoveryResponse, Map<string, string>>();

/**
 * Why the import would refuse a model, as the system said in the discovery, or null. Only for
 * the client the discovery was made for: the rules differ between clients of one family.
 */
export function refusalOf(client: Client, discovery: DiscoveryResponse | null, id: string): string | null {
  if (!discovery || discovery.client !== client) return null;
  let byId = refusals.get(discovery);
  if (!byId) {
    byId = new Map(discovery.models.flatMap((model) => (model.refusal ? [[model.id, model.refusal] as const] : [])));
    refusals.set(discovery, byId);
  }
  return byId.get(id) ?? null;
}

/**
 * Whether a model can be ticked: the client takes it, the import would not refuse it, and the
 * station does not refuse its route.
 */
export function isSelectable(client: Client, discovery: DiscoveryResponse | null, id: string): boolean {
  if (!clientAccepts(client, id) || refusalOf(client, discovery, id) !== null) return false;
  if (familyOf(client) === 'codex') return true;
  // Own members only: a model named "constructor" or "toString" has no verdict of its own.
  const verdicts = discovery?.capabilities.models;
  return !verdicts || !Object.hasOwn(verdicts, id) || verdicts[id].messages.status !== 'unsupported';
}

/** Without repeats, at most 200, keeping the old default while it stays, else the first id. */
export function applySelection(old: Selection, ids: readonly string[]): Selection {
  const kept = [...new Set(ids)].slice(0, MAX_SELECTED);
  const defaultModel = kept.includes(old.defaultModel) ? old.defaultModel : (kept[0] ?? '');
  return { ids: kept, defaultModel };
}

export function toggleModel(old: Selection, id: string, ticked: boolean): Selection {
  return applySelection(old, ticked ? [...old.ids, id] : old.ids.filter((entry) => entry !== id));
}

export function allSelected(selection: Selection, selectableVisible: readonly string[]): boolean {
  const chosen = new Set(selection.ids);
  return selectableVisible.length > 0 && selectableVisible.every((id) => chosen.has(id));
}

/** The select-all button: clears the visible selectable models when all are ticked, else adds them. */
export function selectAll(old: Selection, selectableVisible: readonly string[]): Selection {
  if (allSelected(old, selectableVisible)) {
    const visible = new Set(selectableVisible);
    return applySelection(old, old.ids.filter((id) => !visible.has(id)));
  }
  return applySelection(old, [...old.ids, ...selectableVisible]);
}

// Lower-cased "id name" per model, built once per discovery: a search runs on every keystroke.
const searchTexts = new WeakMap<readonly ModelChoice[], string[]>();

function searchTextsOf(models: readonly ModelChoice[]): string[] {
  let texts = searchTexts.get(models);
  if (!texts) {
    texts = models.map((model) => `${model.id} ${model.name}`.toLowerCase());
    searchTexts.set(models, texts);
  }
  return texts;
}

/** The discovered models whose "id name" contains the search text, case-insensitively. */
export function filterModels(models: readonly ModelChoice[], search: string): ModelChoice[] {
  // Built even for an empty search, when the list first appears, so that the first typed
  // character does not pay for thousands of strings.
  const texts = searchTextsOf(models);
  const needle = search.trim().toLowerCase();
  if (needle === '') return models.slice();
  return models.filter((_, index) => texts[index].includes(needle));
}

/** The options as sent: each client only carries the options it uses. */
export function effectiveOptions(client: Client, options: SetupOptions, selectedIds: readonly string[]): SetupOptions {
  const initial = initialOptions();
  if (client === 'codex' || client === 'codex-desktop') return { ...initial, webSearch: options.webSearch };
  if (client === 'claude-desktop') return initial;
  const chosen = new Set(selectedIds);
  const claudeModels: SetupOptions['claudeModels'] = {};
  for (const role of CLAUDE_ROLES) {
    const id = options.claudeModels[role];
    if (id !== undefined && chosen.has(id)) claudeModels[role] = id;
  }
  return { ...initial, claudeModels, artifactMode: options.artifactMode };
}

/** Identifies what a preview answer was asked for; an answer counts only while its key is current. */
export function previewKey(
  discoveryId: string | null,
  selection: Selection,
  toolSearch: ToolSearchMode,
  options: SetupOptions,
): string {
  return JSON.stringify([discoveryId, { ids: selection.ids, defaultModel: selection.defaultModel }, toolSearch, options]);
}
