import type { Commission, Expense, Transaction } from '../store/types';
import { period_bounds } from '../reports/period-bounds';
import { select_today, today_figures, transactions_in } from './today-summary';

const at = (y: number, m: number, d: number, h = 0, min = 0, ms = 0) => new Date(y, m - 1, d, h, min, 0, ms);

function ticket(date: Date | string, fields: Partial<Transaction> = {}): Transaction {
  return {
    ticket_number: 'x',
    transaction_date: typeof date === 'string' ? date : date.toISOString(),
    member_count: 2,
    member_price: 100,
    total_amount: 200,
    currency: 'INR',
    payment_method: 'cash',
    notes: null,
    id: String(Math.random()),
    total_persons: 2,
    created_at: '',
    ...fields,
  };
}

describe('today\'s transactions', () => {
  const now = at(2025, 3, 5, 14, 0);
  const { start, end } = period_bounds('today', '', '', now);

  it.each([
    ['local midnight', new Date(start), true],
    ['the last millisecond', new Date(end - 1), true],
    ['the end instant', new Date(end), false],
    ['the millisecond before midnight', new Date(start - 1), false],
    ['an offset form inside the day', new Date(start + 3_600_000).toISOString().replace('Z', '+00:00'), true],
    ['an offset form before the day', new Date(start - 1000).toISOString().replace('Z', '+00:00'), false],
    ['an unreadable date', 'yesterday', false],
  ])('%s: %s', (_, date, inside) => {
    expect(transactions_in([ticket(date)], { start, end })).toHaveLength(inside ? 1 : 0);
  });

  it('keeps list order and skips records without a date', () => {
    const list = [ticket(at(2025, 3, 5, 12), { id: 'b' }), { id: 'broken' } as unknown as Transaction, ticket(at(2025, 3, 5, 9), { id: 'a' })];
    expect(transactions_in(list, { start, end }).map((t) => t.id)).toEqual(['b', 'a']);
  });
});

describe('today_figures', () => {
  const now = at(2025, 3, 5, 14, 0);
  const dated = (date: string, amount: number) => ({ date, amount }) as Commission & Expense;

  it('sums persons per category, splits cash from UPI (missing counts as cash) and nets commissions and expenses', () => {
    const transactions = [
      ticket(at(2025, 3, 5, 10), { member_count: 3, adult_count: 2, child_count: 1, total_amount: 250, payment_method: 'upi' }),
      ticket(at(2025, 3, 5, 11), { member_count: 4, male_count: 1, female_count: 2, child_count: 1, total_amount: 100.25 }),
      ticket(at(2025, 3, 5, 12), { member_count: 1, total_amount: 50, payment_method: undefined as never }),
      ticket(at(2025, 3, 4, 23, 59), { total_amount: 1000 }),
    ];
    const slice = select_today(
      { transactions, commissions: [dated('2025-03-05', 100), dated('2025-03-04', 999)], expenses: [dated('2025-03-05', 20.5), null as never] },
      now,
    );
    const { totals, extras } = today_figures(slice, '₹');
    expect(totals).toMatchObject({
      total_transactions: 3,
      total_members: 8,
      total_adults: 2,
      total_children: 2,
      total_males: 1,
      total_females: 2,
      total_revenue: 400.25,
      cash_revenue: 150.25,
      upi_revenue: 250,
    });
    expect(extras).toMatchObject({ totalCommissions: 100, totalExpenses: 20.5, netRevenue: 279.75 });
  });

  it('gives zeros for an empty day and a negative net for a commission alone', () => {
    const empty = today_figures(select_today({ transactions: [], commissions: [], expenses: [] }, now), '₹');
    expect(empty.totals.total_revenue + empty.totals.total_transactions + empty.extras.netRevenue).toBe(0);
    const f = today_figures(select_today({ transactions: [], commissions: [dated('2025-03-05', 200)], expenses: [] }, now), '₹');
    expect(f.extras.netRevenue).toBe(-200);
  });
});
