import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { close_local_store_for_tests, local_store, local_store_flushed, open_local_store } from './local-store';
import {
  add_commission,
  add_expense,
  add_transaction,
  clear_transactions,
  delete_transaction,
  get_commissions,
  get_expenses,
  get_settings,
  get_transactions,
  next_ticket_number,
  peek_transactions,
  reset_transactions_and_numbering,
  update_settings,
} from './records';
import { reset_store_for_tests } from './testing';
import { start_store } from './startup';
import { get_credentials, sign_in } from './credentials';
import earlier from './fixtures/store-written-earlier.json';
import type { NewTransaction } from './types';
import { read_value, subscribe_storage_change, write_value } from './values';

beforeEach(reset_store_for_tests);
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const ticket = (n: number): NewTransaction => ({
  ticket_number: `20250131-QORV-${String(n).padStart(3, '0')}`,
  transaction_date: '2025-01-31T10:00:00.000Z',
  member_count: n,
  member_price: 100,
  total_amount: 100 * n,
  currency: 'INR',
  payment_method: 'cash',
  notes: null,
});

function at_local(y: number, m: number, d: number, h = 12, min = 0) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(y, m - 1, d, h, min));
}

describe('settings', () => {
  test('first run: defaults, equal timestamps, nothing stored', () => {
    const s = get_settings();
    expect(s).toMatchObject({ id: 'local', member_mode: 'members', currency_symbol: '₹', child_price: 50, logo_url: null });
    expect(s.created_at).toBe(s.updated_at);
    expect(local_store.keys()).toEqual([]);
  });

  test('update with no changes stores the whole default record with a fresh updated_at', () => {
    at_local(2031, 5, 6);
    const saved = update_settings();
    expect(saved.updated_at).toBe(new Date(2031, 4, 6, 12).toISOString());
    expect(get_settings()).toEqual(saved);
    expect(Object.keys(saved)).toHaveLength(27);
  });

  test('an older stored record reads with missing fields at their defaults and keeps extra fields', () => {
    write_value('zq_ticket_settings', '{"member_price":250,"legacy_flag":true}');
    expect(get_settings()).toMatchObject({ member_price: 250, legacy_flag: true, adult_price: 100, member_mode: 'members' });
  });

  test.each([['[1,2]'], ['"text"'], ['not json']])('a stored value %s that is not an object gives the defaults', (text) => {
    write_value('zq_ticket_settings', text);
    expect(get_settings().member_price).toBe(100);
  });
});

describe('lists', () => {
  test('adds go to the front with id, total_persons and created_at; reads are fresh copies', () => {
    add_transaction(ticket(1));
    const second = add_transaction(ticket(2));
    expect(second).toMatchObject({ total_persons: 2, member_count: 2 });
    expect(second.id).toMatch(/^[0-9a-f-]{36}$/);
    const list = get_transactions();
    expect(list.map((t) => t.member_count)).toEqual([2, 1]);
    expect(() => (list[0]!.member_count = 99)).toThrow(TypeError);
    list.pop();
    second.total_amount = -1;
    expect(get_transactions().map((t) => [t.member_count, t.total_amount])).toEqual([[2, 200], [1, 100]]);
  });

  test('commissions and expenses behave alike', () => {
    add_commission({ person_name: 'Ravi', phone: '9876543210', amount: 50, currency: 'INR', date: '2025-01-31', notes: null });
    add_expense({ description: 'Tea', amount: 20, currency: 'INR', category: null, date: '2025-01-31', notes: 'x' });
    expect(get_commissions()[0]).toMatchObject({ person_name: 'Ravi', amount: 50 });
    expect(get_expenses()[0]).toMatchObject({ description: 'Tea', notes: 'x' });
  });

  test('deleting an unknown id rewrites the list unchanged and still notifies', () => {
    add_transaction(ticket(1));
    const seen = vi.fn();
    subscribe_storage_change(seen);
    delete_transaction('no-such-id');
    expect(seen).toHaveBeenCalledTimes(1);
    expect(get_transactions()).toHaveLength(1);
    delete_transaction(get_transactions()[0]!.id);
    expect(get_transactions()).toEqual([]);
  });

  test('adding to a list stored by an older version with other formatting keeps every record', () => {
    write_value('zq_ticket_transactions', ' [\n  {"id": "old", "member_count": 4}\n] ');
    add_transaction(ticket(1));
    expect(get_transactions().map((t) => t.id)).toEqual([expect.any(String), 'old']);
    expect(JSON.parse(read_value('zq_ticket_transactions')!)).toHaveLength(2);
  });

  test('an unreadable list reads empty and the next add starts a new list', () => {
    write_value('zq_ticket_transactions', '{"not":"a list"}');
    expect(get_transactions()).toEqual([]);
    add_transaction(ticket(3));
    expect(get_transactions()).toHaveLength(1);
  });

  test('a peeked list is a new list after every change and the one peeked before stays as it was', () => {
    add_transaction(ticket(1));
    const before = peek_transactions();
    expect(peek_transactions()).toBe(before);
    add_transaction(ticket(2));
    const after = peek_transactions();
    expect(after).not.toBe(before);
    expect(before.map((t) => t.member_count)).toEqual([1]);
    delete_transaction(after[0]!.id);
    expect(after.map((t) => t.member_count)).toEqual([2, 1]);
    expect(peek_transactions().map((t) => t.member_count)).toEqual([1]);
  });

  test('subscribers reading during the notification see the new record', () => {
    const seen: number[] = [];
    subscribe_storage_change(() => seen.push(get_transactions().length));
    add_transaction(ticket(1));
    add_transaction(ticket(2));
    expect(seen).toEqual([1, 2]);
  });
});

