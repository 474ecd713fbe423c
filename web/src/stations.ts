// Relay stations: the address rule, the stored record and the checks of the station dialog.
import { DEFAULT_STATION_URL, EXAMPLE_URL } from './build-settings';
import { parseUrl } from './url-standard';

export interface Station {
  id: string;
  name: string;
  baseUrl: string;
}

export interface StationRecord {
  version: 1;
  selected: string;
  custom: Station[];
}

export type Checked<T> = { ok: true; value: T } | { ok: false; message: string };

const STORAGE_KEY = 'ferrolink.stations.v1';
export const BUILTIN_ID = 'ferrolink';
export const MAX_CUSTOM = 30;
/** The station the build ships with, or null when it was built without one. */
export const BUILTIN_STATION: Station | null = builtInStation(DEFAULT_STATION_URL);

export function builtInStation(baseUrl: string): Station | null {
  return baseUrl === '' ? null : { id: BUILTIN_ID, name: 'ferrolink', baseUrl };
}

const MAX_ADDRESS = 2048;
const MAX_NAME = 32;
const CUSTOM_ID = /^custom-[a-zA-Z0-9-]{1,80}$/;
const CONTROL = /[\u0000-\u001f\u007f]/;
const LOCAL_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);
const ENDPOINT_PATH = /\/(?:responses|messages|chat\/completions)$/;

export const MESSAGES = {
  tooLong: 'API 地址过长，请检查后重试。',
  unparsable: `请填写完整的 API 地址，例如 ${EXAMPLE_URL}。`,
  notHttps: '请使用 HTTPS 地址；本机调试可使用 HTTP。',
  credentials: '地址中不能包含账号、密钥、查询参数或锚点。',
  endpoint: '请填写 API 基础地址，不要包含 /responses 或 /messages 等接口路径。',
  name: '请填写 1–32 个字符的站点名称。',
  duplicateAddress: '这个 API 地址已在列表中，请直接选择已有站点。',
  duplicateName: '这个名称已被使用，换一个更容易区分的名称吧。',
  full: '最多保存 30 个自定义站点，请先删除不再使用的站点。',
  unsaved: '站点信息无法保存，请检查后重试。',
} as const;

export function defaultRecord(): StationRecord {
  return { version: 1, selected: BUILTIN_ID, custom: [] };
}

/** Turns a typed address into a station's base URL, with the WHATWG URL parser of the browser. */
export function normalizeAddress(text: string): Checked<string> {
  const checked = checkAddress(text);
  if (!checked.ok) return checked;
  const url = checked.value;
  const path = withoutTrailingSlashes(url.pathname);
  url.pathname = path.endsWith('/v1') ? path.slice(0, -'/v1'.length) : path;
  return checkBaseUrl(url);
}

/**
 * What every base URL holds, typed or read back: no endpoint path, since clients append their
 * own, and the length in characters once serialised, since percent-encoding can make the
 * address longer than what was typed and a stored address must read back as it was saved.
 */
function checkBaseUrl(url: URL): Checked<string> {
  if (ENDPOINT_PATH.test(withoutTrailingSlashes(url.pathname))) return { ok: false, message: MESSAGES.endpoint };
  const baseUrl = serialize(url);
  if ([...baseUrl].length > MAX_ADDRESS) return { ok: false, message: MESSAGES.tooLong };
  return { ok: true, value: baseUrl };
}

/**
 * The address rule up to the path: the length in characters, a URL the Standard accepts, the
 * scheme for the host, and nothing but scheme, host, port and path.
 */
