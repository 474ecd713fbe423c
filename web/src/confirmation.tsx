// The one question asked before something goes for good (a station, a kept key): what goes,
// in the user's words, and two buttons. Cancel comes first and takes the focus, so that an
// Enter pressed out of habit keeps everything.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

interface Props {
  children: ComponentChildren;
  confirmLabel: string;
  onConfirm: () => void;
  onCancel: () => void;
}

export function Confirmation({ children, confirmLabel, onConfirm, onCancel }: Props) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  // Also when it takes the place of a form in a dialog that is already open.
  useLayoutEffect(() => cancelRef.current?.focus(), []);
  return (
    <div class="dialog-form confirmation">
      {children}
      <p class="hint">已导入的客户端配置不受影响。</p>
      <div class="dialog-actions">
        <span class="spacer" />
        <button ref={cancelRef} type="button" class="secondary-button" data-autofocus onClick={onCancel}>
          取消
        </button>
        <button type="button" class="danger-button" onClick={onConfirm}>
          {confirmLabel}
        </button>
      </div>
    </div>
  );
}
