// Groupings used by the commission and expense reports.
import type { Commission, Expense } from '../store/types';
import type { CategoryTotal, PersonTotal } from './report-types';
import { count_of } from './sales-totals';

export const UNCATEGORISED = 'Uncategorised';

/** One group per person name regardless of letter case, largest total first. */
export function group_commissions_by_person(commissions: readonly Commission[]): PersonTotal[] {
  const groups = new Map<string, PersonTotal>();
  for (const c of commissions) {
    const key = String(c.person_name ?? '').toLowerCase();
    let group = groups.get(key);
    if (!group) {
      group = { name: c.person_name, phone: c.phone, entries: [], total: 0 };
      groups.set(key, group);
    }
    group.entries.push(c);
    group.total += count_of(c.amount);
  }
  // Array sort is stable, so equal totals keep the order in which they were first met.
  return [...groups.values()].sort((a, b) => b.total - a.total);
}

/** Sum per category ("Uncategorised" when missing), largest first. */
export function group_expenses_by_category(expenses: readonly Expense[]): CategoryTotal[] {
  const sums = new Map<string, number>();
  for (const e of expenses) {
    const key = e.category || UNCATEGORISED;
    sums.set(key, (sums.get(key) ?? 0) + count_of(e.amount));
  }
  return [...sums].map(([category, total]) => ({ category, total })).sort((a, b) => b.total - a.total);
}
