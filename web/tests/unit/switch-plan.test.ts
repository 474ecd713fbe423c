import { describe, expect, it } from 'vitest';
import type { ChoicesRecord, RememberedChoices } from '../../src/choices';
import { fileGroups, stationLabel, switchCandidates, usersOf } from '../../src/connections';
import { discoveryClients, planInput, planSwitch } from '../../src/switch-plan';
import type { Client, ClientStatus, Connection, DiscoveryResponse, Status } from '../../src/types';

const OLD = 'https://old.example';
const NEW = 'https://new.example';

function client(name: Client, connection: Partial<Connection> | null, blocked: string | null = null): ClientStatus {
  return {
    client: name,
    hasBackup: true,
    pending: false,
    stateError: null,
    configExists: true,
    configPath: `/home/user/${name}`,
    connection: connection && { baseUrl: OLD, model: null, models: [], byFerrolink: true, ...connection },
    compatibility: { installed: true, version: null, warnings: [], blocked },
  };
}

function status(clients: ClientStatus[]): Status {
  return { sandbox: false, clients };
}

function discovery(ids: string[], verdicts: Record<string, 'unsupported'> = {}): DiscoveryResponse {
  const models: DiscoveryResponse['capabilities']['models'] = {};
  for (const [id, verdict] of Object.entries(verdicts)) {
    models[id] = { messages: { status: verdict, reason: '' }, claude_tool_search: { status: 'unknown', reason: '' } };
  }
  return { discoveryId: 'd1', client: 'claude', baseUrl: NEW, models: ids.map((id) => ({ id, name: id })), capabilities: { models } };
}

function remembered(overrides: Partial<RememberedChoices>): RememberedChoices {
  return {
    baseUrl: NEW,
    client: 'claude',
    selectedModels: ['m1'],
    defaultModel: 'm1',
    toolSearch: 'disabled',
    options: { claudeModels: {}, artifactMode: 'disabled', webSearch: 'preserve' },
    ...overrides,
  };
}

const record = (...entries: RememberedChoices[]): ChoicesRecord => ({ version: 1, entries });

describe('which station each client is on', () => {
  const stations = [{ id: 'custom-a', name: '旧站', baseUrl: OLD }];

  it('names a station from the list, else by its host', () => {
    expect(stationLabel(OLD, stations)).toBe('旧站');
    expect(stationLabel('https://relay.example:8443/api', stations)).toBe('relay.example:8443');
    expect(stationLabel('not a url', stations)).toBe('not a url');
  });

  it('counts the two Codex entry points once, and marks each station with the clients on it', () => {
    const both = status([
      client('codex-desktop', { baseUrl: NEW }),
      client('codex', { baseUrl: NEW }),
      client('claude', { baseUrl: OLD }),
      client('claude-desktop', null),
      client('claude-vscode', { baseUrl: NEW, byFerrolink: false }),
    ]);
    expect(fileGroups(both).map(({ group }) => group)).toEqual(['claude-desktop', 'claude', 'claude-vscode', 'codex']);
    expect(usersOf(both, NEW)).toEqual(['Claude Code · VS Code', 'Codex · 桌面与终端']);
    expect(usersOf(both, OLD)).toEqual(['Claude Code · 终端']);
    expect(usersOf(null, OLD)).toEqual([]);
  });

  it('offers to switch only what ferrolink connected to another station', () => {
    const clients = status([
      client('codex-desktop', { baseUrl: OLD }, '未安装桌面版'),
      client('codex', { baseUrl: OLD }),
      client('claude', { baseUrl: NEW }),
      client('claude-desktop', null),
      client('claude-vscode', { baseUrl: OLD, byFerrolink: false }),
    ]);
    const candidates = switchCandidates(clients, NEW);
    expect(candidates.map(({ group, status }) => [group, status.client])).toEqual([['codex', 'codex']]);
  });
});

describe('carrying a client over to another station', () => {
  const claude = fileGroups(status([client('claude', { model: 'm2', models: ['m2', 'm1', 'gone', 'm1'] })]))[0];

  it('keeps the current models the new station offers, the default among them, and names the rest', () => {
    const plan = planSwitch(claude, discovery(['m1', 'm2', 'm3']), record());
    expect(plan).toMatchObject({
      client: 'claude',
      fromBaseUrl: OLD,
      source: 'current',
      selection: { ids: ['m2', 'm1'], defaultModel: 'm2' },
      toolSearch: 'auto',
      options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'preserve' },
      dropped: ['gone'],
    });
  });

  it('passes the default on when the station lacks it, and drops what the client cannot take', () => {
    const plan = planSwitch(claude, discovery(['m1', 'gone'], { gone: 'unsupported' }), record());
    expect(plan.selection).toEqual({ ids: ['m1'], defaultModel: 'm1' });
    expect(plan.dropped).toEqual(['m2', 'gone']);
  });

  it('prefers what was chosen at the new station last time, with its options', () => {
    const choices = record(
      remembered({ selectedModels: ['m3', 'm1'], defaultModel: 'm1', options: { claudeModels: { haiku: 'm3' }, artifactMode: 'enabled', webSearch: 'preserve' } }),
    );
    const plan = planSwitch(claude, discovery(['m1', 'm2', 'm3']), choices);
    expect(plan.source).toBe('remembered');
    expect(plan.selection).toEqual({ ids: ['m3', 'm1'], defaultModel: 'm1' });
    expect(plan.options.claudeModels).toEqual({ haiku: 'm3' });
    expect(plan.dropped).toEqual([]);
  });

  it('carries the options chosen with the current models at the old station', () => {
    const choices = record(remembered({ baseUrl: OLD, client: 'codex-desktop', selectedModels: ['gpt-5'], defaultModel: 'gpt-5', options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'live' } }));
    const codex = fileGroups(status([client('codex', { model: 'gpt-5', models: [] })]))[0];
    const plan = planSwitch(codex, { ...discovery(['gpt-5']), client: 'codex' }, choices);
    expect(plan.source).toBe('current');
    expect(plan.selection).toEqual({ ids: ['gpt-5'], defaultModel: 'gpt-5' });
    expect(plan.options.webSearch).toBe('live');
    expect(planInput(plan, discovery(['gpt-5']), true)).toEqual({
      discoveryId: 'd1',
      selectedModels: ['gpt-5'],
      defaultModel: 'gpt-5',
      toolSearch: 'disabled',
      options: { claudeModels: {}, artifactMode: 'preserve', webSearch: 'live' },
      client: 'codex',
      keepSession: true,
    });
  });

  it('leaves nothing to import when the station offers none of the models', () => {
    const plan = planSwitch(claude, discovery(['other']), record());
    expect(plan.selection.ids).toEqual([]);
    expect(plan.dropped).toEqual(['m2', 'm1', 'gone']);
  });

  it('fetches once per family, with the first client of each', () => {
    const groups = fileGroups(
      status([client('claude-desktop', {}), client('claude', {}), client('codex-desktop', {}), client('codex', {})]),
    );
    expect([...discoveryClients(groups)]).toEqual([
      ['claude', 'claude-desktop'],
      ['codex', 'codex-desktop'],
    ]);
  });
});
