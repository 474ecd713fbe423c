// The JSON the system exchanges with the page (camelCase keys as the commands send them).

export type Client = 'claude' | 'codex' | 'claude-desktop' | 'claude-vscode' | 'codex-desktop';
export type Family = 'codex' | 'claude';
export type RestoreClient = 'claude-desktop' | 'claude' | 'claude-vscode' | 'codex';
export type State = 'supported' | 'unsupported' | 'unknown';

export interface Compatibility {
  installed: boolean;
  version: string | null;
  warnings: string[];
  blocked: string | null;
}

export interface ClientStatus {
  client: Client;
  hasBackup: boolean;
  pending: boolean;
  configExists: boolean;
  configPath: string;
  compatibility: Compatibility;
}

export interface Status {
  sandbox: boolean;
  clients: ClientStatus[];
}

export interface ModelChoice {
  id: string;
  name: string;
}

export interface Capability {
  status: State;
  reason: string;
}

export interface DiscoveryResponse {
  discoveryId: string;
  client: Client;
  baseUrl: string;
  models: ModelChoice[];
  capabilities: { models: Record<string, { messages: Capability; claude_tool_search: Capability }> };
}

export type ToolSearchMode = 'auto' | 'disabled' | 'enabled';
export type ArtifactMode = 'preserve' | 'disabled' | 'enabled';
export type WebSearchMode = 'preserve' | 'disabled' | 'cached' | 'live';
export type ClaudeRole = 'haiku' | 'sonnet' | 'opus' | 'fable' | 'subagent';

export interface SetupOptions {
  claudeModels: Partial<Record<ClaudeRole, string>>;
  artifactMode: ArtifactMode;
  webSearch: WebSearchMode;
}

export interface Selection {
  ids: string[];
  defaultModel: string;
}

export interface SelectionInput {
  discoveryId: string;
  selectedModels: string[];
  defaultModel: string;
  toolSearch: ToolSearchMode;
  options: SetupOptions;
}

export interface SetupPreview {
  toolSearchEnabled: boolean;
  toolSearchState: State;
  summary: string;
  warnings: string[];
  blocked: string | null;
  details: string[];
}

export interface ImportResult {
  client: Client;
  model: string;
  selectedModels: string[];
  baseUrl: string;
  changed: boolean;
  configPath: string;
  nextSteps: string[];
  warnings: string[];
}

export interface RestoreFile {
  label: string;
  path: string;
  existedBefore: boolean;
  modifiedSinceImport: boolean;
}

export interface RestorePoint {
  client: RestoreClient;
  available: boolean;
  pending: boolean;
  createdAt: number | null;
  files: RestoreFile[];
  reviewId: string | null;
  error: string | null;
}

export interface RestoreResult {
  client: RestoreClient;
  restoredFiles: number;
  safetyBackupPath: string;
  wasPending: boolean;
}
