// Aggregates of a transaction list.
import type { Transaction } from '../store/types';
import type { SalesTotals } from './report-types';

/** A stored number, or 0 when the field is missing or not a number. */
export const count_of = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export const is_cash = (t: Pick<Transaction, 'payment_method'>): boolean =>
  t.payment_method === 'cash' || t.payment_method === undefined || t.payment_method === null;

export function compute_sales_totals(transactions: readonly Transaction[], currency_symbol: string): SalesTotals {
  const totals: SalesTotals = {
    total_transactions: transactions.length,
    total_persons: 0,
    total_members: 0,
    total_revenue: 0,
    member_revenue: 0,
    cash_revenue: 0,
    upi_revenue: 0,
    cash_count: 0,
    upi_count: 0,
    currency_symbol,
    total_adults: 0,
    total_children: 0,
    total_males: 0,
    total_females: 0,
  };
  for (const t of transactions) {
    const amount = count_of(t.total_amount);
    totals.total_persons += count_of(t.total_persons);
    totals.total_members += count_of(t.member_count);
    totals.total_revenue += amount;
    totals.member_revenue += count_of(t.member_count) * count_of(t.member_price);
    if (is_cash(t)) {
      totals.cash_revenue += amount;
      totals.cash_count += 1;
    } else {
      totals.upi_revenue += amount;
      totals.upi_count += 1;
    }
    totals.total_adults += count_of(t.adult_count);
    totals.total_children += count_of(t.child_count);
    totals.total_males += count_of(t.male_count);
    totals.total_females += count_of(t.female_count);
  }
  return totals;
}

/** Sum of `amount` over commissions or expenses. */
export function sum_amounts(records: readonly { amount: number }[]): number {
  let sum = 0;
  for (const r of records) sum += count_of(r.amount);
  return sum;
}
