import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import {
  applySelection,
  CLAUDE_ROLES,
  effectiveOptions,
  EMPTY_SELECTION,
  filterModels,
  initialOptions,
  isSelectable,
  MAX_SELECTED,
  previewKey,
  refusalOf,
  selectAll,
  toggleModel,
} from '../../src/selection';
import type { Client, DiscoveryResponse, Selection, SetupOptions, State } from '../../src/types';

const ids = (count: number, prefix = 'm') => Array.from({ length: count }, (_, i) => `${prefix}${i + 1}`);

describe('selection rule', () => {
  const cases: [string, Selection, string[], Selection][] = [
    ['first tick becomes the default', { ids: [], defaultModel: '' }, ['a'], { ids: ['a'], defaultModel: 'a' }],
    ['default stays', { ids: ['a', 'b'], defaultModel: 'b' }, ['a', 'b', 'c'], { ids: ['a', 'b', 'c'], defaultModel: 'b' }],
    ['unticked default passes on', { ids: ['a', 'b', 'c'], defaultModel: 'a' }, ['b', 'c'], { ids: ['b', 'c'], defaultModel: 'b' }],
    ['nothing left, no default', { ids: ['a'], defaultModel: 'a' }, [], { ids: [], defaultModel: '' }],
    ['repeats dropped, first kept', { ids: [], defaultModel: '' }, ['b', 'a', 'b'], { ids: ['b', 'a'], defaultModel: 'b' }],
  ];
  it.each(cases)('%s', (_, old, next, expected) => {
    expect(applySelection(old, next)).toEqual(expected);
  });

  it('stops at 200: a 201st tick changes nothing', () => {
    const full = applySelection({ ids: [], defaultModel: '' }, ids(200));
    expect(full.ids).toHaveLength(200);
    expect(toggleModel(full, 'm201', true)).toEqual(full);
  });

  it('unticking passes the default to the earliest remaining model', () => {
    const picked = toggleModel(toggleModel(toggleModel({ ids: [], defaultModel: '' }, 'c', true), 'a', true), 'b', true);
    expect(toggleModel(picked, 'c', false)).toEqual({ ids: ['a', 'b'], defaultModel: 'a' });
  });
});

describe('select-all', () => {
  it('adds the visible models after the earlier selection and stops at 200', () => {
    const old = { ids: ['x1', 'x2'], defaultModel: 'x2' };
    const next = selectAll(old, ids(250));
    expect(next.ids.slice(0, 3)).toEqual(['x1', 'x2', 'm1']);
    expect(next.ids).toHaveLength(200);
    expect(next.defaultModel).toBe('x2');
  });

  it('clears only the visible models when all of them are selected', () => {
    const old = { ids: ['x1', 'm1', 'm2'], defaultModel: 'm1' };
    expect(selectAll(old, ['m1', 'm2'])).toEqual({ ids: ['x1'], defaultModel: 'x1' });
  });

  it('adds when only some visible models are selected', () => {
    expect(selectAll({ ids: ['m2'], defaultModel: 'm2' }, ['m1', 'm2'])).toEqual({ ids: ['m2', 'm1'], defaultModel: 'm2' });
  });
});

describe('rules shared with the core (tests/selection_rules.json)', () => {
  const rules = JSON.parse(readFileSync(new URL('../../../tests/selection_rules.json', import.meta.url), 'utf8')) as {
    clients: Client[];
    maxSelected: number;
    roles: string[];
    refusedRoles: string[];
    optionsAllowed: Record<Client, (keyof SetupOptions)[]>;
    models: { id: string; messages?: State; selectable: Client[] }[];
  };
  const discoveryWith = (id: string, messages: State | undefined) =>
    ({
      capabilities: {
        models: messages
          ? { [id]: { messages: { status: messages, reason: '' }, claude_tool_search: { status: 'unknown', reason: '' } } }
          : {},
      },
    }) as unknown as DiscoveryResponse;
  const rows = rules.models.flatMap((row) =>
    rules.clients.map((client) => [row.id, client, row.messages ?? 'no verdict', row.selectable.includes(client), row] as const),
  );

  it.each(rows)('%j for %s (messages %s) selectable -> %s', (id, client, _, selectable, row) => {
    expect(isSelectable(client, discoveryWith(id, row.messages), id)).toBe(selectable);
  });

  it('stops at the same count the core accepts', () => {
    expect(MAX_SELECTED).toBe(rules.maxSelected);
    expect(applySelection(EMPTY_SELECTION, ids(rules.maxSelected + 1)).ids).toHaveLength(rules.maxSelected);
  });

  it('sends the roles the core accepts and drops the ones it refuses', () => {
    expect(CLAUDE_ROLES).toEqual(rules.roles);
    const claudeModels = Object.fromEntries([...rules.roles, ...rules.refusedRoles].map((role) => [role, 'm1']));
    const sent = effectiveOptions('claude', { ...initialOptions(), claudeModels }, ['m1']);
    expect(Object.keys(sent.claudeModels)).toEqual(rules.roles);
  });

  const edited: SetupOptions = { claudeModels: { opus: 'm1' }, artifactMode: 'enabled', webSearch: 'live' };
  it.each(rules.clients)('sends for %s only the options the core accepts from it', (client) => {
    const sent = effectiveOptions(client, edited, ['m1']);
    const changed = (Object.keys(edited) as (keyof SetupOptions)[]).filter(
      (option) => JSON.stringify(sent[option]) !== JSON.stringify(initialOptions()[option]),
    );
    expect(changed).toEqual(rules.optionsAllowed[client]);
  });
});