function checkAddress(text: string): Checked<URL> {
  const trimmed = text.trim();
  if ([...trimmed].length > MAX_ADDRESS) return { ok: false, message: MESSAGES.tooLong };
  const url = parseUrl(trimmed);
  if (!url) return { ok: false, message: MESSAGES.unparsable };
  const local = LOCAL_HOSTS.has(url.hostname);
  if (url.protocol !== 'https:' && !(url.protocol === 'http:' && local)) {
    return { ok: false, message: MESSAGES.notHttps };
  }
  // The URL API shows an empty query ("?") as "", so look at the serialisation too: in a special
  // URL "?" and "#" can only be the query and fragment delimiters there.
  const hasQueryOrFragment = url.search !== '' || url.hash !== '' || /[?#]/.test(url.href);
  if (url.host === '' || url.username !== '' || url.password !== '' || hasQueryOrFragment) {
    return { ok: false, message: MESSAGES.credentials };
  }
  return { ok: true, value: url };
}

const withoutTrailingSlashes = (text: string) => text.replace(/\/+$/, '');
const serialize = (url: URL) => withoutTrailingSlashes(url.href);

/**
 * Whether the text is an address the rule can produce, read back exactly rather than through the
 * rule again: the rule removes one "/v1", so "https://x.test/v1" saved from ".../v1/v1" would
 * change, and "https://x.test/responses/v1" saved from ".../responses/v1/v1" would be refused.
 */
function isStoredAddress(text: string): boolean {
  const checked = checkAddress(text);
  if (!checked.ok) return false;
  const base = checkBaseUrl(checked.value);
  return base.ok && base.value === text;
}

/** The address as shown to the user: without its leading web scheme. */
export function displayAddress(baseUrl: string): string {
  return baseUrl.replace(/^https?:\/\//, '');
}

export function checkStationName(name: string): Checked<string> {
  const trimmed = name.trim();
  const length = [...trimmed].length;
  if (length < 1 || length > MAX_NAME || CONTROL.test(trimmed)) return { ok: false, message: MESSAGES.name };
  return { ok: true, value: trimmed };
}

/** Reads stored text into a valid record; never fails, drops whatever breaks the rules. */
export function readRecord(text: string | null): StationRecord {
  const record = defaultRecord();
  let stored: unknown;
  try {
    stored = text === null ? null : JSON.parse(text);
  } catch {
    return record;
  }
  if (!isObject(stored) || stored.version !== 1 || !Array.isArray(stored.custom)) return record;
  const knownIds = new Set(BUILTIN_STATION ? [BUILTIN_ID] : []);
  const knownAddresses = new Set(BUILTIN_STATION ? [BUILTIN_STATION.baseUrl] : []);
  for (const entry of stored.custom.slice(0, MAX_CUSTOM)) {
    const station = readStation(entry, knownIds, knownAddresses);
    if (!station) continue;
    record.custom.push(station);
    knownIds.add(station.id);
    knownAddresses.add(station.baseUrl);
  }
  if (typeof stored.selected === 'string' && knownIds.has(stored.selected)) record.selected = stored.selected;
  return record;
}

function readStation(entry: unknown, knownIds: Set<string>, knownAddresses: Set<string>): Station | null {
  if (!isObject(entry)) return null;
  const { id, name, baseUrl } = entry;
  if (typeof id !== 'string' || !CUSTOM_ID.test(id) || knownIds.has(id)) return null;
  if (typeof name !== 'string' || typeof baseUrl !== 'string') return null;
  const checkedName = checkStationName(name);
  // What the rule produced is kept as it is; any other text (written by hand) goes through the
  // rule, and a station it refuses is left out without a message, which would come at every start.
  const address: Checked<string> = isStoredAddress(baseUrl) ? { ok: true, value: baseUrl } : normalizeAddress(baseUrl);
  if (!checkedName.ok || !address.ok || knownAddresses.has(address.value)) return null;
  return { id, name: checkedName.value, baseUrl: address.value };
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Every station of a record, the built-in one (when the build has one) first. */
export function allStations(record: StationRecord): Station[] {
  return BUILTIN_STATION ? [BUILTIN_STATION, ...record.custom] : record.custom;
}

/**
 * The selected station; without a built-in one to fall back on, the first custom station,
 * and null only when the list is empty.
 */
export function selectedStation(record: StationRecord): Station | null {
  return record.custom.find((station) => station.id === record.selected) ?? BUILTIN_STATION ?? record.custom[0] ?? null;
}

export interface StationDraft {
  name: string;
  address: string;
}

/**
 * The station dialog's checks, in order; the first failure decides the message.
 * `editingId` is the edited station's id, or null for a new one.
 */
export function checkStationDraft(
  draft: StationDraft,
  record: StationRecord,
  editingId: string | null,
  newId: () => string,
): Checked<Station> {
  const name = checkStationName(draft.name);
  if (!name.ok) return name;
  const address = normalizeAddress(draft.address);
  if (!address.ok) return address;
  const others = allStations(record).filter((station) => station.id !== editingId);
  if (others.some((station) => station.baseUrl === address.value)) {
    return { ok: false, message: MESSAGES.duplicateAddress };
  }
  const lowerName = name.value.toLowerCase();
  if (others.some((station) => station.name.toLowerCase() === lowerName)) {
    return { ok: false, message: MESSAGES.duplicateName };
  }
  if (editingId === null && record.custom.length >= MAX_CUSTOM) return { ok: false, message: MESSAGES.full };
  return { ok: true, value: { id: editingId ?? newId(), name: name.value, baseUrl: address.value } };
}

/** The record after saving a station: it replaces the entry with its id or is appended, and is selected. */
export function withStation(record: StationRecord, station: Station): StationRecord {
  const index = record.custom.findIndex((entry) => entry.id === station.id);
  const custom = index < 0 ? [...record.custom, station] : record.custom.map((entry, i) => (i === index ? station : entry));
  return { version: 1, selected: station.id, custom };
}

export function withoutStation(record: StationRecord, id: string): StationRecord {
  return { version: 1, selected: BUILTIN_ID, custom: record.custom.filter((station) => station.id !== id) };
}

export function newStationId(random: Pick<Crypto, 'getRandomValues'> & Partial<Pick<Crypto, 'randomUUID'>> = crypto): string {
  return `custom-${random.randomUUID ? random.randomUUID() : uuidFromRandomBytes(random)}`;
}

// randomUUID exists only in secure contexts; a custom URL scheme may not count as one.
function uuidFromRandomBytes(random: Pick<Crypto, 'getRandomValues'>): string {
  const bytes = random.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40; // version 4
  bytes[8] = (bytes[8] & 0x3f) | 0x80; // RFC 9562 variant
  const hex = Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function loadRecord(storage: Pick<Storage, 'getItem'> | undefined): StationRecord {
  try {
    return readRecord(storage?.getItem(STORAGE_KEY) ?? null);
  } catch {
    return defaultRecord();
  }
}

/** Writes the record as the reader would read it back; false when storage refuses. */
export function saveRecord(storage: Pick<Storage, 'setItem'> | undefined, record: StationRecord): boolean {
  try {
    if (!storage) return false;
    storage.setItem(STORAGE_KEY, JSON.stringify(readRecord(JSON.stringify(record))));
    return true;
  } catch {
    return false;
  }
}
