// Runs in the machine's zone and, through `npm run test:tz`, in Asia/Kolkata and America/Los_Angeles.
import { describe, expect, it } from 'vitest';
import { daily_breakdown } from './daily-breakdown';
import { filter_dated_by_period, filter_transactions_by_period, period_bounds } from './period-bounds';
import { format_date_time } from './report-text';
import { compute_sales_totals } from './sales-totals';
import { local_iso, make_commission, make_transaction } from './testing-records';

// Sunday 7 December 2025, 14:30 local time.
const NOW = new Date(2025, 11, 7, 14, 30);
const at = (y: number, mo: number, d: number, h = 0, mi = 0, ms = 0) => new Date(y, mo - 1, d, h, mi, 0, ms).getTime();

describe('period bounds', () => {
  it.each([
    ['today', '', '', at(2025, 12, 7), at(2025, 12, 8)],
    ['week', '', '', at(2025, 12, 1), at(2025, 12, 8)],
    ['month', '', '', at(2025, 12, 1), at(2025, 12, 8)],
    ['year', '', '', at(2025, 1, 1), at(2025, 12, 8)],
    ['custom', '', '', at(2025, 12, 7), at(2025, 12, 8)],
    ['custom', '2025-11-20', '', at(2025, 11, 20), at(2025, 12, 8)],
    ['custom', '2025-11-20', '2025-11-22', at(2025, 11, 20), at(2025, 11, 23)],
    ['custom', '', '2025-12-10', at(2025, 12, 7), at(2025, 12, 11)],
    ['anything else', '2025-11-20', '2025-11-22', at(2025, 11, 20), at(2025, 11, 23)],
    ['custom', '2025-02-30', 'not a date', at(2025, 12, 7), at(2025, 12, 8)],
  ])('%s from %j to %j', (period, from, to, start, end) => {
    expect(period_bounds(period, from, to, NOW)).toEqual({ start, end });
  });
});

describe('filter_transactions_by_period', () => {
  const cases: [string, string, string, string, boolean][] = [
    ['local midnight starts the day', 'today', '', local_iso(2025, 12, 7, 0, 0), true],
    ['last millisecond of yesterday', 'today', '', new Date(at(2025, 12, 7) - 1).toISOString(), false],
    ['the end instant is outside', 'today', '', local_iso(2025, 12, 8, 0, 0), false],
    ['seven days ago at noon is outside the week', 'week', '', local_iso(2025, 11, 30, 12, 0), false],
    ['six days ago at midnight is inside the week', 'week', '', local_iso(2025, 12, 1, 0, 0), true],
    ['first of the month', 'month', '', local_iso(2025, 12, 1, 0, 0), true],
    ['last day of the previous year', 'year', '', local_iso(2024, 12, 31, 23, 59), false],
    ['from later than to contains nothing', 'custom', '2025-12-05|2025-12-03', local_iso(2025, 12, 4, 12), false],
  ];
  it.each(cases)('%s', (_name, period, range, when, inside) => {
    const [from = '', to = ''] = range.split('|');
    const t = make_transaction({ transaction_date: when });
    expect(filter_transactions_by_period([t], period, from, to, NOW)).toEqual(inside ? [t] : []);
  });

  it('a one-day custom period holds that local day, wherever UTC puts it', () => {
    const early = make_transaction({ transaction_date: local_iso(2025, 12, 3, 0, 30) });
    const late = make_transaction({ transaction_date: local_iso(2025, 12, 3, 23, 30) });
    const before = make_transaction({ transaction_date: local_iso(2025, 12, 2, 23, 30) });
    const after = make_transaction({ transaction_date: local_iso(2025, 12, 4, 0, 30) });
    // In any zone away from UTC one of the two fixtures lies on another UTC date than its local one.
    if (new Date(2025, 11, 3).getTimezoneOffset() !== 0) {
      expect([early, late].some((t) => !t.transaction_date.startsWith('2025-12-03'))).toBe(true);
    }
    const list = [late, after, early, before];
    expect(filter_transactions_by_period(list, 'custom', '2025-12-03', '2025-12-03', NOW)).toEqual([late, early]);
  });
});

