// A modal dialog: keeps keyboard focus inside, closes on Escape unless closing is locked,
// and gives focus back to where it was when it closes.
import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { CloseIcon } from './icons';
import './modal.css';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href], [tabindex]:not([tabindex="-1"])';

interface ModalProps {
  title: string;
  closeLabel: string;
  /** Null while the dialog must not close (the close button is disabled, Escape ignored). */
  onClose: (() => void) | null;
  children: ComponentChildren;
  className?: string;
}

export function Modal({ title, closeLabel, onClose, children, className = '' }: ModalProps) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  // Taken while rendering: once the page behind turns inert, the browser moves focus away.
  const [opener] = useState(() => document.activeElement as HTMLElement | null);

  // Both within the commits that open and close the dialog, so no key typed in between is
  // lost: the field has focus before the first paint, and the opener gets it back in the
  // same task that removes the dialog (a passive cleanup would run only after the paint, and
  // a key pressed meanwhile would land on the body). The microtask runs once the commit is
  // done, when the page behind is no longer inert and will accept focus.
  useLayoutEffect(() => {
    const dialog = dialogRef.current;
    const autofocus = dialog?.querySelector<HTMLElement>('[data-autofocus]');
    (autofocus ?? dialog?.querySelector<HTMLElement>(FOCUSABLE) ?? dialog)?.focus();
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      queueMicrotask(() => opener?.focus?.({ preventScroll: true }));
    };
  }, []);

  function onKeyDown(event: KeyboardEvent) {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onCloseRef.current?.();
    } else if (event.key === 'Tab') {
      keepFocusInside(event);
    }
  }

  function keepFocusInside(event: KeyboardEvent) {
    const focusable = [...(dialogRef.current?.querySelectorAll<HTMLElement>(FOCUSABLE) ?? [])];
    if (focusable.length === 0) return;
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || !dialogRef.current?.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !dialogRef.current?.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  }

  return (
    <div class="backdrop">
      <div
        ref={dialogRef}
        class={`dialog ${className}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby="dialog-title"
        tabIndex={-1}
      >
        <div class="dialog-head">
          <h2 id="dialog-title">{title}</h2>
          <button type="button" class="icon-button" aria-label={closeLabel} disabled={!onClose} onClick={() => onClose?.()}>
            <CloseIcon />
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
