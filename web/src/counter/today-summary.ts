// Pure figures of Today's Summary. Only today's slice of the transaction list is summed; finding it
// compares timestamp texts instead of parsing dates, so a year of tickets costs well under a frame.
import type { Commission, Expense, Transaction } from '../store/types';
import { entries_of_day, local_date_text, sum_amounts } from './panel-entries';

const DAY_MS = 86_400_000;

export interface DayBounds {
  /** Local midnight of the day, included. */
  start: number;
  /** 24 hours later, excluded. */
  end: number;
  /** The day as YYYY-MM-DD, for dated entries. */
  date: string;
}

export function day_bounds(now: Date): DayBounds {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
  return { start, end: start + DAY_MS, date: local_date_text(now) };
}

// The form toISOString writes ("2025-01-31T10:00:00.000Z"); such texts sort as the instants they name.
function is_canonical_utc(text: string): boolean {
  return text.length === 24 && text.charCodeAt(23) === 90 /* Z */ && text.charCodeAt(10) === 84 /* T */ && text.charCodeAt(19) === 46 /* . */;
}

/** The transactions whose `transaction_date` lies within the bounds, in list order. */
export function transactions_in(transactions: readonly Transaction[], bounds: Pick<DayBounds, 'start' | 'end'>): Transaction[] {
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

export interface TodayFigures {
  tickets: number;
  members: number;
  adults: number;
  children: number;
  males: number;
  females: number;
  revenue: number;
  cash: number;
  upi: number;
  commissions: number;
  expenses: number;
  net: number;
}

const num = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** A missing payment method counts as cash; everything else on the UPI side. */
export function is_cash(t: Pick<Transaction, 'payment_method'>): boolean {
  return t.payment_method === undefined || t.payment_method === null || t.payment_method === 'cash';
}

export interface TodaySlice {
  transactions: Transaction[];
  commissions: Commission[];
  expenses: Expense[];
}

export function select_today(
  lists: { transactions: readonly Transaction[]; commissions: readonly Commission[]; expenses: readonly Expense[] },
  now: Date,
): TodaySlice {
  const bounds = day_bounds(now);
  return {
    transactions: transactions_in(lists.transactions, bounds),
    commissions: entries_of_day(lists.commissions, bounds.date),
    expenses: entries_of_day(lists.expenses, bounds.date),
  };
}

export function today_figures(slice: TodaySlice): TodayFigures {
  const f: TodayFigures = { tickets: 0, members: 0, adults: 0, children: 0, males: 0, females: 0, revenue: 0, cash: 0, upi: 0, commissions: 0, expenses: 0, net: 0 };
  for (const t of slice.transactions) {
    const amount = num(t.total_amount);
    f.tickets += 1;
    f.members += num(t.member_count);
    f.adults += num(t.adult_count);
    f.children += num(t.child_count);
    f.males += num(t.male_count);
    f.females += num(t.female_count);
    f.revenue += amount;
    if (is_cash(t)) f.cash += amount;
    else f.upi += amount;
  }
  f.commissions = sum_amounts(slice.commissions);
  f.expenses = sum_amounts(slice.expenses);
  f.net = f.revenue - f.commissions - f.expenses;
  return f;
}
