// Today's Summary: the day's tickets, persons, revenue split, commissions, expenses and net, with the day's report.
import { useEffect, useMemo, useState, type CSSProperties } from 'react';
import { Download, Lock, Printer, RefreshCw, TrendingUp } from 'lucide-react';
import { daily_breakdown } from '../reports/daily-breakdown';
import { period_bounds } from '../reports/period-bounds';
import type { SalesTotals } from '../reports/report-types';
import {
  COMMISSIONS_KEY,
  EXPENSES_KEY,
  SETTINGS_KEY,
  TRANSACTIONS_KEY,
  get_commissions,
  get_expenses,
  get_settings,
  get_transactions,
  peek_transactions,
} from '../store/records';
import type { MemberMode } from '../store/types';
import { CloseDayDialog } from './close-day-dialog';
import { close_day, preview_day_close, print_day_close } from './close-day';
import { format_money, mode_of } from './counter-totals';
import { PANEL_REPORTS, type ExportKind, type PanelReports } from './panel-reports';
import { useExportRunner } from './side-panel';
import { useListsOpen } from './use-lists-open';
import { select_today, today_dated, today_figures, today_transactions } from './today-summary';
import { useStorageVersion } from './use-storage-version';
import './panels.css';

function read_today() {
  const settings = get_settings();
  const symbol = settings.currency_symbol;
  const slice = select_today({ transactions: get_transactions(), commissions: get_commissions(), expenses: get_expenses() }, new Date());
  return { symbol, mode: mode_of(settings), slice, ...today_figures(slice, symbol) };
}

function person_cards(mode: MemberMode, t: SalesTotals): [string, number][] {
  if (mode === 'adult_child')
    return [
      ['Adults', t.total_adults],
      ['Children', t.total_children],
    ];
  if (mode === 'male_female_child')
    return [
      ['Male', t.total_males],
      ['Female', t.total_females],
      ['Children', t.total_children],
    ];
  return [['Members', t.total_members]];
}

const TRANSACTIONS = [TRANSACTIONS_KEY];
const COMMISSIONS = [COMMISSIONS_KEY];
const EXPENSES = [EXPENSES_KEY];
const SETTINGS = [SETTINGS_KEY];
const NONE: never[] = [];

