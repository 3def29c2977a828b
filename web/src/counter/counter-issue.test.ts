import { reset_store_for_tests } from '../store/testing';
import { get_settings, get_transactions, next_ticket_number } from '../store/records';
import { refuse_writes_for_tests } from '../store/local-store';
import type { MemberMode, NewTransaction, TicketSettings } from '../store/types';
import { build_print_data, build_transaction, local_date_text, local_time_text, record_ticket, type IssueStore } from './counter-issue';
import { ZERO_COUNTS, type Counts } from './counter-totals';

const settings = (over: Partial<TicketSettings> = {}): TicketSettings => ({
  ...get_settings(),
  member_price: 100,
  adult_price: 100,
  child_price: 50,
  male_price: 120,
  female_price: 90,
  currency: 'INR',
  currency_symbol: '₹',
  ...over,
});
const input = (mode: MemberMode, c: Partial<Counts>, over: Partial<TicketSettings> = {}) => ({
  mode,
  counts: { ...ZERO_COUNTS, ...c },
  payment_method: 'upi' as const,
  settings: settings({ member_mode: mode, ...over }),
});
const moment = new Date(2025, 2, 5, 9, 7, 45, 123);

beforeEach(reset_store_for_tests);

describe('the stored transaction', () => {
  const common = { ticket_number: '20250305-QORV-001', transaction_date: moment.toISOString(), currency: 'INR', payment_method: 'upi', notes: null };

  it.each<[string, ReturnType<typeof input>, NewTransaction]>([
    [
      'adult_child',
      input('adult_child', { adult: 2, child: 1, member: 5, female: 3 }),
      { ...common, member_count: 3, member_price: 0, total_amount: 250, adult_count: 2, adult_price: 100, child_count: 1, child_price: 50 } as NewTransaction,
    ],
    ['members', input('members', { member: 1, adult: 4, child: 2 }), { ...common, member_count: 1, member_price: 100, total_amount: 100 } as NewTransaction],
    [
      'male_female_child with zero counts kept',
      input('male_female_child', { female: 2 }),
      {
        ...common,
        member_count: 2,
        member_price: 0,
        total_amount: 180,
        male_count: 0,
        male_price: 120,
        female_count: 2,
        female_price: 90,
        child_count: 0,
        child_price: 50,
      } as NewTransaction,
    ],
  ])('%s', (_name, issue, expected) => {
    // toStrictEqual: no stray category fields of other modes.
    expect(build_transaction(issue, '20250305-QORV-001', moment)).toStrictEqual(expected);
  });

  it('stores the unrounded product', () => {
    const t = build_transaction(input('members', { member: 7 }, { member_price: 19.99 }), 'n', moment);
    expect(t.total_amount).toBe(7 * 19.99);
  });
});

describe('the print data', () => {
  it('carries the member price in every mode and local date and time from the same moment', () => {
    const data = build_print_data(input('adult_child', { adult: 1, child: 2 }, { member_price: 75 }), '20250305-QORV-004', moment);
    expect(data).toStrictEqual({
      number: '20250305-QORV-004',
      member_count: 3,
      total_persons: 3,
      total_price: 200,
      member_price: 75,
      currency_symbol: '₹',
      date: '05/03/2025',
      time: '09:07:45',
      payment_method: 'upi',
      member_mode: 'adult_child',
      adult_count: 1,
      adult_price: 100,
      child_count: 2,
      child_price: 50,
    });
  });

  it('pads every part but the year', () => {
    const d = new Date(2026, 11, 31, 23, 59, 0);
    expect([local_date_text(d), local_time_text(d)]).toEqual(['31/12/2026', '23:59:00']);
  });
});

describe('recording a ticket', () => {
  it('takes the number before storing, both from one moment, newest first in the list', () => {
    const calls: string[] = [];
    const store: IssueStore = {
      next_ticket_number: () => (calls.push('number'), 'N-1'),
      add_transaction: (fields) => (calls.push('add'), { ...fields, id: 'x', total_persons: fields.member_count, created_at: '' }),
    };
    const r = record_ticket(input('members', { member: 2 }), store, () => moment);
    expect(calls).toEqual(['number', 'add']);
    expect(r.transaction.transaction_date).toBe(moment.toISOString());
    expect(r.print_data.time).toBe('09:07:45');
  });

  it('stops at a failing write and does not hand the taken number out again', () => {
    let taken = '';
    const store: IssueStore = {
      next_ticket_number: () => (taken = next_ticket_number()),
      add_transaction: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(() => record_ticket(input('members', { member: 1 }), store)).toThrow('QuotaExceededError');
    expect(get_transactions()).toEqual([]);
    expect(taken).toMatch(/-QORV-001$/);
    expect(next_ticket_number()).toMatch(/-QORV-002$/);
    refuse_writes_for_tests(new Error('full'));
    const unreached = vi.fn();
    expect(() => record_ticket(input('members', { member: 1 }), { next_ticket_number, add_transaction: unreached })).toThrow('full');
    expect(unreached).not.toHaveBeenCalled();
  });
});