describe('ticket numbers', () => {
  test('numbering per local day, padding to three digits and beyond', () => {
    at_local(2025, 1, 31, 23, 59);
    expect(next_ticket_number()).toBe('20250131-QORV-001');
    expect(next_ticket_number()).toBe('20250131-QORV-002');
    vi.setSystemTime(new Date(2025, 1, 1, 0, 0));
    expect(next_ticket_number()).toBe('20250201-QORV-001');
    write_value('zq_serial_20250201', '999');
    expect(next_ticket_number()).toBe('20250201-QORV-1000');
  });

  test('clear keeps the day serial; reset starts again at 001 and notifies without a key', () => {
    at_local(2025, 3, 1);
    next_ticket_number();
    add_transaction(ticket(1));
    clear_transactions();
    expect(get_transactions()).toEqual([]);
    expect(next_ticket_number()).toBe('20250301-QORV-002');

    write_value('zq_serial_20250228', '7');
    const keys: Array<string | undefined> = [];
    window.addEventListener('zq-storage-change', (e) => keys.push((e as CustomEvent<{ key?: string }>).detail.key));
    reset_transactions_and_numbering();
    expect(keys).toEqual([undefined]);
    expect(local_store.keys().filter((k) => k.startsWith('zq_serial_'))).toEqual([]);
    expect(next_ticket_number()).toBe('20250301-QORV-001');
  });

  test('once the web view refuses a write, later writes fail, issuing stops, and a retry recovers', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'], now: new Date(2025, 2, 1, 12) });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const put = vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(next_ticket_number()).toBe('20250301-QORV-001');
    await local_store_flushed();
    expect(() => next_ticket_number()).toThrow('full');
    expect(() => add_transaction(ticket(1))).toThrow('full');
    expect(get_transactions()).toEqual([]);

    put.mockRestore();
    await vi.advanceTimersByTimeAsync(5000);
    await local_store_flushed();
    expect(next_ticket_number()).toBe('20250301-QORV-002');
    await local_store_flushed();
    await close_local_store_for_tests();
    await open_local_store();
    expect(read_value('zq_serial_20250301')).toBe('2');
  });
});

describe('records in memory', () => {
  test('a list read cannot change the stored records, and the caller may change its own list', () => {
    add_transaction(ticket(1));
    add_commission({ person_name: 'A', phone: '9876543210', amount: 10, currency: 'INR', date: '2025-01-31', notes: null });
    for (const read of [get_transactions, get_commissions] as unknown as Array<() => Array<Record<string, unknown>>>) {
      const list = read();
      expect(() => {
        list[0]!.amount = 999;
        list[0]!.member_count = 999;
      }).toThrow(TypeError);
      list.pop();
      list.push({ id: 'mine' });
      expect(read()).toHaveLength(1);
      expect(read()[0]).not.toHaveProperty('id', 'mine');
    }
    expect(get_transactions()[0]!.member_count).toBe(1);
    expect(get_commissions()[0]!.amount).toBe(10);
  });
});

describe('a store written by the earlier code', () => {
  test('opens and reads the same, and takes new records on top', async () => {
    for (const [key, value] of Object.entries(earlier.local)) local_store.set(key, value);
    await local_store_flushed();
    await close_local_store_for_tests();
    await start_store();
    expect(get_settings()).toEqual(earlier.reads.settings);
    expect(get_transactions()).toEqual(earlier.reads.transactions);
    expect(get_commissions()).toEqual(earlier.reads.commissions);
    expect(get_expenses()).toEqual(earlier.reads.expenses);
    expect(get_credentials().username).toBe('gatekeeper');
    expect(await sign_in('gatekeeper', 'a long secret 123')).toBe(true);
    // Numbering continues on the day the earlier code issued its three tickets.
    const day = Object.keys(earlier.local).find((k) => k.startsWith('zq_serial_'))!.slice(-8);
    at_local(Number(day.slice(0, 4)), Number(day.slice(4, 6)), Number(day.slice(6)));
    expect(next_ticket_number()).toBe(`${day}-QORV-004`);
    add_transaction(ticket(9));
    expect(get_transactions().slice(1)).toEqual(earlier.reads.transactions);
  });
});
