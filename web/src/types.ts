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

/** The station a client's own files point at now, read back from them. */
export interface Connection {
  /** The station's API root, normalised as a discovery normalises it. */
  baseUrl: string;
  model: string | null;
  /** Every model the files offer for this station, the default first. */
  models: string[];
  /** ferrolink's last import of this client wrote this station. */
  byFerrolink: boolean;
}

export interface ClientStatus {
  client: Client;
  hasBackup: boolean;
  pending: boolean;
  /** Why this client's backup record or pending marker cannot be used; imports stop on it. */
  stateError: string | null;
  configExists: boolean;
  configPath: string;
  /** Null when no station can be read from the client's files. */
  connection: Connection | null;
  compatibility: Compatibility;
}

export interface Status {
  sandbox: boolean;
  clients: ClientStatus[];
}

export interface ModelChoice {
  id: string;
  name: string;
  /** Why an import into the discovery's client would refuse this model; null or absent when it would not. */
  refusal?: string | null;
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
  /** What the system left out of the catalog, said once (ids that are not strings, for one). */
  warnings?: string[];
  /** Only when the discovery was asked to keep the typed key: whether it was kept, and why not. */
  keyRemembered?: boolean;
  keyringMessage?: string;
}

/** The system keyring: whether keys can be kept, else why not. */
export interface KeyringStatus {
  available: boolean;
  reason: string | null;
}

/** What the page may know of a kept key: whether there is one, and its masked form. */
export interface SavedKey {
  baseUrl: string;
  saved: boolean;
  maskedKey: string | null;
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
  /** The client to prepare for, of the discovery's family; the discovery's own when left out. */
  client?: Client;
  /** The import leaves the discovery for the next client of its family. */
  keepSession?: boolean;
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
  /** Seconds since 1970: the first import this backup holds the files from before. */
  createdAt: number | null;
  /** Seconds since 1970 of the newest import the restore undoes with it. */
  lastImportAt: number | null;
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

export interface FileChange {
  kind: string;
  path: string;
  /** The path with the home folder written as "~". */
  displayPath: string;
  /** The file is there now. */
  exists: boolean;
  /** The change removes the file (a restore of a file the import created). */
  deleted: boolean;
  changed: boolean;
  added: number;
  removed: number;
  /** Empty when nothing changes; null when the file cannot be shown without its key. */
  diff: string | null;
  /** Why the diff is not shown. */
  error: string | null;
}

export interface FileChanges {
  files: FileChange[];
}
