import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  type ChoicesRecord,
  emptyChoices,
  MAX_ENTRIES,
  readChoices,
  type RememberedChoices,
  restoreChoices,
  restoredLine,
} from '../../src/choices';
import type { DiscoveryResponse } from '../../src/types';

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
  it('reads back a valid record as it is, one entry per station and client, the first kept', () => {
    const record: ChoicesRecord = { version: 1, entries: [entry({ client: 'codex' }), entry()] };
    expect(readChoices(JSON.stringify(record))).toEqual(record);
    const repeated = readChoices(stored([entry({ defaultModel: 'm1' }), entry()]));
    expect(repeated.entries).toEqual([entry({ defaultModel: 'm1' })]);
  });

  it('keeps at most the first entries (the newest)', () => {
    const many = Array.from({ length: MAX_ENTRIES + 5 }, (_, i) => entry({ baseUrl: `https://s${i}.example` }));
    const read = readChoices(stored(many));
    expect(read.entries).toHaveLength(MAX_ENTRIES);
    expect(read.entries[0].baseUrl).toBe('https://s0.example');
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

describe('handing the stored choices to the system', () => {
  type Global = { window?: unknown };
  afterEach(() => {
    delete (globalThis as Global).window;
  });

  /** A fresh copy of the module (its once-only state included), a handler and a storage. */
  async function setUp(stored: string | null, answer: (cmd: string) => unknown = () => emptyChoices()) {
    vi.resetModules();
    const sent: { cmd: string; args: Record<string, unknown> }[] = [];
    (globalThis as Global).window = {
      webkit: {
        messageHandlers: {
          ferrolink: {
            postMessage: async (message: { cmd: string; args: Record<string, unknown> }) => {
              sent.push(message);
              const reply = answer(message.cmd);
              if (reply instanceof Error) throw reply;
              return reply;
            },
          },
        },
      },
    };
    const items = new Map<string, string>(stored === null ? [] : [['ferrolink.choices.v1', stored]]);
    const storage = {
      getItem: (key: string) => items.get(key) ?? null,
      removeItem: (key: string) => void items.delete(key),
    } as Storage;
    const choices = await import('../../src/choices');
    return { sent, items, storage, choices };
  }

  it('sends the stored record once, removes it, then reads only from the system', async () => {
    const core: ChoicesRecord = { version: 1, entries: [entry({ client: 'codex' })] };
    // The system answers both commands with its merged record.
    const { sent, items, storage, choices } = await setUp(stored([entry(), { broken: true }]), () => core);
    const [first, second] = await Promise.all([choices.rememberedChoices(storage), choices.rememberedChoices(storage)]);
    expect(first).toEqual(core);
    expect(second).toEqual(core);
    await choices.migrateChoices(storage);
    expect(sent.filter((call) => call.cmd === 'migrate_choices')).toEqual([
      { cmd: 'migrate_choices', args: { record: { version: 1, entries: [entry()] } } },
    ]);
    expect(sent.filter((call) => call.cmd === 'remembered_choices')).toHaveLength(2);
    expect(items.has('ferrolink.choices.v1')).toBe(false);
  });

  it('keeps the stored record for the next start when the system refuses it', async () => {
    const { sent, items, storage, choices } = await setUp(stored([entry()]), (cmd) =>
      cmd === 'migrate_choices' ? new Error('无法保存') : emptyChoices(),
    );
    await expect(choices.rememberedChoices(storage)).resolves.toEqual(emptyChoices());
    expect(sent.map((call) => call.cmd)).toEqual(['migrate_choices', 'remembered_choices']);
    expect(items.has('ferrolink.choices.v1')).toBe(true);
  });

  it('sends nothing for an empty or unreadable record, and drops it', async () => {
    for (const text of [stored([]), '{', null]) {
      const { sent, items, storage, choices } = await setUp(text);
      await choices.migrateChoices(storage);
      expect(sent).toEqual([]);
      expect(items.size).toBe(0);
    }
  });

  it('counts a system that cannot answer as remembering nothing', async () => {
    const { storage, choices } = await setUp(null, () => new Error('无法读取'));
    await expect(choices.rememberedChoices(storage)).resolves.toEqual(emptyChoices());
  });
});
