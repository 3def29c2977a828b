import { describe, expect, test } from 'vitest';
import { daily_breakdown } from '../../reports/daily-breakdown';
import { filter_transactions_by_period } from '../../reports/period-bounds';
import { compute_sales_totals } from '../../reports/sales-totals';
import type { Transaction } from '../../store/types';
import { build_report_index, build_report_index_in_slices, period_sales } from './report-index';
import type { PeriodChoice } from './report-view';
import { revenue_series } from './revenue-series';

const NOW = new Date(2025, 11, 10, 12, 0, 0);

/** A seeded list over 400 days, newest first, with the awkward cases mixed in. */
function fixture(): Transaction[] {
  let seed = 7;
  const random = () => ((seed = (seed * 48271) % 2147483647) / 2147483647);
  const list: Transaction[] = [];
  let ms = NOW.getTime() + 3_600_000;
  for (let i = 0; i < 3000; i++) {
    ms -= Math.floor(random() * 8 * 3_600_000);
    const count = 1 + Math.floor(random() * 5);
    const t = {
      ticket_number: `T${i}`,
      transaction_date: new Date(ms).toISOString(),
      member_count: count,
      member_price: 50.5,
      total_amount: count * 50.5,
      currency: 'INR',
      payment_method: random() < 0.4 ? 'upi' : 'cash',
      notes: null,
      id: `id${i}`,
      total_persons: count,
      created_at: '',
      ...(i % 3 === 0 ? { adult_count: count - 1, child_count: 1 } : {}),
    } as Transaction;
    if (i % 17 === 0) delete (t as Partial<Transaction>).payment_method;
    if (i % 101 === 0) t.transaction_date = 'not a date';
    list.push(t);
  }
  // Exactly local midnight and the instant before it.
  list.unshift({ ...list[1]!, id: 'midnight', transaction_date: new Date(2025, 11, 10).toISOString() });
  return list;
}

const CHOICES: PeriodChoice[] = [
  { period: 'today', from: '', to: '' },
  { period: 'week', from: '', to: '' },
  { period: 'month', from: '', to: '' },
  { period: 'year', from: '', to: '' },
  { period: 'custom', from: '', to: '' },
  { period: 'custom', from: '2025-03-01', to: '2025-03-31' },
  { period: 'custom', from: '2024-11-15', to: '' },
  { period: 'custom', from: '2025-06-02', to: '2025-06-01' },
];

describe('period sales from the day index', () => {
  const list = fixture();
  const index = build_report_index(list);

  test.each(CHOICES)('equal the report functions over the whole list: %j', (choice) => {
    const direct = filter_transactions_by_period(list, choice.period, choice.from, choice.to, NOW);
    const got = period_sales(index, choice, 'Rs.', NOW);
    expect(got.transactions.map((t) => t.id)).toEqual(direct.map((t) => t.id));
    const totals = compute_sales_totals(direct, 'Rs.');
    for (const [key, value] of Object.entries(totals)) {
      if (typeof value === 'number') expect(got.totals[key as keyof typeof totals], key).toBeCloseTo(value, 6);
      else expect(got.totals.currency_symbol).toBe(value);
    }
    const rows = daily_breakdown(direct, choice.period);
    expect(got.rows.map((r) => [r.label, r.count, r.members])).toEqual(rows.map((r) => [r.label, r.count, r.members]));
    got.rows.forEach((r, i) => expect(r.revenue).toBeCloseTo(rows[i]!.revenue, 6));
  });

  test('a list out of time order keeps store order through the filter', () => {
    const shuffled = [list[40]!, list[2]!, list[0]!, list[7]!];
    const got = period_sales(build_report_index(shuffled), { period: 'year', from: '', to: '' }, '₹', NOW);
    expect(got.transactions.map((t) => t.id)).toEqual(filter_transactions_by_period(shuffled, 'year', '', '', NOW).map((t) => t.id));
  });

  test('the chart has a bar per day, or per month for the year, with the cash and UPI split', () => {
    const week = period_sales(index, { period: 'week', from: '', to: '' }, '₹', NOW);
    const days = revenue_series(week.days, 'week');
    expect(days.by_month).toBe(false);
    expect(days.points).toHaveLength(week.rows.length);
    const year = period_sales(index, { period: 'year', from: '', to: '' }, '₹', NOW);
    const months = revenue_series(year.days, 'year');
    expect(months.by_month).toBe(true);
    expect(months.points.map((p) => p.key)).toEqual(Array.from({ length: 12 }, (_, m) => `2025-${String(m + 1).padStart(2, '0')}`));
    const sum = (f: (p: (typeof months.points)[number]) => number) => months.points.reduce((s, p) => s + f(p), 0);
    expect(sum((p) => p.cash)).toBeCloseTo(year.totals.cash_revenue, 6);
    expect(sum((p) => p.upi)).toBeCloseTo(year.totals.upi_revenue, 6);
  });

  test('a custom range longer than 400 days with sales is drawn per month', () => {
    const long = period_sales(index, { period: 'custom', from: '2024-01-01', to: '' }, '₹', NOW);
    expect(long.days.length).toBeGreaterThan(400);
    expect(revenue_series(long.days, 'custom').by_month).toBe(true);
  });
});

describe('the index built in slices', () => {
  const list = fixture();

  test('equals the one built at once, with a pause between slices, and stops when cancelled', async () => {
    let pauses = 0;
    const pause = () => {
      pauses++;
      return Promise.resolve();
    };
    // A slice that does not divide the list, so the last one is short.
    const sliced = await build_report_index_in_slices(list, pause, 97);
    expect(sliced).toEqual(build_report_index(list));
    expect(pauses).toBeGreaterThanOrEqual(Math.ceil(list.length / 97));

    const job = { cancelled: false };
    const cancel_after_two = () => {
      if (--left === 0) job.cancelled = true;
      return Promise.resolve();
    };
    let left = 2;
    expect(await build_report_index_in_slices(list, cancel_after_two, 97, job)).toBeNull();

    const shuffled = [list[40]!, list[2]!, list[0]!, list[7]!];
    expect((await build_report_index_in_slices(shuffled, pause, 1))?.newest_first).toBe(false);
  });
});
