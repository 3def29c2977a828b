import { describe, expect, it } from 'vitest';
import type { Commission, DayClose, Expense, NewDayClose, Transaction } from '../store/types';
import { close_clock_note, close_covering, compute_day_close, latest_close, type EarlierClose } from './day-close';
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
// A close taken before closes kept the ids of their records: its times alone bound it.
const previous = (closed_at: string): EarlierClose[] => [{ number: 1, closed_at }];

type Figures = Partial<NewDayClose>;

describe('compute_day_close', () => {
  const cases: [name: string, prior: EarlierClose[], now: string, expected: Figures][] = [
    [
      'first close of the day covers from local midnight',
      [],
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
      'a close after one that kept no ids covers what came after it by time; a ticket without a method is cash',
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
    expect(close).toMatchObject({ ...expected, closed_at: now, member_mode: 'members', currency: 'INR', currency_symbol: '₹', clock_changed: false });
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
    const close = compute_day_close({ transactions, commissions: [], expenses: [] }, [], new Date(at(12)), { ...settings, member_mode: mode });
    expect(close).toMatchObject({ ...expected, member_mode: mode });
  });

  it('keeps sums to two decimals', () => {
    const transactions = [0.1, 0.2].map((amount, i) => ticket(i + 1, 9 + i, { total_amount: amount }));
    expect(compute_day_close({ transactions, commissions: [], expenses: [] }, [], new Date(at(12)), settings).total_revenue).toBe(0.3);
  });

  it('counts an entry without a readable created_at from the midnight of its date', () => {
    const commissions = [make_commission({ date: '2025-12-07', amount: 70, created_at: 'garbled' })];
    expect(compute_day_close({ transactions: [], commissions, expenses: [] }, [], new Date(at(12)), settings).total_commissions).toBe(70);
    expect(compute_day_close({ transactions: [], commissions, expenses: [] }, previous(at(11)), new Date(at(12)), settings).total_commissions).toBe(0);
  });
});

// A counter on a fake clock: each step takes a minute, and the operator may move the clock. Records
// are named by their ids (T… tickets, C… commissions, E… expenses) and prepended as the store does.
type Step =
  | [op: 'sell' | 'commission' | 'expense', name: string, amount: number]
  | [op: 'wait', minutes: number]
  | [op: 'clock', hours: number]
  | [op: 'delete', name: string]
  | [op: 'close']
  | [op: 'legacy']; // the closes so far were taken before closes kept ids

interface Counter {
  closes: DayClose[];
  /** The ids each close counted when it was taken, kept when `legacy` drops them from the closes. */
  counted: string[][];
  records: Map<string, { amount: number; kind: 'sell' | 'commission' | 'expense'; at: string }>;
}

function run_counter(steps: readonly Step[], start = new Date(2025, 11, 7, 9, 0).getTime()): Counter {
  let clock = start;
  const lists: { transactions: Transaction[]; commissions: Commission[]; expenses: Expense[] } = { transactions: [], commissions: [], expenses: [] };
  const closes: DayClose[] = [];
  const counted: string[][] = [];
  const records: Counter['records'] = new Map();
  const now = () => new Date(clock).toISOString();
  for (const step of steps) {
    switch (step[0]) {
      case 'sell':
        lists.transactions = [make_transaction({ id: step[1], ticket_number: step[1], transaction_date: now(), total_amount: step[2] }), ...lists.transactions];
        records.set(step[1], { amount: step[2], kind: 'sell', at: now() });
        break;
      case 'commission':
        lists.commissions = [make_commission({ id: step[1], date: now().slice(0, 10), amount: step[2], created_at: now() }), ...lists.commissions];
        records.set(step[1], { amount: step[2], kind: 'commission', at: now() });
        break;
      case 'expense':
        lists.expenses = [make_expense({ id: step[1], date: now().slice(0, 10), amount: step[2], created_at: now() }), ...lists.expenses];
        records.set(step[1], { amount: step[2], kind: 'expense', at: now() });
        break;
      case 'wait':
        clock += step[1] * 60_000;
        break;
      case 'clock':
        clock += step[1] * 3_600_000;
        break;
      case 'delete':
        lists.transactions = lists.transactions.filter((t) => t.id !== step[1]);
        lists.commissions = lists.commissions.filter((c) => c.id !== step[1]);
        lists.expenses = lists.expenses.filter((e) => e.id !== step[1]);
        break;
      case 'close':
        closes.push({ id: `close-${closes.length + 1}`, number: closes.length + 1, ...compute_day_close(lists, closes, new Date(clock), settings) });
        counted.push([...(closes[closes.length - 1]!.record_ids ?? [])].sort());
        break;
      case 'legacy':
        for (const c of closes) {
          delete c.record_ids;
          delete c.newest_ids;
          delete c.clock_changed;
        }
        break;
    }
    clock += 60_000;
  }
  return { closes, counted, records };
}

