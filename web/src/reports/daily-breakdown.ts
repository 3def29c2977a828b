// Per-day (per-month for "year") rows of a transaction list.
import type { Transaction } from '../store/types';
import type { DailyRow, ReportPeriod } from './report-types';
import { count_of } from './sales-totals';

const day_label = new Intl.DateTimeFormat('en-IN', { weekday: 'short', day: '2-digit', month: 'short' });
const month_label = new Intl.DateTimeFormat('en-IN', { month: 'short', year: 'numeric' });

const pad2 = (n: number) => String(n).padStart(2, '0');

interface Group {
  first: Date;
  row: DailyRow;
}

export function daily_breakdown(transactions: readonly Transaction[], period: ReportPeriod): DailyRow[] {
  const by_month = period === 'year';
  const groups = new Map<string, Group>();
  for (const t of transactions) {
    const when = new Date(t.transaction_date);
    if (Number.isNaN(when.getTime())) continue;
    const month = `${when.getFullYear()}-${pad2(when.getMonth() + 1)}`;
    const key = by_month ? month : `${month}-${pad2(when.getDate())}`;
    let group = groups.get(key);
    if (!group) {
      const first = by_month
        ? new Date(when.getFullYear(), when.getMonth(), 1)
        : new Date(when.getFullYear(), when.getMonth(), when.getDate());
      group = { first, row: { label: '', count: 0, members: 0, revenue: 0 } };
      groups.set(key, group);
    }
    group.row.count += 1;
    group.row.members += count_of(t.member_count);
    group.row.revenue += count_of(t.total_amount);
  }
  return [...groups.keys()]
    .sort()
    .map((key) => {
      const { first, row } = groups.get(key)!;
      return { ...row, label: (by_month ? month_label : day_label).format(first) };
    });
}
