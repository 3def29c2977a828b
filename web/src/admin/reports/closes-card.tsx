// The day closes of the period, each with its recorded figures, a reprint and a PDF.
import { FileText, Printer } from 'lucide-react';
import { useId, useMemo, useState } from 'react';
import { print_day_close } from '../../counter/close-day';
import { useStorageVersion } from '../../counter/use-storage-version';
import { close_clock_note, format_close_moment } from '../../reports/day-close';
import { period_bounds } from '../../reports/period-bounds';
import { DAY_CLOSES_KEY, get_day_closes } from '../../store/records';
import type { DayClose } from '../../store/types';
import { money, type PeriodChoice } from './report-view';

const CLOSES = [DAY_CLOSES_KEY];

export interface ClosesCardProps {
  choice: PeriodChoice;
  /** Saves one close as a PDF; injected so tests need no save dialog. */
  export_pdf?: (close: DayClose) => Promise<void>;
  reprint?: (close: DayClose) => void;
}

const default_export = async (close: DayClose) => (await import('../../reports/export-day-close')).export_day_close_pdf(close);
const default_reprint = (close: DayClose) => print_day_close(close, true);

/** Closes taken within the period, newest first. */
export function closes_in_period(closes: readonly DayClose[], choice: PeriodChoice, now = new Date()): DayClose[] {
  const { start, end } = period_bounds(choice.period, choice.from, choice.to, now);
  return closes
    .filter((c) => {
      const at = Date.parse(c?.closed_at);
      return at >= start && at < end;
    })
    .sort((a, b) => b.number - a.number);
}

export function ClosesCard({ choice, export_pdf = default_export, reprint = default_reprint }: ClosesCardProps) {
  const heading = useId();
  const [version] = useStorageVersion(CLOSES);
  const all = useMemo(get_day_closes, [version]);
  const closes = useMemo(() => closes_in_period(all, choice), [all, choice]);
  const [exporting, set_exporting] = useState<string | null>(null);

  async function save_pdf(close: DayClose) {
    set_exporting(close.id);
    try {
      await export_pdf(close);
    } catch (error) {
      console.error('Day close export failed:', error);
    } finally {
      set_exporting(null);
    }
  }

  return (
    <section className="admin-card rp-card" aria-labelledby={heading}>
      <header className="rp-card-header">
        <h3 id={heading} className="rp-card-title">
          🔒 Day Closes ({closes.length})
        </h3>
      </header>
      {closes.length === 0 ? (
        <div className="empty-state-inline">
          <span className="rp-empty-icon" aria-hidden>
            🔒
          </span>
          <span className="empty-state-title">No day closes</span>
          <span className="empty-state-text">No day closes recorded for this period.</span>
        </div>
      ) : (
        <div className="rp-scroll" tabIndex={0} role="region" aria-label="Day closes of the period">
          <table className="rp-table rp-closes" aria-labelledby={heading}>
            <thead>
              <tr>
                <th scope="col">Close</th>
                <th scope="col">Closed</th>
                <th scope="col">Tickets</th>
                <th scope="col">Revenue</th>
                <th scope="col" className="rp-wide">
                  Cash / UPI
                </th>
                <th scope="col" className="rp-wide">
                  Commission / Expenses
                </th>
                <th scope="col">Net</th>
                <td />
              </tr>
            </thead>
            <tbody>
              {closes.map((c) => (
                <tr key={c.id}>
                  <th scope="row" className="rp-ticket">
                    #{c.number}
                  </th>
                  <td>
                    <Moment timestamp={c.closed_at} />
                    <ClockNote close={c} />
                  </td>
                  <td>
                    <span className="rp-close-count">{c.ticket_count}</span>
                    <TicketRange close={c} />
                  </td>
                  <td className="rp-amount">{money(c.currency_symbol, c.total_revenue)}</td>
                  <td className="rp-wide rp-nowrap">
                    {money(c.currency_symbol, c.cash_revenue)} / {money(c.currency_symbol, c.upi_revenue)}
                  </td>
                  <td className="rp-wide rp-nowrap">
                    -{money(c.currency_symbol, c.total_commissions)} / -{money(c.currency_symbol, c.total_expenses)}
                  </td>
                  <td className={`rp-amount${c.net_revenue < 0 ? ' rp-negative' : ''}`}>{money(c.currency_symbol, c.net_revenue)}</td>
                  <td>
                    <span className="rp-close-actions">
                      <button type="button" className="btn rp-small" aria-label={`Reprint Day Close #${c.number}`} onClick={() => reprint(c)}>
                        <Printer size={14} aria-hidden /> Reprint
                      </button>
                      <button
                        type="button"
                        className="btn rp-small rp-pdf"
                        aria-label={`Save Day Close #${c.number} as PDF`}
                        disabled={exporting !== null}
                        onClick={() => void save_pdf(c)}
                      >
                        <FileText size={14} aria-hidden /> {exporting === c.id ? '…' : 'PDF'}
                      </button>
                    </span>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
}

/** Date above time, so the row stays narrow. */
function Moment({ timestamp }: { timestamp: string }) {
  const [date, time] = format_close_moment(timestamp).split(' ');
  return (
    <>
      <span className="rp-nowrap rp-block">{date}</span>{' '}
      <span className="rp-nowrap rp-block">{time}</span>
    </>
  );
}

/** A close whose clock moved is marked, so its times are not taken for its span. */
function ClockNote({ close }: { close: DayClose }) {
  const note = close_clock_note(close);
  if (!note) return null;
  return (
    <span className="rp-close-clock rp-block" title={note}>
      <span aria-hidden>⚠ Clock changed</span>
      <span className="visually-hidden">{note}</span>
    </span>
  );
}

function TicketRange({ close }: { close: DayClose }) {
  if (!close.first_ticket) return <span className="rp-close-range">No tickets</span>;
  return (
    <span className="rp-close-range">
      <span className="rp-nowrap rp-block">{close.first_ticket}</span>
      {close.last_ticket !== close.first_ticket && ' '}
      {close.last_ticket !== close.first_ticket && <span className="rp-nowrap rp-block">– {close.last_ticket}</span>}
    </span>
  );
}