describe('closes on a clock that moves', () => {
  // Each close as the records it counts, in the order they were made, and whether it says the clock moved.
  const cases: [name: string, steps: Step[], closes: [records: string, clock_changed: boolean][], uncounted?: string, start?: number][] = [
    [
      'a normal day: each close takes what came after the previous one',
      [['sell', 'T1', 200], ['commission', 'C1', 40], ['sell', 'T2', 300], ['close'], ['wait', 60], ['expense', 'E1', 60], ['sell', 'T3', 100], ['close'], ['close']],
      [['T1 C1 T2', false], ['E1 T3', false], ['', false]],
    ],
    [
      'the clock set back an hour after a close',
      [['sell', 'T1', 200], ['wait', 59], ['close'], ['clock', -1], ['sell', 'T2', 500], ['commission', 'C1', 50], ['close'], ['wait', 50], ['close'], ['sell', 'T3', 70], ['close']],
      [['T1', false], ['T2 C1', true], ['', false], ['T3', false]],
    ],
    [
      'the clock a day ahead for one close, then put right',
      [['sell', 'T1', 100], ['close'], ['clock', 24], ['sell', 'T2', 200], ['close'], ['clock', -24], ['sell', 'T3', 300], ['expense', 'E1', 25], ['sell', 'T4', 400], ['close'], ['sell', 'T5', 500], ['close']],
      [['T1', false], ['T2', false], ['T3 E1 T4', true], ['T5', false]],
    ],
    [
      'the clock put back between sales within one close',
      [['sell', 'T1', 100], ['close'], ['sell', 'T2', 200], ['clock', -3], ['sell', 'T3', 300], ['wait', 200], ['close']],
      [['T1', false], ['T2 T3', true]],
    ],
    [
      'the first close starts at midnight and leaves the evening before to nobody',
      [['sell', 'T0', 900], ['wait', 600], ['sell', 'T1', 100], ['close'], ['sell', 'T2', 200], ['close']],
      [['T1', false], ['T2', false]],
      'T0',
      new Date(2025, 11, 6, 23, 30).getTime(),
    ],
    [
      'a list empty at the previous close takes all it holds, even on a clock set back',
      [['sell', 'T1', 100], ['close'], ['clock', -2], ['expense', 'E1', 60], ['commission', 'C1', 30], ['sell', 'T2', 200], ['close']],
      [['T1', false], ['E1 C1 T2', true]],
    ],
    [
      'after closes that kept no ids, the next goes by time and the one after by ids',
      [['sell', 'T1', 100], ['close'], ['close'], ['legacy'], ['sell', 'T2', 200], ['commission', 'C1', 10], ['close'], ['clock', -1], ['sell', 'T3', 300], ['close']],
      [['T1', false], ['', false], ['T2 C1', false], ['T3', true]],
    ],
    [
      'the newest record a close saw is deleted: the next stops at an older one it counted',
      [['sell', 'T1', 100], ['sell', 'T2', 200], ['close'], ['delete', 'T2'], ['clock', -1], ['sell', 'T3', 300], ['close']],
      [['T1 T2', false], ['T3', true]],
    ],
    [
      'everything the latest close saw is deleted: the next stops at what an older close counted',
      [['sell', 'T1', 100], ['close'], ['sell', 'T2', 200], ['close'], ['delete', 'T2'], ['clock', -1], ['sell', 'T3', 300], ['close']],
      [['T1', false], ['T2', false], ['T3', true]],
    ],
    [
      'everything the last three closes saw is deleted: the next stops at what the one before counted',
      [['sell', 'T1', 100], ['close'], ['sell', 'T2', 200], ['close'], ['sell', 'T3', 300], ['close'], ['sell', 'T4', 400], ['close'], ['delete', 'T2'], ['delete', 'T3'], ['delete', 'T4'], ['clock', -1], ['sell', 'T5', 500], ['close']],
      [['T1', false], ['T2', false], ['T3', false], ['T4', false], ['T5', true]],
    ],
    [
      'everything every close saw is deleted: the next goes by time after the latest',
      [['sell', 'T1', 100], ['close'], ['delete', 'T1'], ['sell', 'T2', 200], ['close']],
      [['T1', false], ['T2', false]],
    ],
  ];

  it.each(cases)('%s', (_name, steps, expected, uncounted = '', start = undefined) => {
    const { closes, counted: ids, records } = run_counter(steps, start);
    const names = (close: DayClose) => ids[close.number - 1]!;
    const sum = (close: DayClose, kind: string) => names(close).reduce((n, id) => n + (records.get(id)?.kind === kind ? records.get(id)!.amount : 0), 0);

    expect(closes.map((c) => [names(c), c.clock_changed ?? false])).toEqual(expected.map(([list, changed]) => [list.split(' ').filter(Boolean).sort(), changed]));
    for (const [close, [list]] of closes.map((c, i) => [c, expected[i]!] as const)) {
      const tickets = list.split(' ').filter((n) => n.startsWith('T'));
      expect(close).toMatchObject({
        ticket_count: tickets.length,
        first_ticket: tickets[0] ?? null,
        last_ticket: tickets[tickets.length - 1] ?? null,
        total_revenue: sum(close, 'sell'),
        total_commissions: sum(close, 'commission'),
        total_expenses: sum(close, 'expense'),
      });
    }

    // Every record made is in exactly one close, but for those no close was meant to take.
    const counted = closes.flatMap(names);
    expect(new Set(counted).size).toBe(counted.length);
    expect([...records.keys()].filter((id) => !counted.includes(id))).toEqual(uncounted.split(' ').filter(Boolean));
    // The close a ticket's deletion names is the one that counted it.
    for (const [id, { kind, at }] of records) {
      if (kind === 'sell') expect(close_covering(closes, { id, transaction_date: at })?.number).toBe(closes.find((c) => names(c).includes(id))?.number);
    }
  });

  it('says when the clock moved wherever the close is shown, and keeps the period it covers', () => {
    const { closes } = run_counter([['sell', 'T1', 100], ['wait', 59], ['close'], ['clock', -1], ['sell', 'T2', 200], ['close']]);
    const second = closes[1]!;
    expect(second.covers_from).toBe(new Date(Date.parse(closes[0]!.closed_at) + 1).toISOString());
    expect(Date.parse(second.closed_at)).toBeLessThan(Date.parse(second.covers_from));
    expect(close_clock_note(second)).toContain('since Day Close #1');
  });

  it('counts a ticket without an id by its time, so it is never counted twice', () => {
    const no_id = { ...make_transaction({ ticket_number: 'T0', transaction_date: at(10), total_amount: 70 }), id: undefined as never };
    const first = compute_day_close({ transactions: [no_id], commissions: [], expenses: [] }, [], new Date(at(11)), settings);
    const later = compute_day_close({ transactions: [no_id], commissions: [], expenses: [] }, [{ number: 1, ...first }], new Date(at(12)), settings);
    expect([first.ticket_count, later.ticket_count]).toEqual([1, 0]);
    expect(first.newest_ids?.transactions).toBeNull();
  });
});

