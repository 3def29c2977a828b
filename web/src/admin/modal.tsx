import { useEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { keep_tab_inside } from '../ui/keep-tab-inside';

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

  const trap_tab = (event: KeyboardEvent<HTMLDivElement>) => keep_tab_inside(event, box.current, 'input, select, button:not(:disabled)');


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
