// Today's Summary: the day's tickets, persons, revenue split, commissions, expenses and net, with the day's report.
import { useMemo, type CSSProperties } from 'react';
import { Download, Printer, RefreshCw, TrendingUp } from 'lucide-react';
import { get_commissions, get_expenses, get_settings, get_transactions } from '../store/records';
import type { MemberMode } from '../store/types';
import { format_money, mode_of } from './counter-totals';
import { PANEL_REPORTS, type PanelReports } from './panel-reports';
import { use_export_runner } from './side-panel';
import { select_today, today_figures, type TodayFigures } from './today-summary';
import { use_storage_version } from './use-storage-version';
import './panels.css';

function read_today() {
  const settings = get_settings();
  const slice = select_today({ transactions: get_transactions(), commissions: get_commissions(), expenses: get_expenses() }, new Date());
  return { symbol: settings.currency_symbol, mode: mode_of(settings), slice, figures: today_figures(slice) };
}

function person_cards(mode: MemberMode, f: TodayFigures): [string, number][] {
  if (mode === 'adult_child')
    return [
      ['Adults', f.adults],
      ['Children', f.children],
    ];
  if (mode === 'male_female_child')
    return [
      ['Male', f.males],
      ['Female', f.females],
      ['Children', f.children],
    ];
  return [['Members', f.members]];
}

export function TodaySummaryPanel({ reports = PANEL_REPORTS, print = () => window.print() }: { reports?: PanelReports; print?: () => void }) {
  const [version, refresh] = use_storage_version();
  // "Today" is read from the clock on each refresh; it rolls over at the next notification or Refresh.
  const { symbol, mode, figures: f } = useMemo(read_today, [version]);
  const [busy, run_export] = use_export_runner();

  function export_report(kind: 'pdf' | 'excel') {
    run_export(kind, () => {
      const now = read_today();
      return reports.sales(kind, { ...now.slice, symbol: now.symbol, mode: now.mode }, 'Today');
    });
  }

  const net_negative = f.net < 0;
  return (
    <section className="preview-panel today-summary" aria-labelledby="today-summary-title">
      <div className="preview-panel-header today-summary-header">
        <TrendingUp size={18} aria-hidden="true" className="today-summary-icon" />
        <h2 id="today-summary-title">Today's Summary</h2>
        <button type="button" className="icon-btn no-print" title="Refresh" aria-label="Refresh today's summary" onClick={refresh}>
          <RefreshCw size={16} aria-hidden="true" />
        </button>
      </div>

      <div className="today-summary-body">
        <dl className="today-stats">
          <Stat label="Tickets" value={String(f.tickets)} />
          {person_cards(mode, f).map(([label, value]) => (
            <Stat key={label} label={label} value={String(value)} figure />
          ))}
          <Stat label="Revenue" value={format_money(symbol, f.revenue)} figure />
        </dl>

        <dl className="today-chips">
          <Chip kind="cash" label={'\u{1F4B5} Cash'} value={format_money(symbol, f.cash)} />
          <Chip kind="upi" label={'\u{1F4F1} UPI'} value={format_money(symbol, f.upi)} />
          <Chip kind="commission" label={'\u{1F91D} Commission'} value={`-${format_money(symbol, f.commissions)}`} />
          <Chip kind="expense" label={'\u{1F4B8} Expenses'} value={`-${format_money(symbol, f.expenses)}`} />
          <Chip kind="net" label="Net Revenue" value={format_money(symbol, f.net)} negative={net_negative} />
        </dl>

        <div className="today-summary-footer no-print">
          {f.tickets > 0 ? (
            <>
              <span className="today-summary-caption">Export today's report:</span>
              <button type="button" className="btn export-btn export-pdf no-print" disabled={busy !== null} onClick={() => export_report('pdf')}>
                <Download size={15} aria-hidden="true" /> {busy === 'pdf' ? 'Generating…' : 'PDF'}
              </button>
              <button type="button" className="btn export-btn export-excel no-print" disabled={busy !== null} onClick={() => export_report('excel')}>
                <Download size={15} aria-hidden="true" /> {busy === 'excel' ? 'Generating…' : 'Excel'}
              </button>
              <button type="button" className="btn print-button" aria-label="Print today's receipt" onClick={print}>
                <Printer size={15} aria-hidden="true" /> Print
              </button>
            </>
          ) : (
            <p className="today-summary-none">No tickets yet today — generate a ticket to enable report downloads.</p>
          )}
        </div>
      </div>
    </section>
  );
}

/** The figure's length, so its type shrinks to keep a large amount on one line. */
const fit = (value: string) => ({ '--chars': String(value.length) }) as CSSProperties;

function Stat({ label, value, figure = false }: { label: string; value: string; figure?: boolean }) {
  return (
    <div className="stat-card today-stat" style={fit(value)}>
      <dt className="stat-label">{label}</dt>
      <dd className={`stat-value${figure ? ' is-figure' : ''}`}>{value}</dd>
    </div>
  );
}

function Chip({ kind, label, value, negative = false }: { kind: string; label: string; value: string; negative?: boolean }) {
  return (
    <div className={`rev-chip-dark-${kind} today-chip today-chip-${kind}`} style={fit(value)}>
      <dt className="today-chip-label">{label}</dt>
      <dd className={`today-chip-value${negative ? ' is-negative' : ''}`}>{value}</dd>
    </div>
  );
}
