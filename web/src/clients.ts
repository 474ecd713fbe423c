// The products, editions and restore families the page offers, with their display texts.
import type { Client, Family, RestoreClient } from './types';

export interface Product {
  id: Family;
  name: string;
  maker: string;
  hint: string;
  firstEdition: Client;
}

export interface Edition {
  client: Client;
  family: Family;
  name: string;
  label: string;
  hint: string;
}

export const PRODUCTS: readonly Product[] = [
  { id: 'codex', name: 'Codex', maker: 'OpenAI', hint: '桌面应用 · 终端', firstEdition: 'codex-desktop' },
  { id: 'claude', name: 'Claude', maker: 'Anthropic', hint: '桌面应用 · Claude Code', firstEdition: 'claude-desktop' },
];

export const EDITIONS: readonly Edition[] = [
  { client: 'codex-desktop', family: 'codex', name: 'Codex 桌面版', label: '桌面版', hint: '本地会话，与终端共用配置' },
  { client: 'codex', family: 'codex', name: 'Codex 终端版', label: '终端版', hint: 'CLI，与桌面版共用配置' },
  { client: 'claude-desktop', family: 'claude', name: 'Claude 桌面版', label: '桌面版', hint: 'Chat · Cowork · 本地 Code' },
  { client: 'claude', family: 'claude', name: 'Claude Code 终端版', label: '终端版', hint: 'Claude Code CLI，也适用于 IDE 内终端' },
  { client: 'claude-vscode', family: 'claude', name: 'Claude Code · VS Code', label: 'VS Code 扩展', hint: 'VS Code 默认用户配置' },
];

export const RESTORE_FAMILIES: readonly { client: RestoreClient; name: string }[] = [
  { client: 'claude-desktop', name: 'Claude 桌面版' },
  { client: 'claude', name: 'Claude Code · 终端' },
  { client: 'claude-vscode', name: 'Claude Code · VS Code' },
  { client: 'codex', name: 'Codex · 桌面与终端' },
];

export function familyOf(client: Client): Family {
  return client.startsWith('codex') ? 'codex' : 'claude';
}

export function editionOf(client: Client): Edition {
  return EDITIONS.find((edition) => edition.client === client) ?? EDITIONS[0];
}

/** codex-desktop shares codex's files and backup, so the restore side only knows codex. */
export function restoreClientOf(client: Client): RestoreClient {
  return client === 'codex-desktop' ? 'codex' : client;
}
