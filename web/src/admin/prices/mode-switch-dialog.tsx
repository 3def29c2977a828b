import { useId } from 'react';
import { AlertTriangle } from 'lucide-react';
import { Modal } from '../modal';
import type { ModeOption } from './member-modes';

export interface ModeSwitchDialogProps {
  pending: ModeOption;
  on_cancel(): void;
  on_confirm(): void;
}

export function ModeSwitchDialog({ pending, on_cancel, on_confirm }: ModeSwitchDialogProps) {
  const title_id = useId();
  const text_id = useId();
  return (
    <Modal labelled_by={title_id} described_by={text_id}>
      <div className="admin-modal-emblem admin-modal-emblem-danger" aria-hidden="true">
        <AlertTriangle size={26} />
      </div>
      <h2 id={title_id} className="admin-modal-title">
        Change Member Count Mode?
      </h2>
      <p id={text_id} className="admin-modal-text">
        Switching to <strong>{pending.label}</strong> mode will{' '}
        <strong className="text-danger">permanently delete all transaction records</strong> and reset ticket numbering. This
        action cannot be undone.
      </p>
      <div className="admin-modal-actions">
        <button type="button" className="btn" onClick={on_cancel}>
          Cancel
        </button>
        <button type="button" className="btn btn-solid-danger" onClick={on_confirm}>
          Yes, Clear &amp; Switch
        </button>
      </div>
    </Modal>
  );
}
