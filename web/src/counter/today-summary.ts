// Today's Summary, read from the stored lists. Only today's slice of the transaction list is summed;
// finding it compares timestamp texts instead of parsing dates, so a year of tickets costs well under a frame.
import { filter_dated_by_period, period_bounds } from '../reports/period-bounds';
import { build_report_extras } from '../reports/report-extras';
import type { PeriodBounds, ReportExtras, SalesTotals } from '../reports/report-types';
import { compute_sales_totals } from '../reports/sales-totals';
import type { Commission, Expense, Transaction } from '../store/types';

// The form toISOString writes ("2025-01-31T10:00:00.000Z"); such texts sort as the instants they name.
function is_canonical_utc(text: string): boolean {
  return text.length === 24 && text.charCodeAt(23) === 90 /* Z */ && text.charCodeAt(10) === 84 /* T */ && text.charCodeAt(19) === 46 /* . */;
}

/** The transactions whose `transaction_date` lies within the bounds, in list order. */
export function transactions_in(transactions: readonly Transaction[], bounds: PeriodBounds): Transaction[] {
  const from = new Date(bounds.start).toISOString();
  const to = new Date(bounds.end).toISOString();
  const out: Transaction[] = [];
  for (const t of transactions) {
    const date = t?.transaction_date;
    if (typeof date !== 'string') continue;
    if (is_canonical_utc(date)) {
      if (date >= from && date < to) out.push(t);
    } else {
      const at = Date.parse(date);
      if (at >= bounds.start && at < bounds.end) out.push(t);
    }
  }
  return out;
}

export interface TodaySlice {
  transactions: Transaction[];
  commissions: Commission[];
  expenses: Expense[];
}

export const today_transactions = (list: readonly Transaction[], now: Date) => transactions_in(list, period_bounds('today', '', '', now));

/** Today's commissions or expenses; unreadable entries are passed over. */
export const today_dated = <T extends { date: string }>(list: readonly T[], now: Date) => filter_dated_by_period(list.filter(Boolean), 'today', '', '', now);

export function select_today(
  lists: { transactions: readonly Transaction[]; commissions: readonly Commission[]; expenses: readonly Expense[] },
  now: Date,
): TodaySlice {
  return {
    transactions: today_transactions(lists.transactions, now),
    commissions: today_dated(lists.commissions, now),
    expenses: today_dated(lists.expenses, now),
  };
}

export interface TodayFigures {
  totals: SalesTotals;
  /** Today's commissions and expenses, their totals and the net revenue. */
  extras: ReportExtras;
}

export function today_figures(slice: TodaySlice, currency_symbol: string): TodayFigures {
  const totals = compute_sales_totals(slice.transactions, currency_symbol);
  return { totals, extras: build_report_extras(slice.commissions, slice.expenses, totals.total_revenue) };
}
