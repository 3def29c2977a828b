import { describe, expect, it } from 'vitest';
import type { DayClose, NewDayClose } from '../store/types';
import { close_covering, compute_day_close, latest_close } from './day-close';
import { local_iso, make_commission, make_expense, make_transaction } from './testing-records';

// The day: 7 December 2025, local time. Yesterday's ticket and entries must never be counted.
const at = (hour: number, minute = 0) => local_iso(2025, 12, 7, hour, minute);
const ticket = (n: number, hour: number, fields: Parameters<typeof make_transaction>[0] extends infer F ? Partial<F> : never = {}) =>
  make_transaction({ ticket_number: `20251207-QORV-${String(n).padStart(3, '0')}`, transaction_date: at(hour), ...fields });

const lists = {
  transactions: [
    ticket(4, 17, { member_count: 3, member_price: 100, total_amount: 300, payment_method: 'upi' }),
    ticket(3, 15, { member_count: 1, total_amount: 100.1, payment_method: undefined as never }),
    ticket(2, 11, { member_count: 2, total_amount: 200, payment_method: 'cash' }),
    ticket(1, 9, { member_count: 1, total_amount: 100, payment_method: 'upi' }),
    make_transaction({ ticket_number: '20251206-QORV-009', transaction_date: local_iso(2025, 12, 6, 20), total_amount: 999 }),
  ],
  commissions: [
    make_commission({ date: '2025-12-07', amount: 150, created_at: at(16) }),
    make_commission({ date: '2025-12-07', amount: 40, created_at: at(10) }),
    make_commission({ date: '2025-12-06', amount: 500, created_at: local_iso(2025, 12, 6, 21) }),
  ],
  expenses: [make_expense({ date: '2025-12-07', amount: 60.2, created_at: at(12) })],
};

const settings = { member_mode: 'members', currency: 'INR', currency_symbol: '₹' };
const previous = (closed_at: string) => ({ closed_at });

type Figures = Partial<NewDayClose>;

describe('compute_day_close', () => {
  const cases: [name: string, prior: { closed_at: string } | null, now: string, expected: Figures][] = [
    [
      'first close of the day covers from local midnight',
      null,
      at(13),
      {
        covers_from: at(0),
        first_ticket: '20251207-QORV-001',
        last_ticket: '20251207-QORV-002',
        ticket_count: 2,
        total_persons: 3,
        total_revenue: 300,
        cash_revenue: 200,
        upi_revenue: 100,
        cash_count: 1,
        upi_count: 1,
        total_commissions: 40,
        commission_count: 1,
        total_expenses: 60.2,
        expense_count: 1,
        net_revenue: 199.8,
      },
    ],
    [
      'second close covers only what came after the first; a ticket without a method is cash',
      previous(at(13)),
      at(18),
      {
        covers_from: new Date(Date.parse(at(13)) + 1).toISOString(),
        first_ticket: '20251207-QORV-003',
        last_ticket: '20251207-QORV-004',
        ticket_count: 2,
        total_persons: 4,
        total_revenue: 400.1,
        cash_revenue: 100.1,
        upi_revenue: 300,
        cash_count: 1,
        upi_count: 1,
        total_commissions: 150,
        commission_count: 1,
        total_expenses: 0,
        expense_count: 0,
        net_revenue: 250.1,
      },
    ],
    [
      'an empty shift closes with zeros and no ticket range',
      previous(at(18)),
      at(19),
      { first_ticket: null, last_ticket: null, ticket_count: 0, total_persons: 0, total_revenue: 0, total_commissions: 0, net_revenue: 0 },
    ],
    [
      'a close after one taken yesterday evening covers the night as well',
      previous(local_iso(2025, 12, 6, 19)),
      at(10),
      { first_ticket: '20251206-QORV-009', last_ticket: '20251207-QORV-001', ticket_count: 2, total_revenue: 1099, total_commissions: 540 },
    ],
  ];

  it.each(cases)('%s', (_name, prior, now, expected) => {
    const close = compute_day_close(lists, prior, new Date(now), settings);
    expect(close).toMatchObject({ ...expected, closed_at: now, member_mode: 'members', currency: 'INR', currency_symbol: '₹' });
  });

  it.each([
    [
      'adult_child',
      [
        ticket(1, 9, { member_count: 3, member_price: 0, adult_count: 2, child_count: 1, total_amount: 250 }),
        ticket(2, 10, { member_count: 2, member_price: 100, total_amount: 200 }), // issued before the mode changed
      ],
      { total_persons: 5, total_adults: 2, total_children: 1, total_males: 0, total_females: 0 },
    ],
    [
      'male_female_child',
      [ticket(1, 9, { member_count: 4, member_price: 0, male_count: 1, female_count: 2, child_count: 1, total_amount: 350 })],
      { total_persons: 4, total_adults: 0, total_males: 1, total_females: 2, total_children: 1 },
    ],
  ] as const)('counts persons per category in %s mode', (mode, transactions, expected) => {
    const close = compute_day_close({ transactions, commissions: [], expenses: [] }, null, new Date(at(12)), { ...settings, member_mode: mode });
    expect(close).toMatchObject({ ...expected, member_mode: mode });
  });

  it('keeps sums to two decimals', () => {
    const transactions = [0.1, 0.2].map((amount, i) => ticket(i + 1, 9 + i, { total_amount: amount }));
    expect(compute_day_close({ transactions, commissions: [], expenses: [] }, null, new Date(at(12)), settings).total_revenue).toBe(0.3);
  });

  it('counts an entry without a readable created_at from the midnight of its date', () => {
    const commissions = [make_commission({ date: '2025-12-07', amount: 70, created_at: 'garbled' })];
    expect(compute_day_close({ transactions: [], commissions, expenses: [] }, null, new Date(at(12)), settings).total_commissions).toBe(70);
    expect(compute_day_close({ transactions: [], commissions, expenses: [] }, previous(at(11)), new Date(at(12)), settings).total_commissions).toBe(0);
  });
});

describe('close_covering and latest_close', () => {
  const closes = [
    { number: 2, covers_from: new Date(Date.parse(at(13)) + 1).toISOString(), closed_at: at(18) },
    { number: 1, covers_from: at(0), closed_at: at(13) },
  ] as DayClose[];

  it.each([
    [at(9), 1],
    [at(13), 1],
    [at(15), 2],
    [at(20), null],
    [local_iso(2025, 12, 6, 23), null],
    ['not a date', null],
  ])('a ticket of %s is covered by close %s', (transaction_date, number) => {
    expect(close_covering(closes, { transaction_date })?.number ?? null).toBe(number);
  });

  it('finds the latest close by number, not by place', () => {
    expect(latest_close([closes[1]!, closes[0]!])?.number).toBe(2);
    expect(latest_close([])).toBeNull();
  });
});