describe('route verdicts and search', () => {
  const discovery = {
    capabilities: {
      models: {
        'claude-opus-4': {
          messages: { status: 'unsupported', reason: '' },
          claude_tool_search: { status: 'unknown', reason: '' },
        },
        'claude-sonnet-4-5': {
          messages: { status: 'supported', reason: '' },
          claude_tool_search: { status: 'unknown', reason: '' },
        },
      },
    },
  } as unknown as DiscoveryResponse;
  const verdicts: [Client, string, boolean][] = [
    ['claude', 'claude-opus-4', false],
    ['claude', 'claude-sonnet-4-5', true],
    ['claude', 'claude-haiku-4-5', true],
    ['codex', 'claude-opus-4', true],
    ['claude', 'constructor', true],
    ['claude', '__proto__', true],
  ];
  it.each(verdicts)('%s %s selectable -> %s (route verdict)', (client, id, selectable) => {
    expect(isSelectable(client, discovery, id)).toBe(selectable);
  });

  it('searches id and name, case-insensitively, after trimming', () => {
    const models = [
      { id: 'gpt-4o', name: 'GPT-4o' },
      { id: 'claude-sonnet-4-5', name: 'Claude Sonnet 4.5' },
    ];
    expect(filterModels(models, '  SONNET 4.5 ').map((model) => model.id)).toEqual(['claude-sonnet-4-5']);
    expect(filterModels(models, '4o claude')).toEqual([]);
    expect(filterModels(models, '')).toEqual(models);
  });
});

describe('refusals from the discovery', () => {
  const discovery = {
    client: 'claude',
    models: [
      { id: 'claude-sonnet-4-5', name: 'Sonnet', refusal: null },
      { id: 'claude-legacy', name: 'Legacy', refusal: '这些模型尚不支持当前客户端的对话协议：claude-legacy。' },
      { id: 'claude-haiku-4-5', name: 'Haiku' },
    ],
    capabilities: { models: {} },
  } as unknown as DiscoveryResponse;
  const cases: [Client, string, string | null, boolean][] = [
    ['claude', 'claude-sonnet-4-5', null, true],
    ['claude', 'claude-legacy', '这些模型尚不支持当前客户端的对话协议：claude-legacy。', false],
    ['claude', 'claude-haiku-4-5', null, true],
    ['claude', 'constructor', null, true],
    // Meant for the client the discovery was made for: another client of the family has its own rules.
    ['claude-vscode', 'claude-legacy', null, true],
  ];
  it.each(cases)('%s %s: refusal %j, selectable %s', (client, id, refusal, selectable) => {
    expect(refusalOf(client, discovery, id)).toBe(refusal);
    expect(isSelectable(client, discovery, id)).toBe(selectable);
  });
});

describe('effective options', () => {
  const edited: SetupOptions = {
    claudeModels: { opus: 'a', haiku: 'gone', subagent: 'b' },
    artifactMode: 'disabled',
    webSearch: 'live',
  };
  const initial = { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' };
  const cases: [Client, SetupOptions][] = [
    ['codex', { ...initial, webSearch: 'live' } as SetupOptions],
    ['codex-desktop', { ...initial, webSearch: 'live' } as SetupOptions],
    ['claude-desktop', initial as SetupOptions],
    ['claude', { claudeModels: { opus: 'a', subagent: 'b' }, artifactMode: 'disabled', webSearch: 'preserve' }],
    ['claude-vscode', { claudeModels: { opus: 'a', subagent: 'b' }, artifactMode: 'disabled', webSearch: 'preserve' }],
  ];
  it.each(cases)('%s', (client, expected) => {
    expect(effectiveOptions(client, edited, ['a', 'b'])).toEqual(expected);
  });

  it('ignores roles that are not Claude Code roles', () => {
    const odd = { ...edited, claudeModels: { default: 'a' } } as unknown as SetupOptions;
    expect(effectiveOptions('claude', odd, ['a']).claudeModels).toEqual({});
  });
});

describe('preview key', () => {
  const options = effectiveOptions('claude', { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' }, []);
  const base = previewKey('d1', { ids: ['a', 'b'], defaultModel: 'a' }, 'auto', options);
  const changes: [string, string][] = [
    ['another discovery', previewKey('d2', { ids: ['a', 'b'], defaultModel: 'a' }, 'auto', options)],
    ['no discovery', previewKey(null, { ids: ['a', 'b'], defaultModel: 'a' }, 'auto', options)],
    ['another order', previewKey('d1', { ids: ['b', 'a'], defaultModel: 'a' }, 'auto', options)],
    ['another default', previewKey('d1', { ids: ['a', 'b'], defaultModel: 'b' }, 'auto', options)],
    ['another tool search', previewKey('d1', { ids: ['a', 'b'], defaultModel: 'a' }, 'enabled', options)],
    ['other options', previewKey('d1', { ids: ['a', 'b'], defaultModel: 'a' }, 'auto', { ...options, artifactMode: 'enabled' })],
  ];
  it.each(changes)('changes with %s', (_, key) => {
    expect(key).not.toBe(base);
  });

  it('is the JSON list of the four values, equal for equal inputs', () => {
    expect(JSON.parse(base)).toEqual(['d1', { ids: ['a', 'b'], defaultModel: 'a' }, 'auto', options]);
    expect(previewKey('d1', { ids: ['a', 'b'], defaultModel: 'a' }, 'auto', { ...options })).toBe(base);
  });
});
