import { describe, expect, it } from 'vitest';
import {
  type ChoicesRecord,
  emptyChoices,
  MAX_ENTRIES,
  readChoices,
  type RememberedChoices,
  restoreChoices,
  restoredLine,
  withImported,
} from '../../src/choices';
import type { DiscoveryResponse, SelectionInput } from '../../src/types';

const STATION = 'https://relay.example';

function entry(overrides: Partial<RememberedChoices> = {}): RememberedChoices {
  return {
    baseUrl: STATION,
    client: 'claude',
    selectedModels: ['m1', 'm2'],
    defaultModel: 'm2',
    toolSearch: 'disabled',
    options: { claudeModels: { haiku: 'm1' }, artifactMode: 'disabled', webSearch: 'preserve' },
    ...overrides,
  };
}

function stored(entries: unknown[]): string {
  return JSON.stringify({ version: 1, entries });
}

function discovery(ids: string[], baseUrl = STATION): DiscoveryResponse {
  return { discoveryId: 'd', client: 'claude', baseUrl, models: ids.map((id) => ({ id, name: id })), capabilities: { models: {} } };
}

describe('remembered choices record', () => {
  it('reads back what was written, newest first, one entry per station and client', () => {
    const input: SelectionInput = {
      discoveryId: 'd',
      selectedModels: ['m3'],
      defaultModel: 'm3',
      toolSearch: 'auto',
      options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'live' },
    };
    let record: ChoicesRecord = { version: 1, entries: [entry(), entry({ client: 'codex' })] };
    record = withImported(record, STATION, 'codex', input);
    const read = readChoices(JSON.stringify(record));
    expect(read).toEqual(record);
    expect(read.entries.map((e) => e.client)).toEqual(['codex', 'claude']);
    expect(read.entries[0].selectedModels).toEqual(['m3']);
    expect(JSON.stringify(read)).not.toContain('discoveryId');
  });

  it('keeps at most the newest entries', () => {
    let record = emptyChoices();
    for (let i = 0; i < MAX_ENTRIES + 5; i++) {
      record = withImported(record, `https://s${i}.example`, 'codex', {
        discoveryId: 'd',
        selectedModels: ['m'],
        defaultModel: 'm',
        toolSearch: 'auto',
        options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' },
      });
    }
    expect(record.entries).toHaveLength(MAX_ENTRIES);
    expect(record.entries[0].baseUrl).toBe(`https://s${MAX_ENTRIES + 4}.example`);
  });

  const broken: [string, string | null][] = [
    ['nothing stored', null],
    ['not JSON', '{'],
    ['another version', JSON.stringify({ version: 2, entries: [entry()] })],
    ['entries not a list', JSON.stringify({ version: 1, entries: {} })],
  ];
  it.each(broken)('reads %s as empty', (_, text) => {
    expect(readChoices(text)).toEqual(emptyChoices());
  });

  const dropped: [string, unknown][] = [
    ['an unknown client', entry({ client: 'cursor' as never })],
    ['no models', entry({ selectedModels: [] })],
    ['a default not ticked', entry({ defaultModel: 'm9' })],
    ['a repeated model', entry({ selectedModels: ['m1', 'm1'], defaultModel: 'm1' })],
    ['a model id with a control character', entry({ selectedModels: ['m\u0085'], defaultModel: 'm\u0085' })],
    ['a model id over 200 bytes', entry({ selectedModels: ['模'.repeat(67)], defaultModel: '模'.repeat(67) })],
    ['201 models', entry({ selectedModels: Array.from({ length: 201 }, (_, i) => `m${i}`), defaultModel: 'm0' })],
    ['an unknown tool search mode', entry({ toolSearch: 'always' as never })],
    ['a role model not ticked', entry({ options: { claudeModels: { opus: 'm9' }, artifactMode: 'preserve', webSearch: 'preserve' } })],
    ['an unknown role', entry({ options: { claudeModels: { poet: 'm1' } as never, artifactMode: 'preserve', webSearch: 'preserve' } })],
    ['an unknown web search mode', entry({ options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'always' as never } })],
    ['no address', entry({ baseUrl: '' })],
  ];
  it.each(dropped)('drops an entry with %s and keeps the others', (_, bad) => {
    const good = entry({ client: 'codex' });
    expect(readChoices(stored([bad, good])).entries).toEqual([good]);
  });

  it('holds no key, whatever was put into the record', () => {
    const withKey = { ...entry(), apiKey: 'sk-secret', options: { ...entry().options, apiKey: 'sk-secret' } };
    expect(JSON.stringify(readChoices(stored([withKey])))).not.toContain('sk-secret');
  });
});

describe('restoring the choices after a discovery', () => {
  const record: ChoicesRecord = { version: 1, entries: [entry({ selectedModels: ['m1', 'gone', 'm2', 'blocked'], defaultModel: 'm2' })] };
  const selectable = (id: string) => id !== 'blocked';

  it('ticks the remembered models the station still lists, keeps the default and counts the rest', () => {
    const restored = restoreChoices(record, discovery(['m2', 'm1', 'blocked', 'new']), 'claude', selectable);
    expect(restored).toEqual({
      selection: { ids: ['m1', 'm2'], defaultModel: 'm2' },
      toolSearch: 'disabled',
      options: entry().options,
      kept: 2,
      skipped: 2,
    });
    expect(restoredLine(restored!)).toBe('已勾选上次导入的 2 个模型；2 个已不在可选列表中，已跳过。');
  });

  it('passes the default on when it is gone, and says when nothing came back', () => {
    const withoutDefault = restoreChoices(record, discovery(['m1']), 'claude', selectable);
    expect(withoutDefault?.selection).toEqual({ ids: ['m1'], defaultModel: 'm1' });
    const none = restoreChoices(record, discovery(['other']), 'claude', selectable)!;
    expect(none.selection).toEqual({ ids: [], defaultModel: '' });
    expect(restoredLine(none)).toBe('上次导入的模型中，4 个已不在可选列表中，已跳过。');
    expect(restoredLine({ ...none, kept: 3, skipped: 0 })).toBe('已勾选上次导入的 3 个模型。');
  });

  it('remembers per station and per client', () => {
    expect(restoreChoices(record, discovery(['m1']), 'claude-vscode', selectable)).toBeNull();
    expect(restoreChoices(record, discovery(['m1'], 'https://other.example'), 'claude', selectable)).toBeNull();
  });
});
