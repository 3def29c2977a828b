// The period's transactions with single deletions, and "Clear All" for every stored transaction.
import { Copy, Trash2, TriangleAlert } from 'lucide-react';
import { memo, useCallback, useEffect, useId, useRef, useState } from 'react';
import { reprint_error_text, reprint_ticket, type ReprintStore } from '../../counter/reprint';
import { close_covering } from '../../reports/day-close';
import { format_date_time } from '../../reports/report-text';
import type { SalesTotals } from '../../reports/report-types';
import {
  clear_transactions,
  delete_transaction,
  get_day_closes,
  get_settings,
  record_reprint,
  records_committed,
  take_back_reprint,
} from '../../store/records';
import type { DayClose, Transaction } from '../../store/types';
import { FormMessage } from '../form-message';
import { money } from './report-view';
import { useWindowedRows } from './windowed-rows';

interface TransactionsCardProps {
  transactions: Transaction[];
  totals: SalesTotals;
  /** Whether the store holds any transaction at all, in any period. */
  store_has_transactions: boolean;
  symbol: string;
  primary_color: string;
  reload_lists: () => void;
}

const REPRINT_STORE: ReprintStore = { record_reprint, committed: records_committed, take_back: take_back_reprint };
const NOTE_MS = 3000;

interface Note {
  kind: 'error' | 'success';
  text: string;
}

/** Reprints a ticket in the look the counter prints today, and says how it went. */
function useReprint(reload_lists: () => void): [Note | null, (t: Transaction) => Promise<void>] {
  const [note, set_note] = useState<Note | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const reprint = useCallback(
    async (t: Transaction) => {
      clearTimeout(timer.current);
      try {
        await reprint_ticket(t.id, get_settings(), REPRINT_STORE);
        set_note({ kind: 'success', text: `Duplicate of ticket ${t.ticket_number} sent to the printer.` });
        timer.current = setTimeout(() => set_note(null), NOTE_MS);
      } catch (error) {
        console.warn('[reports] the ticket could not be reprinted', error);
        set_note({ kind: 'error', text: reprint_error_text(t.ticket_number, error) });
      }
      reload_lists();
    },
    [reload_lists],
  );
  return [note, reprint];
}

export function TransactionsCard({ transactions, totals, store_has_transactions, symbol, primary_color, reload_lists }: TransactionsCardProps) {
  const heading = useId();
  const [confirming, set_confirming] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);
  const rows = useWindowedRows(transactions.length, scroller);
  const [note, reprint] = useReprint(reload_lists);

  function clear_all() {
    clear_transactions();
    set_confirming(false);
    reload_lists();
  }

  return (
    <section className="admin-card rp-card" aria-labelledby={heading}>
      <header className="rp-card-header">
        <h3 id={heading} className="rp-card-title">
          All Transactions ({transactions.length})
        </h3>
        {confirming ? (
          <span className="rp-confirm" role="group" aria-label="Delete all transactions?">
            <TriangleAlert size={16} aria-hidden />
            <span>Delete all?</span>
            <button type="button" className="btn btn-danger rp-small" onClick={clear_all}>
              Yes
            </button>
            <button type="button" className="btn rp-small" onClick={() => set_confirming(false)}>
              No
            </button>
          </span>
        ) : (
          <button type="button" className="btn btn-danger rp-small" disabled={!store_has_transactions} onClick={() => set_confirming(true)}>
            <Trash2 size={14} aria-hidden /> Clear All
          </button>
        )}
      </header>
      {note && <FormMessage kind={note.kind} text={note.text} />}
      {transactions.length === 0 ? (
        <div className="empty-state-inline">
          <span className="rp-empty-icon" aria-hidden>
            🎟️
          </span>
          <span className="empty-state-title">No transactions</span>
          <span className="empty-state-text">No ticket sales recorded for this period.</span>
        </div>
      ) : (
        // The table scrolls inside the card, so the cards below stay within reach of a year of rows.
        <div ref={scroller} className="rp-scroll rp-long" tabIndex={0} role="region" aria-label="Transactions of the period">
          <table className="rp-table" aria-labelledby={heading} aria-rowcount={transactions.length + 2}>
            <thead>
              <tr aria-rowindex={1}>
                <th scope="col">Ticket No.</th>
                <th scope="col" className="rp-wide">
                  Date &amp; Time
                </th>
                <th scope="col">Members</th>
                <th scope="col" className="rp-wide">
                  Payment
                </th>
                <th scope="col">Amount</th>
                <td />
              </tr>
            </thead>
            <tbody>
              <SpacerRow height={rows.before} />
              {transactions.slice(rows.start, rows.end).map((t, i) => (
                <TransactionRow
                  key={t.id}
                  row_index={rows.start + i + 2}
                  transaction={t}
                  symbol={symbol}
                  primary_color={primary_color}
                  reload_lists={reload_lists}
                  on_reprint={reprint}
                />
              ))}
              <SpacerRow height={rows.after} />
            </tbody>
            <tfoot>
              <tr aria-rowindex={transactions.length + 2}>
                <th scope="row" colSpan={2} className="rp-span-wide">
                  Totals
                </th>
                <td>{totals.total_members}</td>
                <td className="rp-wide">
                  {totals.cash_count}×Cash / {totals.upi_count}×UPI
                </td>
                <td>{money(symbol, totals.total_revenue)}</td>
                <td />
              </tr>
            </tfoot>
          </table>
        </div>
      )}
    </section>
  );
}

