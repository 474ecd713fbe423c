// What the import will do: the per-client options and the live preview.
import type { ComponentChildren } from 'preact';
import { FileChanges } from '../file-changes';
import { Isolated } from '../isolated';
import { CLAUDE_ROLES } from '../selection';
import type { ArtifactMode, ClaudeRole, ToolSearchMode, WebSearchMode } from '../types';
import type { Wizard } from '../wizard';
import './review.css';

type Choices<T extends string> = readonly (readonly [T, string])[];

const TOOL_SEARCH: Choices<ToolSearchMode> = [
  ['auto', '自动（已验证支持时开启）'],
  ['disabled', '关闭'],
  ['enabled', '手动开启'],
];
const WEB_SEARCH: Choices<WebSearchMode> = [
  ['preserve', '保留现有设置（首次默认关闭）'],
  ['disabled', '关闭'],
  ['cached', '缓存搜索'],
  ['live', '实时搜索'],
];
const ARTIFACT: Choices<ArtifactMode> = [
  ['preserve', '保留现有设置'],
  ['disabled', '禁用（严格工具格式兼容）'],
  ['enabled', '允许'],
];
const ROLE_LABELS: Record<ClaudeRole, string> = {
  haiku: '轻量后台任务 / Haiku',
  sonnet: 'Sonnet 别名',
  opus: 'Opus 别名',
  fable: 'Fable 别名',
  subagent: '子代理模型',
};

export function Review({ wizard }: { wizard: Wizard }) {
  const { client, family, options, busy } = wizard;
  return (
    <div class="review">
      {family === 'claude' && (
        <Select label="工具按需加载" value={wizard.toolSearch} choices={TOOL_SEARCH} disabled={busy} onChange={wizard.setToolSearch} />
      )}
      {(client === 'codex' || client === 'codex-desktop') && (
        <Select
          label="联网搜索"
          value={options.webSearch}
          choices={WEB_SEARCH}
          disabled={busy}
          onChange={(webSearch) => wizard.setOptions({ ...options, webSearch })}
        />
      )}
      {(client === 'claude' || client === 'claude-vscode') && <ClaudeCodeOptions wizard={wizard} />}
      <Preview wizard={wizard} />
      <ImportChanges wizard={wizard} />
    </div>
  );
}

function ClaudeCodeOptions({ wizard }: { wizard: Wizard }) {
  const { options, selection, busy } = wizard;
  function setRole(role: ClaudeRole, id: string) {
    const claudeModels = { ...options.claudeModels };
    if (id === '') delete claudeModels[role];
    else claudeModels[role] = id;
    wizard.setOptions({ ...options, claudeModels });
  }
  return (
    <details class="details">
      <summary>高级设置：用途模型与兼容性</summary>
      <p class="hint">
        自动优先使用唯一勾选的同系列模型；没有明确匹配时使用默认模型。子代理默认遵循自身配置和当前会话。
      </p>
      {CLAUDE_ROLES.map((role) => {
        const current = options.claudeModels[role] ?? '';
        const empty = role === 'subagent' ? '遵循子代理 / 当前会话' : '自动匹配已选模型';
        const choices: Choices<string> = [['', empty], ...selection.ids.map((id) => [id, id] as const)];
        return (
          <Select
            key={role}
            label={ROLE_LABELS[role]}
            value={selection.ids.includes(current) ? current : ''}
            choices={choices}
            disabled={busy}
            onChange={(id) => setRole(role, id)}
          />
        );
      })}
      <Select
        label="Artifact 工具"
        value={options.artifactMode}
        choices={ARTIFACT}
        disabled={busy}
        onChange={(artifactMode) => wizard.setOptions({ ...options, artifactMode })}
      />
      <p class="hint">只有线路拒绝 Artifact 工具格式时才需要禁用；此开关不会关闭 MCP 按需加载。</p>
    </details>
  );
}

interface SelectProps<T extends string> {
  label: string;
  value: T;
  choices: Choices<T>;
  disabled: boolean;
  onChange: (value: T) => void;
}

function Select<T extends string>({ label, value, choices, disabled, onChange }: SelectProps<T>) {
  return (
    <label class="field field-inline">
      <span class="field-label">{label}</span>
      <select value={value} disabled={disabled} onChange={(event) => onChange(event.currentTarget.value as T)}>
        {choices.map(([choice, text]) => (
          <option key={choice} value={choice}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
}

function Preview({ wizard }: { wizard: Wizard }) {
  const { answer, message } = wizard.preview;
  if (!answer) return <PreviewBox>{message ? <Isolated text={message} /> : '正在检查线路和本机设置…'}</PreviewBox>;
  return (
    <PreviewBox>
      <strong>
        <Isolated text={answer.summary} />
      </strong>
      {answer.details.length > 0 && (
        <details class="details">
          <summary>查看实际写入设置</summary>
          <ul>
            {answer.details.map((detail) => (
              <li key={detail}>
                <Isolated text={detail} />
              </li>
            ))}
          </ul>
        </details>
      )}
      {answer.warnings.map((warning) => (
        <p key={warning} class="notice notice-warning">
          <Isolated text={warning} />
        </p>
      ))}
      {answer.blocked && (
        <p class="notice notice-error" role="alert">
          <Isolated text={answer.blocked} />
        </p>
      )}
    </PreviewBox>
  );
}

/** Under a preview that lets the import go ahead: the files it would write. */
function ImportChanges({ wizard }: { wizard: Wizard }) {
  const { preview, changes } = wizard;
  if (!preview.answer || preview.answer.blocked) return null;
  const state = changes.answer ? { files: changes.answer.files } : changes.message ? { message: changes.message } : null;
  return <FileChanges writer="import" state={state} />;
}

function PreviewBox({ children }: { children: ComponentChildren }) {
  return (
    <div class="preview" aria-live="polite">
      {children}
    </div>
  );
}
