// Per-day (per-month for "year") rows of a transaction list.
import type { Transaction } from '../store/types';
import type { DailyRow, ReportPeriod } from './report-types';
import { count_of } from './sales-totals';

// Made on first use: the page's first formatter loads the locale's data (some 30 ms), which
// start-up need not wait for.
let day_label: Intl.DateTimeFormat | null = null;
let month_label: Intl.DateTimeFormat | null = null;

export function daily_breakdown(transactions: readonly Transaction[], period: ReportPeriod): DailyRow[] {
  const by_month = period === 'year';
  // Keys are YYYYMMDD (or YYYYMM) as numbers: their order is the calendar's, like YYYY-MM-DD texts.
  const groups = new Map<number, DailyRow>();
  const when = new Date(0);
  for (const t of transactions) {
    when.setTime(Date.parse(t.transaction_date));
    if (Number.isNaN(when.getTime())) continue;
    const month = when.getFullYear() * 100 + when.getMonth() + 1;
    const key = by_month ? month : month * 100 + when.getDate();
    let row = groups.get(key);
    if (!row) {
      row = { label: '', count: 0, members: 0, revenue: 0 };
      groups.set(key, row);
    }
    row.count += 1;
    row.members += count_of(t.member_count);
    row.revenue += count_of(t.total_amount);
  }
  return [...groups.keys()]
    .sort((a, b) => a - b)
    .map((key) => ({ ...groups.get(key)!, label: label_of(key, by_month) }));
}

function label_of(key: number, by_month: boolean): string {
  if (by_month) {
    month_label ??= new Intl.DateTimeFormat('en-IN', { month: 'short', year: 'numeric' });
    return month_label.format(new Date(Math.floor(key / 100), (key % 100) - 1, 1));
  }
  day_label ??= new Intl.DateTimeFormat('en-IN', { weekday: 'short', day: '2-digit', month: 'short' });
  return day_label.format(new Date(Math.floor(key / 10000), Math.floor(key / 100) % 100 - 1, key % 100));
}
