// Which station each client is on now, as its own files say: named from the page's station
// list where the root matches, else by the host, since the files may point anywhere.
import { RESTORE_FAMILIES, restoreClientOf } from './clients';
import { displayAddress, type Station } from './stations';
import type { ClientStatus, RestoreClient, Status } from './types';

/** The station's name in the list, else the host of its address. */
export function stationLabel(baseUrl: string, stations: readonly Station[]): string {
  const known = stations.find((station) => station.baseUrl === baseUrl);
  if (known) return known.name;
  try {
    return new URL(baseUrl).host || displayAddress(baseUrl);
  } catch {
    return displayAddress(baseUrl);
  }
}

/**
 * One entry per set of files (codex and codex-desktop share theirs), in the order of the restore
 * dialog's families: the status of the entry point that speaks for them, and their name.
 */
export interface FileGroup {
  group: RestoreClient;
  name: string;
  status: ClientStatus;
}

export function fileGroups(status: Status | null): FileGroup[] {
  if (!status) return [];
  return RESTORE_FAMILIES.flatMap(({ client: group, name }) => {
    const members = status.clients.filter((entry) => restoreClientOf(entry.client) === group);
    // Of the two Codex entry points, one that is not blocked imports for both.
    const speaker = members.find((entry) => !entry.compatibility.blocked) ?? members[0];
    return speaker ? [{ group, name, status: speaker }] : [];
  });
}

/** The names of the clients whose files point at this station. */
export function usersOf(status: Status | null, baseUrl: string): string[] {
  return fileGroups(status)
    .filter(({ status: entry }) => entry.connection?.baseUrl === baseUrl)
    .map(({ name }) => name);
}

/** The clients ferrolink connected to a station other than this one: what a switch offers to move. */
export function switchCandidates(status: Status | null, baseUrl: string): FileGroup[] {
  return fileGroups(status).filter(({ status: entry }) => {
    const connection = entry.connection;
    return connection !== null && connection.byFerrolink && connection.baseUrl !== baseUrl;
  });
}

/** Names joined the way a sentence lists them. */
export function listNames(names: readonly string[]): string {
  return names.join('、');
}
