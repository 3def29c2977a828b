import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { create_backup, list_backups, restore_backup } from './backups';
import { local_store } from './local-store';
import { add_day_close, DAY_CLOSES_KEY, get_day_closes } from './records';
import { reset_store_for_tests } from './testing';
import type { NewDayClose } from './types';
import { read_value, write_value } from './values';

beforeEach(reset_store_for_tests);
afterEach(() => vi.useRealTimers());

const figures = (closed_at: string): NewDayClose => ({
  closed_at,
  covers_from: closed_at,
  first_ticket: null,
  last_ticket: null,
  member_mode: 'members',
  currency: 'INR',
  currency_symbol: '₹',
  ticket_count: 0,
  total_persons: 0,
  total_adults: 0,
  total_children: 0,
  total_males: 0,
  total_females: 0,
  total_revenue: 0,
  cash_revenue: 0,
  upi_revenue: 0,
  cash_count: 0,
  upi_count: 0,
  total_commissions: 0,
  commission_count: 0,
  total_expenses: 0,
  expense_count: 0,
  net_revenue: 0,
});

describe('day closes in the store', () => {
  test('are numbered on from the highest number, newest first, and stored encrypted', () => {
    write_value(DAY_CLOSES_KEY, JSON.stringify([{ ...figures('2025-12-01T10:00:00.000Z'), id: 'old', number: 7 }, { garbled: true }]));
    const close = add_day_close(figures('2025-12-07T10:00:00.000Z'));
    expect(close.number).toBe(8);
    expect(get_day_closes().map((c) => c.number)).toEqual([8, 7, undefined]);
    expect(read_value(DAY_CLOSES_KEY)).toContain('"number":8');
    expect(local_store.get(DAY_CLOSES_KEY)).toMatch(/^\S+$/);
    expect(local_store.get(DAY_CLOSES_KEY)).not.toContain('number');
  });

  test('restoring an older backup keeps the closes taken since and never hands a number out twice', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: Date.parse('2025-12-07T10:00:00.000Z') });
    add_day_close(figures('2025-12-07T10:00:00.000Z'));
    await create_backup();
    const [backup] = await list_backups();
    add_day_close(figures('2025-12-07T12:00:00.000Z'));

    expect(await restore_backup(backup!.key)).toBe(true);
    expect(get_day_closes().map((c) => c.number)).toEqual([2, 1]);
    expect(add_day_close(figures('2025-12-07T14:00:00.000Z')).number).toBe(3);
  });

  test('a backup restores the closes the store has lost', async () => {
    add_day_close(figures('2025-12-07T10:00:00.000Z'));
    await create_backup();
    const [backup] = await list_backups();
    write_value(DAY_CLOSES_KEY, '[]');

    await restore_backup(backup!.key);
    expect(get_day_closes()).toMatchObject([{ number: 1, closed_at: '2025-12-07T10:00:00.000Z' }]);
  });
});
