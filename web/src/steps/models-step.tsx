import { useMemo } from 'preact/hooks';
import { restoredLine } from '../choices';
import { allSelected, filterModels, isSelectable, MAX_SELECTED, refusalOf, selectAll, toggleModel } from '../selection';
import type { DiscoveryResponse } from '../types';
import type { Wizard } from '../wizard';
import { Isolated } from '../isolated';
import { ModelList } from './model-list';
import { Review } from './review';
import './models-step.css';

interface Props {
  wizard: Wizard;
  discovery: DiscoveryResponse;
}

export function ModelsStep({ wizard, discovery }: Props) {
  const { client, search, selection, busy, family } = wizard;
  const selectable = useMemo(() => {
    const verdicts = new Map<string, boolean>();
    return (id: string) => {
      let verdict = verdicts.get(id);
      if (verdict === undefined) verdicts.set(id, (verdict = isSelectable(client, discovery, id)));
      return verdict;
    };
  }, [client, discovery]);
  const visible = useMemo(() => filterModels(discovery.models, search), [discovery.models, search]);
  const selectableVisible = useMemo(() => visible.map((model) => model.id).filter(selectable), [visible, selectable]);
  const everyOne = allSelected(selection, selectableVisible);
  const searching = search !== '';
  const count = selection.ids.length;

  return (
    <div class="models">
      {wizard.restoredChoices && (
        <p class="notice notice-info" role="status">
          {restoredLine(wizard.restoredChoices)}
        </p>
      )}
      {discovery.warnings?.map((warning) => (
        <p key={warning} class="notice notice-warning">
          <Isolated text={warning} />
        </p>
      ))}
      <div class="search-row">
        <label class="search">
          <span class="visually-hidden">搜索模型</span>
          <input
            type="search"
            aria-label="搜索模型"
            placeholder="搜索模型名称…"
            value={search}
            disabled={busy}
            onInput={(event) => wizard.setSearch(event.currentTarget.value)}
          />
        </label>
        <span class="muted nowrap">{`${discovery.models.length} 个模型`}</span>
      </div>
      <div class="list-head">
        <strong>{searching ? `找到 ${visible.length} 个` : '可用模型'}</strong>
        <button
          type="button"
          class="link-button"
          disabled={busy || selectableVisible.length === 0}
          onClick={() => wizard.updateSelection((old) => selectAll(old, selectableVisible))}
        >
          {everyOne ? '取消选择' : searching ? '选择搜索结果' : '全选'}
        </button>
      </div>
      {visible.length > 0 ? (
        <ModelList
          models={visible}
          selection={selection}
          isSelectable={selectable}
          refusal={(id) => refusalOf(client, discovery, id)}
          busy={busy}
          onToggle={(id, ticked) => wizard.updateSelection((old) => toggleModel(old, id, ticked))}
          onDefault={wizard.setDefault}
        />
      ) : (
        <div class="empty">
          <p>没有找到匹配的模型</p>
          <button type="button" class="secondary-button" onClick={() => wizard.setSearch('')}>
            清空搜索
          </button>
        </div>
      )}
      <p class="selection-summary" role="status">
        <span>
          {`已选择 ${count} 个模型`}
          {count >= MAX_SELECTED && '（已达上限）'}
        </span>
        <span class="muted">
          {count > 0 ? (
            <>
              默认：
              <Isolated text={selection.defaultModel} />
            </>
          ) : (
            '请至少勾选一个'
          )}
        </span>
      </p>
      {count > 0 && <Review wizard={wizard} />}
      <p class="fine-print">
        {`模型列表来自当前密钥，实际调用需中转站支持 ${family === 'codex' ? 'Responses' : 'Messages'} 接口。`}
      </p>
    </div>
  );
}
