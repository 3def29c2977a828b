import { useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface ModalProps {
  /** The id of the element that names the dialog. */
  labelled_by: string;
  described_by?: string;
  className?: string;
  children: ReactNode;
}

/**
 * A modal dialog over the whole window. The backdrop does not close it and there is no Escape:
 * the admin dialogs are left only through their own buttons.
 */
export function Modal({ labelled_by, described_by, className = '', children }: ModalProps) {
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const first = box.current?.querySelector<HTMLElement>('input, button:not(:disabled)');
    first?.focus();
  }, []);

  // Keeps Tab inside the box while the dialog is open.
  function trap_tab(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key !== 'Tab' || !box.current) return;
    const focusable = [...box.current.querySelectorAll<HTMLElement>('input, select, button:not(:disabled)')];
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) return;
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  }

  return createPortal(
    <div className="modal-backdrop">
      <div
        ref={box}
        className={`confirm-modal admin-modal ${className}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelled_by}
        aria-describedby={described_by}
        onKeyDown={trap_tab}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
