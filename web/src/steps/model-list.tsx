// The model rows. A discovery can list thousands of models, so only the rows in view are rendered.
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Isolated } from '../isolated';
import { MAX_SELECTED } from '../selection';
import type { ModelChoice, Selection } from '../types';

const ROW_HEIGHT = 52;
const RENDER_ALL_UP_TO = 60;
const OVERSCAN = 8;

interface Props {
  models: readonly ModelChoice[];
  selection: Selection;
  isSelectable: (id: string) => boolean;
  refusal: (id: string) => string | null;
  busy: boolean;
  onToggle: (id: string, ticked: boolean) => void;
  onDefault: (id: string) => void;
}

export function ModelList({ models, selection, isSelectable, refusal, busy, onToggle, onDefault }: Props) {
  const listRef = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(400);

  useLayoutEffect(() => {
    if (listRef.current) setViewHeight(listRef.current.clientHeight || 400);
  }, [models.length > RENDER_ALL_UP_TO]);

  // A new filter shows the top of its list. The offset kept from the old list would otherwise
  // point past the end of a shorter one, where no row is rendered.
  useLayoutEffect(() => {
    if (listRef.current) listRef.current.scrollTop = 0;
    setScrollTop(0);
  }, [models]);

  const chosen = new Set(selection.ids);
  const full = selection.ids.length >= MAX_SELECTED;
  const windowed = models.length > RENDER_ALL_UP_TO;
  const first = windowed ? Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN) : 0;
  const last = windowed ? Math.min(models.length, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN) : models.length;

  return (
    <div
      ref={listRef}
      class={`model-list${windowed ? ' is-windowed' : ''}`}
      role="group"
      aria-label="勾选要导入的模型"
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <div style={windowed ? { height: `${models.length * ROW_HEIGHT}px`, position: 'relative' } : undefined}>
        {models.slice(first, last).map((model, offset) => (
          <ModelRow
            key={model.id}
            model={model}
            top={windowed ? (first + offset) * ROW_HEIGHT : null}
            ticked={chosen.has(model.id)}
            isDefault={selection.defaultModel === model.id}
            selectable={isSelectable(model.id)}
            refusal={refusal(model.id)}
            busy={busy}
            full={full}
            onToggle={onToggle}
            onDefault={onDefault}
          />
        ))}
      </div>
    </div>
  );
}

interface RowProps {
  model: ModelChoice;
  top: number | null;
  ticked: boolean;
  isDefault: boolean;
  selectable: boolean;
  /** Why the import would refuse the model: the row's note in place of the generic mark. */
  refusal: string | null;
  busy: boolean;
  full: boolean;
  onToggle: (id: string, ticked: boolean) => void;
  onDefault: (id: string) => void;
}

function ModelRow({ model, top, ticked, isDefault, selectable, refusal, busy, full, onToggle, onDefault }: RowProps) {
  const style = top === null ? undefined : { position: 'absolute', top: `${top}px`, left: '0', right: '0' };
  return (
    <div class={`model-row${ticked ? ' is-ticked' : ''}${selectable ? '' : ' is-unavailable'}`} style={style}>
      <input
        type="checkbox"
        aria-label={`导入 ${model.id}`}
        checked={ticked}
        disabled={!selectable || busy || (full && !ticked)}
        onChange={(event) => onToggle(model.id, event.currentTarget.checked)}
      />
      <span class="model-text">
        <strong>
          <Isolated text={model.name} clip />
        </strong>
        {model.name !== model.id && (
          <small>
            <Isolated text={model.id} clip />
          </small>
        )}
        {/* One line in the row (rows have one height); the whole reason is its tooltip and is read out. */}
        {refusal && (
          <small class="row-note">
            <Isolated text={refusal} clip />
          </small>
        )}
      </span>
      {!selectable && <span class="badge badge-muted">{refusal ? '不能导入' : '不兼容此入口'}</span>}
      {ticked && (
        <button
          type="button"
          class={`default-button${isDefault ? ' is-default' : ''}`}
          aria-pressed={isDefault}
          aria-label={`将 ${model.id} 设为默认模型`}
          disabled={busy}
          onClick={() => onDefault(model.id)}
        >
          {isDefault && <span class="dot is-found" aria-hidden="true" />}
          {isDefault ? '默认模型' : '设为默认'}
        </button>
      )}
    </div>
  );
}