/** Stands in for the rows above or below the drawn ones. */
function SpacerRow({ height }: { height: number }) {
  if (height <= 0) return null;
  return (
    <tr className="rp-spacer" aria-hidden>
      <td colSpan={6} style={{ height }} />
    </tr>
  );
}

interface TransactionRowProps {
  /** 1-based among the table's rows, the header row being the first. */
  row_index: number;
  transaction: Transaction;
  symbol: string;
  primary_color: string;
  reload_lists: () => void;
  on_reprint: (t: Transaction) => Promise<void>;
}

/** "1 reprint", "3 reprints"; the times in local DD/MM/YYYY HH:MM, oldest first, as its tooltip. */
function ReprintCount({ times }: { times: readonly string[] }) {
  if (times.length === 0) return null;
  return (
    <span className="rp-reprints" title={`Reprinted: ${times.map(format_date_time).join(', ')}`}>
      {times.length} reprint{times.length === 1 ? '' : 's'}
    </span>
  );
}

const TransactionRow = memo(function TransactionRow({ row_index, transaction: t, symbol, primary_color, reload_lists, on_reprint }: TransactionRowProps) {
  const upi = t.payment_method === 'upi';
  const [busy, set_busy] = useState(false);
  const reprinted_at = Array.isArray(t.reprinted_at) ? t.reprinted_at : [];
  // A ticket that a day close covers is deleted only after a question; the close keeps its figures.
  const [covered_by, set_covered_by] = useState<DayClose | null>(null);
  const keep_button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (covered_by) keep_button.current?.focus();
  }, [covered_by]);

  function remove() {
    delete_transaction(t.id);
    set_covered_by(null);
    reload_lists();
  }

  function ask_or_remove() {
    const close = close_covering(get_day_closes(), t);
    if (close) set_covered_by(close);
    else remove();
  }

  return (
    <>
      <tr data-row aria-rowindex={row_index}>
        <td className="rp-ticket">
          {t.ticket_number}
          <ReprintCount times={reprinted_at} />
        </td>
        <td className="rp-wide rp-nowrap">{format_date_time(t.transaction_date)}</td>
        <td style={{ color: primary_color }}>{t.member_count}</td>
        <td className="rp-wide">
          <span className={upi ? 'pay-chip-upi' : 'pay-chip-cash'}>{upi ? '📱 UPI' : '💵 Cash'}</span>
        </td>
        <td className="rp-amount" style={{ color: primary_color }}>
          {money(symbol, t.total_amount)}
        </td>
        <td className="rp-row-actions">
          <button
            type="button"
            className="rp-reprint"
            title="Reprint"
            aria-label={`Reprint ticket ${t.ticket_number}`}
            disabled={busy}
            onClick={() => {
              set_busy(true);
              void on_reprint(t).finally(() => set_busy(false));
            }}
          >
            <Copy size={15} aria-hidden />
          </button>
          <button type="button" className="rp-delete" aria-label={`Delete transaction ${t.ticket_number}`} onClick={ask_or_remove}>
            <Trash2 size={15} aria-hidden />
          </button>
        </td>
      </tr>
      {covered_by && (
        <tr className="rp-ask">
          <td colSpan={6}>
            <span className="rp-confirm" role="group" aria-label={`Delete ticket ${t.ticket_number} of Day Close #${covered_by.number}?`}>
              <TriangleAlert size={16} aria-hidden />
              <span>
                Ticket {t.ticket_number} is part of Day Close #{covered_by.number}. Delete it anyway? The close keeps the figures it recorded.
              </span>
              <button type="button" className="btn btn-danger rp-small" onClick={remove}>
                Delete
              </button>
              <button ref={keep_button} type="button" className="btn rp-small" onClick={() => set_covered_by(null)}>
                Keep
              </button>
            </span>
          </td>
        </tr>
      )}
    </>
  );
});
