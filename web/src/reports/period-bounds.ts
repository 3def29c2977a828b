// Report periods: their bounds in local time and the two filters that apply them.
import type { Transaction } from '../store/types';
import type { PeriodBounds, ReportPeriod } from './report-types';

const DAY_MS = 86_400_000;

/** Local midnight of a YYYY-MM-DD text; null when the text is empty or not such a date. */
export function local_midnight_of(date: string | null | undefined): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date ?? '');
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const d = new Date(year, month - 1, day);
  // Rejects dates such as 2025-02-30 that Date would roll into the next month.
  if (d.getFullYear() !== year || d.getMonth() !== month - 1 || d.getDate() !== day) return null;
  return d.getTime();
}

export function period_bounds(period: ReportPeriod, from = '', to = '', now: Date = new Date()): PeriodBounds {
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  const end_of_today = midnight + DAY_MS;
  switch (period) {
    case 'today':
      return { start: midnight, end: end_of_today };
    case 'week':
      return { start: midnight - 6 * DAY_MS, end: end_of_today };
    case 'month':
      return { start: new Date(now.getFullYear(), now.getMonth(), 1).getTime(), end: end_of_today };
    case 'year':
      return { start: new Date(now.getFullYear(), 0, 1).getTime(), end: end_of_today };
    default: {
      const start = local_midnight_of(from) ?? midnight;
      const last = local_midnight_of(to);
      return { start, end: last === null ? end_of_today : last + DAY_MS };
    }
  }
}

const within = (t: number, b: PeriodBounds) => t >= b.start && t < b.end;

/** Transactions whose `transaction_date` lies within the period, in list order. */
export function filter_transactions_by_period<T extends Pick<Transaction, 'transaction_date'>>(
  transactions: readonly T[],
  period: ReportPeriod,
  from = '',
  to = '',
  now: Date = new Date(),
): T[] {
  const bounds = period_bounds(period, from, to, now);
  return transactions.filter((t) => within(Date.parse(t.transaction_date), bounds));
}

/** Commissions or expenses whose `date` (local midnight of that day) lies within the period. */
export function filter_dated_by_period<T extends { date: string }>(
  records: readonly T[],
  period: ReportPeriod,
  from = '',
  to = '',
  now: Date = new Date(),
): T[] {
  const bounds = period_bounds(period, from, to, now);
  return records.filter((r) => {
    const t = local_midnight_of(r.date);
    return t !== null && within(t, bounds);
  });
}
