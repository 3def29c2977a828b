// Asks before a day close is recorded: a close cannot be changed or taken back afterwards.
import { useEffect, useId, useRef, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';
import { Lock } from 'lucide-react';
import { close_clock_note, close_ticket_range, format_close_moment } from '../reports/day-close';
import type { NewDayClose } from '../store/types';
import { keep_tab_inside } from '../ui/keep-tab-inside';
import { format_money } from './counter-totals';
import './close-day.css';

export interface CloseDayDialogProps {
  number: number;
  figures: NewDayClose;
  on_confirm(): void;
  on_cancel(): void;
}

export function CloseDayDialog({ number, figures: f, on_confirm, on_cancel }: CloseDayDialogProps) {
  const heading_id = useId();
  const text_id = useId();
  const note_id = useId();
  const box = useRef<HTMLDivElement>(null);
  const cancel_button = useRef<HTMLButtonElement>(null);

  // Cancel holds the focus first: Enter alone must not record an irreversible close.
  useEffect(() => cancel_button.current?.focus(), []);

  useEffect(() => {
    const on_key = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      on_cancel();
    };
    document.addEventListener('keydown', on_key);
    return () => document.removeEventListener('keydown', on_key);
  }, [on_cancel]);

  const trap_tab = (event: KeyboardEvent<HTMLDivElement>) => keep_tab_inside(event, box.current, 'button:not(:disabled)');
  const sym = f.currency_symbol;
  const clock_note = close_clock_note({ number, clock_changed: f.clock_changed });

  return createPortal(
    <div className="modal-backdrop">
      <div ref={box} className="confirm-modal close-day-modal" role="dialog" aria-modal="true" aria-labelledby={heading_id} aria-describedby={clock_note ? `${text_id} ${note_id}` : text_id} onKeyDown={trap_tab}>
        <div className="confirm-heading">
          <span className="confirm-icon close-day-icon" aria-hidden="true">
            <Lock size={22} />
          </span>
          <h2 id={heading_id}>Close Day #{number}?</h2>
        </div>
        <p id={text_id} className="close-day-text">
          This records everything since {format_close_moment(f.covers_from)} as Day Close #{number} and prints it. A close cannot be changed
          afterwards.
        </p>
        {clock_note && (
          <p id={note_id} className="close-day-clock">
            {clock_note}
          </p>
        )}
        <dl className="confirm-summary close-day-figures">
          <Line label="Tickets" value={`${f.ticket_count} (${close_ticket_range(f)})`} />
          <Line label="Revenue" value={format_money(sym, f.total_revenue)} />
          <Line label="Cash / UPI" value={`${format_money(sym, f.cash_revenue)} / ${format_money(sym, f.upi_revenue)}`} />
          <Line label="Commission" value={`-${format_money(sym, f.total_commissions)}`} />
          <Line label="Expenses" value={`-${format_money(sym, f.total_expenses)}`} />
          <Line label="Net Revenue" value={format_money(sym, f.net_revenue)} strong />
        </dl>
        <div className="confirm-actions">
          <button ref={cancel_button} type="button" className="btn" onClick={on_cancel}>
            Cancel
          </button>
          <button type="button" className="btn btn-primary" onClick={on_confirm}>
            <Lock size={16} aria-hidden="true" /> Close Day
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}

function Line({ label, value, strong = false }: { label: string; value: string; strong?: boolean }) {
  return (
    <div className={`close-day-line${strong ? ' is-strong' : ''}`}>
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}
