import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import {
  BUILTIN_STATION,
  checkStationDraft,
  defaultRecord,
  loadRecord,
  MESSAGES,
  newStationId,
  normalizeAddress,
  readRecord,
  saveRecord,
  type StationRecord,
  withoutStation,
  withStation,
} from '../../src/stations';
import { builtInStationUrl } from '../../vite.config';

const builtin = BUILTIN_STATION ?? expect.unreachable('the unit tests run a build with a built-in station');

describe('built-in station of a build', () => {
  it.each([
    ['unset', '', ''],
    ['blank', '  ', ''],
    ['the reserved placeholder', 'https://api.ferrolink.example', ''],
    ['a host under .invalid', 'https://relay.invalid/v1', ''],
    ['a real address with /v1/', 'https://relay.example.net/v1/', 'https://relay.example.net'],
    ['a real address with a path', 'https://Relay.Example.NET/api/', 'https://relay.example.net/api'],
  ])('%s gives %j', (_, setting, url) => {
    expect(builtInStationUrl(setting)).toBe(url);
  });

  it.each(['relay.example.net', 'http://relay.example.net', 'https://u:p@relay.example.net', 'https://relay.example.net/?k=1'])(
    'stops the build on %s',
    (setting) => expect(() => builtInStationUrl(setting)).toThrow(/FERROLINK_DEFAULT_STATION_URL/),
  );
});

// The table the browser tests also type into the station dialog, in Chromium and in the window.
const table = JSON.parse(readFileSync(new URL('../address-rule/cases.json', import.meta.url), 'utf8')) as {
  cases: { typed: string; baseUrl?: string; message?: string }[];
};
const expand = (text: string) => text.replace(/\{([^*{}]+)\*(\d+)\}/gu, (_, unit: string, times: string) => unit.repeat(Number(times)));

describe('address rule', () => {
  it.each(table.cases)('$typed', ({ typed, baseUrl, message }) => {
    const expected = message === undefined ? { ok: true, value: expand(baseUrl!) } : { ok: false, message };
    expect(normalizeAddress(expand(typed))).toEqual(expected);
  });

  it('names the example address in the parse message', () => {
    expect(MESSAGES.unparsable).toBe('请填写完整的 API 地址，例如 https://relay.example/v1。');
  });
});

const station = (n: number, extra: Record<string, unknown> = {}) => ({
  id: `custom-${n}`,
  name: `站点 ${n}`,
  baseUrl: `https://s${n}.example`,
  ...extra,
});

describe('record reader', () => {
  const fallbacks: [string, string | null][] = [
    ['no text', null],
    ['not JSON', '{'],
    ['an array', '[]'],
    ['version 2', JSON.stringify({ version: 2, selected: 'ferrolink', custom: [] })],
    ['version "1"', JSON.stringify({ version: '1', selected: 'ferrolink', custom: [] })],
    ['custom not an array', JSON.stringify({ version: 1, selected: 'ferrolink', custom: {} })],
  ];
  it.each(fallbacks)('gives the default record for %s', (_, text) => {
    expect(readRecord(text)).toEqual(defaultRecord());
  });

  it('keeps the first 30 of 35 stations; a selection among the dropped ones falls back', () => {
    const custom: unknown[] = Array.from({ length: 35 }, (_, i) => station(i + 1));
    const record = readRecord(JSON.stringify({ version: 1, selected: 'custom-31', custom }));
    expect(record.custom).toHaveLength(30);
    expect(record.custom[0]).toEqual({ id: 'custom-1', name: '站点 1', baseUrl: 'https://s1.example' });
    expect(record.custom[29].id).toBe('custom-30');
    expect(record.selected).toBe('ferrolink');
  });

  it('reads only the first 30 entries: invalid ones among them are dropped, not replaced', () => {
    const custom: unknown[] = Array.from({ length: 35 }, (_, i) => station(i + 1));
    custom.splice(2, 0, 'not an object', station(99, { id: 'custom-1' }), station(98, { baseUrl: 'https://s2.example/' }));
    const record = readRecord(JSON.stringify({ version: 1, selected: 'custom-28', custom }));
    expect(record.custom.map((entry) => entry.id)).toEqual(Array.from({ length: 27 }, (_, i) => `custom-${i + 1}`));
    expect(record.selected).toBe('ferrolink');
  });

  const dropped: [string, Record<string, unknown>][] = [
    ['an id without the prefix', { id: 'mine-1' }],
    ['an id with a slash', { id: 'custom-a/b' }],
    ['an id of 81 characters after the prefix', { id: `custom-${'a'.repeat(81)}` }],
    ['the built-in id', { id: 'ferrolink' }],
    ['a blank name', { name: '   ' }],
    ['a name of 33 characters', { name: 'n'.repeat(33) }],
    ['a name with a control character', { name: 'a\u0007b' }],
    ['a name that is not a string', { name: 5 }],
    ['an address that is not a string', { baseUrl: null }],
    ['an address the rule refuses', { baseUrl: 'http://relay.example' }],
    ['a host the URL Standard refuses', { baseUrl: 'https://exa%20mple.example' }],
    ['the built-in address', { baseUrl: `${builtin.baseUrl}/v1/` }],
  ];
  it.each(dropped)('drops a station with %s', (_, extra) => {
    const record = readRecord(JSON.stringify({ version: 1, selected: 'custom-1', custom: [station(1, extra)] }));
    expect(record).toEqual(defaultRecord());
  });

  it('trims names, normalises a hand-written address and keeps a valid selection', () => {
    const text = JSON.stringify({ version: 1, selected: 'custom-7', custom: [station(7, { name: '  七  ', baseUrl: 'HTTPS://S7.example/v1/' })] });
    expect(readRecord(text)).toEqual({
      version: 1,
      selected: 'custom-7',
      custom: [{ id: 'custom-7', name: '七', baseUrl: 'https://s7.example' }],
    });
  });

  it('drops a hand-written station with an endpoint path and keeps the valid one after it', () => {
    const custom = [station(1, { baseUrl: 'https://e12.test/chat/completions' }), station(2)];
    const record = readRecord(JSON.stringify({ version: 1, selected: 'custom-2', custom }));
    expect(record).toEqual({ version: 1, selected: 'custom-2', custom: [station(2)] });
  });

  // The rule removes one "/v1", so applying it again to what it produced would change the station
  // (".../v1/v1" saved as ".../v1") or drop it (".../responses/v1/v1" saved as ".../responses/v1").
  const accepted = table.cases.filter((entry) => entry.baseUrl !== undefined);
  it.each(accepted)('keeps the station saved from $typed over a reload and a save after it', ({ typed, baseUrl }) => {
    const saved = checkStationDraft({ name: '站', address: expand(typed) }, defaultRecord(), null, () => 'custom-1');
    const expected = { id: 'custom-1', name: '站', baseUrl: expand(baseUrl!) };
    expect(saved).toEqual({ ok: true, value: expected });
    const storage = new Map<string, string>();
    const page = { getItem: (key: string) => storage.get(key) ?? null, setItem: (key: string, text: string) => void storage.set(key, text) };
    expect(saveRecord(page, withStation(defaultRecord(), expected))).toBe(true);
    expect(saveRecord(page, loadRecord(page))).toBe(true);
    expect(loadRecord(page)).toEqual({ version: 1, selected: 'custom-1', custom: [expected] });
  });
});