describe('filter_dated_by_period', () => {
  it('keeps the records of the calendar days in the period, in list order', () => {
    const days = ['2025-12-04', '2025-12-03', '2025-12-02', '2025-12-03', 'garbage'];
    const records = days.map((date) => make_commission({ date }));
    expect(filter_dated_by_period(records, 'custom', '2025-12-03', '2025-12-03', NOW)).toEqual([records[1], records[3]]);
    expect(filter_dated_by_period(records, 'week', '', '', NOW)).toEqual(records.slice(0, 4));
    expect(filter_dated_by_period(records, 'today', '', '', NOW)).toEqual([]);
  });

  it('takes yesterday’s entry out of today even when it is less than a day old', () => {
    const yesterday = make_commission({ date: '2025-12-06', created_at: local_iso(2025, 12, 6, 23, 0) });
    expect(filter_dated_by_period([yesterday], 'today', '', '', NOW)).toEqual([]);
  });
});

describe('compute_sales_totals', () => {
  it('gives zeros and the symbol for no transactions', () => {
    expect(compute_sales_totals([], '₹')).toEqual({
      total_transactions: 0, total_persons: 0, total_members: 0, total_revenue: 0, member_revenue: 0,
      cash_revenue: 0, upi_revenue: 0, cash_count: 0, upi_count: 0, currency_symbol: '₹',
      total_adults: 0, total_children: 0, total_males: 0, total_females: 0,
    });
  });

  it('splits cash (also a missing method) from UPI and sums the categories present', () => {
    const when = local_iso(2025, 12, 7, 10);
    const members = make_transaction({ transaction_date: when, member_count: 3, member_price: 50, payment_method: 'upi' });
    const family = make_transaction({
      transaction_date: when, member_count: 5, member_price: 0, total_amount: 400, total_persons: 5,
      adult_count: 2, child_count: 3,
    });
    const group = make_transaction({
      transaction_date: when, member_count: 4, member_price: 0, total_amount: 320, total_persons: 4,
      male_count: 1, female_count: 2, child_count: 1,
    });
    delete (group as Partial<typeof group>).payment_method;
    const t = compute_sales_totals([members, family, group], 'Rs');
    expect(t).toMatchObject({
      total_transactions: 3, total_persons: 12, total_members: 12, total_revenue: 870, member_revenue: 150,
      cash_revenue: 720, cash_count: 2, upi_revenue: 150, upi_count: 1,
      total_adults: 2, total_children: 4, total_males: 1, total_females: 2,
    });
  });

  it('leaves the category totals at 0 in members mode while members count everyone', () => {
    const list = [1, 2].map((n) => make_transaction({ transaction_date: local_iso(2025, 12, 7, 9), member_count: n }));
    expect(compute_sales_totals(list, '₹')).toMatchObject({ total_members: 3, total_adults: 0, total_children: 0, total_males: 0, total_females: 0 });
  });
});

describe('daily_breakdown', () => {
  const t = (mo: number, d: number, h: number, amount: number) =>
    make_transaction({ transaction_date: local_iso(2025, mo, d, h), member_count: 2, member_price: amount / 2 });

  it('groups by local day, ascending, with English (India) labels', () => {
    const rows = daily_breakdown([t(12, 7, 23, 100), t(12, 7, 0, 50), t(12, 5, 12, 30), t(9, 7, 9, 10)], 'month');
    expect(rows).toEqual([
      { label: 'Sun, 07 Sept', count: 1, members: 2, revenue: 10 },
      { label: 'Fri, 05 Dec', count: 1, members: 2, revenue: 30 },
      { label: 'Sun, 07 Dec', count: 2, members: 4, revenue: 150 },
    ]);
  });

  it('groups by month for the year period', () => {
    expect(daily_breakdown([t(3, 28, 22, 40), t(3, 3, 1, 60), t(12, 1, 0, 10)], 'year')).toEqual([
      { label: 'Mar 2025', count: 2, members: 4, revenue: 100 },
      { label: 'Dec 2025', count: 1, members: 2, revenue: 10 },
    ]);
  });

  it('gives nothing for no transactions', () => {
    expect(daily_breakdown([], 'today')).toEqual([]);
  });
});

describe('format_date_time', () => {
  it.each([
    [local_iso(2025, 12, 7, 14, 3), '07/12/2025  14:03'],
    [local_iso(2025, 1, 1, 0, 0), '01/01/2025  00:00'],
    [local_iso(2024, 2, 29, 23, 59), '29/02/2024  23:59'],
    ['not a time', ''],
  ])('%s reads %j', (iso, text) => {
    expect(format_date_time(iso)).toBe(text);
  });
});