export function TodaySummaryPanel({ reports = PANEL_REPORTS, print = () => window.print() }: { reports?: PanelReports; print?: () => void }) {
  const [refreshed, set_refreshed] = useState(0);
  // Until the lists are open every figure reads "…"; the counter works meanwhile.
  const open = useListsOpen();
  useEffect(() => void (open && performance.mark('qorv:records-shown')), [open]);
  const [tx_version] = useStorageVersion(TRANSACTIONS);
  const [commission_version] = useStorageVersion(COMMISSIONS);
  const [expense_version] = useStorageVersion(EXPENSES);
  const [settings_version] = useStorageVersion(SETTINGS);
  // "Today" is read from the clock whenever the panel redraws, which a notification or Refresh causes;
  // each list is read again only when it changed, the day changed or Refresh was pressed.
  const day = period_bounds('today').start;
  const settings = useMemo(get_settings, [settings_version, refreshed]);
  // The versions and Refresh are what say a list changed; the reads themselves have no inputs.
  /* eslint-disable react-hooks/exhaustive-deps */
  const transactions = useMemo(() => (open ? today_transactions(peek_transactions(), new Date(day)) : NONE), [open, tx_version, refreshed, day]);
  const commissions = useMemo(() => (open ? today_dated(get_commissions(), new Date(day)) : NONE), [open, commission_version, refreshed, day]);
  const expenses = useMemo(() => (open ? today_dated(get_expenses(), new Date(day)) : NONE), [open, expense_version, refreshed, day]);
  /* eslint-enable react-hooks/exhaustive-deps */
  const symbol = settings.currency_symbol;
  const mode = mode_of(settings);
  const { totals, extras } = useMemo(
    () => today_figures({ transactions, commissions, expenses }, symbol),
    [transactions, commissions, expenses, symbol],
  );
  const [busy, run_export] = useExportRunner();
  const refresh = () => set_refreshed((r) => r + 1);
  const [closing, set_closing] = useState<ReturnType<typeof preview_day_close> | null>(null);
  const [closed_notice, set_closed_notice] = useState<string | null>(null);

  useEffect(() => {
    if (closed_notice === null) return;
    const timer = setTimeout(() => set_closed_notice(null), 4000);
    return () => clearTimeout(timer);
  }, [closed_notice]);

  function confirm_close() {
    const close = close_day();
    set_closing(null);
    set_closed_notice(`Day Close #${close.number} recorded and sent to the printer.`);
    print_day_close(close);
  }

  function export_report(kind: ExportKind) {
    run_export(kind, () => {
      const day = read_today();
      return reports.sales(kind, {
        transactions: day.slice.transactions,
        totals: day.totals,
        daily: daily_breakdown(day.slice.transactions, 'today'),
        period_label: 'Today',
        symbol: day.symbol,
        extras: day.extras,
        mode: day.mode,
      });
    });
  }

  return (
    <section className="preview-panel today-summary" aria-labelledby="today-summary-title" aria-busy={!open}>
      <div className="preview-panel-header today-summary-header">
        <TrendingUp size={18} aria-hidden="true" className="today-summary-icon" />
        <h2 id="today-summary-title">Today's Summary</h2>
        <button type="button" className="icon-btn no-print" title="Refresh" aria-label="Refresh today's summary" onClick={refresh}>
          <RefreshCw size={16} aria-hidden="true" />
        </button>
      </div>

      <div className="today-summary-body">
        <dl className="today-stats">
          <Stat label="Tickets" value={String(totals.total_transactions)} pending={!open} />
          {person_cards(mode, totals).map(([label, value]) => (
            <Stat key={label} label={label} value={String(value)} figure pending={!open} />
          ))}
          <Stat label="Revenue" value={format_money(symbol, totals.total_revenue)} figure pending={!open} />
        </dl>

        <dl className="today-chips">
          <Chip kind="cash" label={'\u{1F4B5} Cash'} value={format_money(symbol, totals.cash_revenue)} pending={!open} />
          <Chip kind="upi" label={'\u{1F4F1} UPI'} value={format_money(symbol, totals.upi_revenue)} pending={!open} />
          <Chip kind="commission" label={'\u{1F91D} Commission'} value={`-${format_money(symbol, extras.totalCommissions)}`} pending={!open} />
          <Chip kind="expense" label={'\u{1F4B8} Expenses'} value={`-${format_money(symbol, extras.totalExpenses)}`} pending={!open} />
          <Chip kind="net" label="Net Revenue" value={format_money(symbol, extras.netRevenue)} negative={extras.netRevenue < 0} pending={!open} />
        </dl>

        <div className="today-summary-footer no-print">
          {!open ? (
            <p className="today-summary-none" role="status">
              Opening today's records…
            </p>
          ) : totals.total_transactions > 0 ? (
            <>
              <span className="today-summary-caption">Export today's report:</span>
              <button type="button" className="btn export-btn export-pdf" disabled={busy !== null} onClick={() => export_report('pdf')}>
                <Download size={15} aria-hidden="true" /> {busy === 'pdf' ? 'Generating…' : 'PDF'}
              </button>
              <button type="button" className="btn export-btn export-excel" disabled={busy !== null} onClick={() => export_report('excel')}>
                <Download size={15} aria-hidden="true" /> {busy === 'excel' ? 'Generating…' : 'Excel'}
              </button>
              <button type="button" className="btn print-button" aria-label="Print today's receipt" onClick={print}>
                <Printer size={15} aria-hidden="true" /> Print
              </button>
            </>
          ) : (
            <p className="today-summary-none">No tickets yet today — generate a ticket to enable report downloads.</p>
          )}
          <button type="button" className="btn close-day-button" disabled={!open} onClick={() => set_closing(preview_day_close())}>
            <Lock size={15} aria-hidden="true" /> Close Day
          </button>
          {closed_notice !== null && (
            <p className="close-day-notice" role="status">
              {closed_notice}
            </p>
          )}
        </div>
        {closing !== null && (
          <CloseDayDialog number={closing.number} figures={closing.figures} on_confirm={confirm_close} on_cancel={() => set_closing(null)} />
        )}
      </div>
    </section>
  );
}

/** The figure's length, so its type shrinks to keep a large amount on one line. */
const fit = (value: string) => ({ '--chars': String(value.length) }) as CSSProperties;

/** While the lists are still opening a figure reads "…". */
const PENDING = '…';

function Stat({ label, value, figure = false, pending = false }: { label: string; value: string; figure?: boolean; pending?: boolean }) {
  const shown = pending ? PENDING : value;
  return (
    <div className="stat-card today-stat" style={fit(shown)}>
      <dt className="stat-label">{label}</dt>
      <dd className={`stat-value${figure ? ' is-figure' : ''}${pending ? ' is-pending' : ''}`}>{shown}</dd>
    </div>
  );
}

function Chip({ kind, label, value, negative = false, pending = false }: { kind: string; label: string; value: string; negative?: boolean; pending?: boolean }) {
  const shown = pending ? PENDING : value;
  return (
    <div className={`rev-chip-dark-${kind} today-chip today-chip-${kind}`} style={fit(shown)}>
      <dt className="today-chip-label">{label}</dt>
      <dd className={`today-chip-value${negative ? ' is-negative' : ''}${pending ? ' is-pending' : ''}`}>{shown}</dd>
    </div>
  );
}