describe('station dialog checks', () => {
  const record: StationRecord = {
    version: 1,
    selected: 'custom-1',
    custom: [
      { id: 'custom-1', name: 'My Station', baseUrl: 'https://one.example' },
      { id: 'custom-2', name: '第二站', baseUrl: 'https://two.example' },
    ],
  };
  const newId = () => 'custom-new';
  const cases: [string, string, string, string | null, string][] = [
    ['blank name', ' ', 'relay.example', null, MESSAGES.name],
    ['name before address', 'n'.repeat(33), 'relay.example', null, MESSAGES.name],
    ['control character', 'a\tb', 'https://three.example', null, MESSAGES.name],
    ['bare host', '三', 'three.example', null, MESSAGES.unparsable],
    ['plain http', '三', 'http://three.example', null, MESSAGES.notHttps],
    ['address with /v1/ of another', '三', 'https://two.example/v1/', null, MESSAGES.duplicateAddress],
    ['built-in address', '三', `${builtin.baseUrl}/v1`, null, MESSAGES.duplicateAddress],
    ['address before name', 'my station', 'https://one.example', null, MESSAGES.duplicateAddress],
    ['name in another case', 'my station', 'https://three.example', null, MESSAGES.duplicateName],
    ['built-in name', 'FerroLink', 'https://three.example', null, MESSAGES.duplicateName],
    ['edit into another name', '第二站', 'https://one.example', 'custom-1', MESSAGES.duplicateName],
  ];
  it.each(cases)('refuses %s', (_, name, address, editingId, message) => {
    expect(checkStationDraft({ name, address }, record, editingId, newId)).toEqual({ ok: false, message });
  });

  it('lets an edited station keep its own name and address', () => {
    const checked = checkStationDraft({ name: 'My Station', address: 'https://one.example/v1/' }, record, 'custom-1', newId);
    expect(checked).toEqual({ ok: true, value: record.custom[0] });
  });

  it('refuses a 31st custom station but still lets one of the 30 be edited', () => {
    const full: StationRecord = { ...defaultRecord(), custom: Array.from({ length: 30 }, (_, i) => ({ ...station(i), baseUrl: `https://s${i}.example` })) };
    expect(checkStationDraft({ name: '新', address: 'https://new.example' }, full, null, newId)).toEqual({ ok: false, message: MESSAGES.full });
    expect(checkStationDraft({ name: '新', address: 'https://new.example' }, full, 'custom-3', newId).ok).toBe(true);
  });

  it('saves a new station at the end and selects it; deleting selects the built-in one', () => {
    const checked = checkStationDraft({ name: ' 三 ', address: 'https://three.example/v1' }, record, null, newId);
    expect(checked).toEqual({ ok: true, value: { id: 'custom-new', name: '三', baseUrl: 'https://three.example' } });
    if (!checked.ok) return;
    const saved = withStation(record, checked.value);
    expect(saved.custom.map((entry) => entry.id)).toEqual(['custom-1', 'custom-2', 'custom-new']);
    expect(saved.selected).toBe('custom-new');
    const edited = withStation(saved, { ...record.custom[0], name: '改名' });
    expect(edited.custom.map((entry) => entry.name)).toEqual(['改名', '第二站', '三']);
    expect(withoutStation(edited, 'custom-2')).toEqual({ version: 1, selected: 'ferrolink', custom: [edited.custom[0], edited.custom[2]] });
  });
});

describe('new station ids', () => {
  const pattern = /^custom-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
  it('use randomUUID where the page is a secure context', () => {
    expect(newStationId()).toMatch(pattern);
  });
  it('fall back to random bytes where randomUUID is missing, and pass the record rules', () => {
    const ids = new Set(Array.from({ length: 50 }, () => newStationId({ getRandomValues: (array) => crypto.getRandomValues(array) })));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(pattern);
    const [id] = ids;
    const text = JSON.stringify({ version: 1, selected: id, custom: [{ id, name: 'x', baseUrl: 'https://x.example' }] });
    expect(readRecord(text).selected).toBe(id);
  });
});