describe('close_covering and latest_close', () => {
  const closes = [
    { number: 3, covers_from: new Date(Date.parse(at(18)) + 1).toISOString(), closed_at: at(19), record_ids: ['sold-late', 'c-1'] },
    { number: 2, covers_from: new Date(Date.parse(at(13)) + 1).toISOString(), closed_at: at(18) },
    { number: 1, covers_from: at(0), closed_at: at(13) },
  ] as DayClose[];

  it.each([
    ['a ticket inside the span of a close without ids', 'a', at(9), 1],
    ['the last moment of a span', 'b', at(13), 1],
    ['a ticket in the later span', 'c', at(15), 2],
    ['a ticket the close with ids counted, whatever its time', 'sold-late', at(15), 3],
    ['a ticket in the span of a close with ids that it did not count', 'd', at(18, 30), null],
    ['a ticket after every close', 'e', at(20), null],
    ['a ticket of the day before', 'f', local_iso(2025, 12, 6, 23), null],
    ['a ticket without a readable time', 'g', 'not a date', null],
  ])('%s', (_name, id, transaction_date, number) => {
    expect(close_covering(closes, { id, transaction_date })?.number ?? null).toBe(number);
  });

  it('finds the latest close by number, not by place', () => {
    expect(latest_close([closes[2]!, closes[0]!, closes[1]!])?.number).toBe(3);
    expect(latest_close([])).toBeNull();
  });
});

describe('close_clock_note', () => {
  it('names the previous close when the clock moved, and says nothing otherwise', () => {
    expect(close_clock_note({ number: 4, clock_changed: true })).toBe(
      'The clock was changed during this period: this close counts every record made since Day Close #3, whatever the times read.',
    );
    expect(close_clock_note({ number: 4, clock_changed: false })).toBeNull();
    expect(close_clock_note({ number: 4 })).toBeNull();
  });
});
