// What switching a client to another station would import: the models chosen at that station
// last time, else the ones it uses now where the new station offers them; the rest are named.
import { type ChoicesRecord, type RememberedChoices } from './choices';
import { familyOf, restoreClientOf } from './clients';
import type { FileGroup } from './connections';
import { applySelection, effectiveOptions, initialOptions, isSelectable } from './selection';
import type { Client, DiscoveryResponse, Family, RestoreClient, Selection, SelectionInput, SetupOptions, ToolSearchMode } from './types';

export interface SwitchPlan {
  group: RestoreClient;
  name: string;
  client: Client;
  /** The station the client is on now. */
  fromBaseUrl: string;
  /** Where the models come from: the choices remembered for the new station, or the current ones. */
  source: 'remembered' | 'current';
  selection: Selection;
  toolSearch: ToolSearchMode;
  options: SetupOptions;
  /** Wanted models the new station does not offer to this client. */
  dropped: string[];
}

/** The newest remembered choices of a set of files at a station (either Codex entry point counts). */
function choicesOf(record: ChoicesRecord, baseUrl: string, group: RestoreClient): RememberedChoices | null {
  return record.entries.find((entry) => entry.baseUrl === baseUrl && restoreClientOf(entry.client) === group) ?? null;
}

export function planSwitch(candidate: FileGroup, discovery: DiscoveryResponse, record: ChoicesRecord): SwitchPlan {
  const { group, name, status } = candidate;
  const client = status.client;
  const connection = status.connection;
  const fromBaseUrl = connection?.baseUrl ?? '';
  const remembered = choicesOf(record, discovery.baseUrl, group);
  // The models in use now carry the options chosen with them, where those are remembered.
  const settings = remembered ?? choicesOf(record, fromBaseUrl, group);
  const current = connection ? (connection.models.length > 0 ? connection.models : connection.model ? [connection.model] : []) : [];
  const wanted = remembered ? remembered.selectedModels : current;
  const wantedDefault = remembered ? remembered.defaultModel : (connection?.model ?? '');
  const offered = new Set(discovery.models.map((model) => model.id));
  const usable = (id: string) => offered.has(id) && isSelectable(client, discovery, id);
  return {
    group,
    name,
    client,
    fromBaseUrl,
    source: remembered ? 'remembered' : 'current',
    selection: applySelection({ ids: [], defaultModel: wantedDefault }, wanted.filter(usable)),
    toolSearch: settings?.toolSearch ?? 'auto',
    options: settings?.options ?? initialOptions(),
    dropped: [...new Set(wanted)].filter((id) => !usable(id)),
  };
}

/** What a preview or an import of the plan sends, against its family's discovery. */
export function planInput(plan: SwitchPlan, discovery: DiscoveryResponse, keepSession: boolean): SelectionInput {
  const input: SelectionInput = {
    discoveryId: discovery.discoveryId,
    selectedModels: plan.selection.ids,
    defaultModel: plan.selection.defaultModel,
    toolSearch: plan.toolSearch,
    options: effectiveOptions(plan.client, plan.options, plan.selection.ids),
    client: plan.client,
  };
  return keepSession ? { ...input, keepSession: true } : input;
}

/** The families to fetch once each, with the entry point that fetches for it. */
export function discoveryClients(candidates: readonly FileGroup[]): Map<Family, Client> {
  const clients = new Map<Family, Client>();
  for (const { status } of candidates) {
    const family = familyOf(status.client);
    if (!clients.has(family)) clients.set(family, status.client);
  }
  return clients;
}
