import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { local_store, refuse_writes_for_tests } from '../store/local-store';
import {
  SERIAL_PREFIX,
  TRANSACTIONS_KEY,
  get_settings,
  get_transactions,
  next_ticket_number,
  add_transaction,
  record_reprint,
  records_committed,
  take_back_reprint,
} from '../store/records';
import { reset_store_for_tests } from '../store/testing';
import type { MemberMode, TicketSettings } from '../store/types';
import { read_value } from '../store/values';
import { record_ticket } from './counter-issue';
import { ZERO_COUNTS, type Counts } from './counter-totals';
import { reprint_error_text, reprint_ticket, type ReprintStore } from './reprint';
import { build_ticket_document } from './ticket-document';

const STORE: ReprintStore = { record_reprint, committed: records_committed, take_back: take_back_reprint };
const ISSUE_STORE = { next_ticket_number, add_transaction };

beforeEach(reset_store_for_tests);
afterEach(() => {
  refuse_writes_for_tests(null);
  vi.restoreAllMocks();
});

const settings = (over: Partial<TicketSettings> = {}): TicketSettings => ({
  ...get_settings(),
  member_price: 100,
  adult_price: 100,
  child_price: 50,
  male_price: 120,
  female_price: 90.5,
  ...over,
});

function issue(mode: MemberMode, counts: Partial<Counts>, over: Partial<TicketSettings> = {}) {
  const look = settings({ member_mode: mode, ...over });
  const moment = new Date(2025, 2, 5, 9, 7, 45);
  const recorded = record_ticket({ mode, counts: { ...ZERO_COUNTS, ...counts }, payment_method: 'upi', settings: look }, ISSUE_STORE, () => moment);
  return { recorded, look, original: build_ticket_document(recorded.print_data, look) };
}

const reprinted_moment = new Date(2025, 2, 6, 18, 30, 5);
const MARK = '<div class="duplicate-mark"><div class="dup-word">DUPLICATE</div><div class="dup-time">Reprinted 06/03/2025 18:30:05</div></div>';

describe('the duplicate', () => {
  test.each<[string, MemberMode, Partial<Counts>]>([
    ['members', 'members', { member: 3 }],
    ['adult_child with no adults', 'adult_child', { child: 3 }],
    ['male_female_child at a fractional price', 'male_female_child', { male: 1, female: 2, child: 1 }],
  ])('%s: the original document with the mark ahead of the venue header, and nothing else changed', async (_, mode, counts) => {
    const { recorded, look, original } = issue(mode, counts);
    const print = vi.fn();
    await reprint_ticket(recorded.transaction.id, look, STORE, print, () => reprinted_moment);
    expect(print).toHaveBeenCalledTimes(1);
    const [html, number] = print.mock.calls[0]!;
    expect(number).toBe(recorded.ticket_number);
    expect(html).toBe(original.replace('<div class="ticket">', `<div class="ticket">${MARK}`));
    expect(original).not.toContain('DUPLICATE');
  });

  test("amount words name the currency the ticket was sold in, the look is today's", async () => {
    const { recorded } = issue('members', { member: 2 }, { currency: 'INR' });
    const print = vi.fn();
    await reprint_ticket(recorded.transaction.id, settings({ currency: 'USD', ticket_title: 'Gate <B>' }), STORE, print);
    const html = print.mock.calls[0]![0] as string;
    expect(html).toContain('Two Hundred Rupees Only');
    expect(html).toContain('<div class="title">Gate &lt;B&gt;</div>');
  });
});

describe('recording reprints', () => {
  test('each reprint adds its time to the transaction; no number is taken, no transaction added, other records untouched', async () => {
    const first = issue('members', { member: 1 }).recorded;
    const { recorded } = issue('adult_child', { adult: 2 });
    const serial_key = SERIAL_PREFIX + recorded.ticket_number.slice(0, 8);
    const before = get_transactions();
    const times = [new Date('2025-03-06T10:00:00.000Z'), new Date('2025-03-06T11:30:00.000Z')];
    for (const moment of times) await reprint_ticket(recorded.transaction.id, settings(), STORE, vi.fn(), () => moment);

    const after = get_transactions();
    expect(after).toHaveLength(2);
    expect(after[0]).toStrictEqual({ ...before[0], reprinted_at: times.map((t) => t.toISOString()) });
    expect(after[1]).toStrictEqual(before[1]);
    expect(after[1]!.id).toBe(first.transaction.id);
    expect(read_value(serial_key)).toBe('2');
    expect(next_ticket_number()).toMatch(/-QORV-003$/);
  });

  test('a transaction no longer stored is not reprinted and nothing is written', async () => {
    issue('members', { member: 1 });
    const text = local_store.get(TRANSACTIONS_KEY);
    const print = vi.fn();
    await expect(reprint_ticket('no-such-id', settings(), STORE, print)).rejects.toThrow('no longer stored');
    expect(print).not.toHaveBeenCalled();
    expect(local_store.get(TRANSACTIONS_KEY)).toBe(text);
    expect(record_reprint('no-such-id', new Date().toISOString())).toBeNull();
  });

  test('a reprint storage refuses is taken back and prints nothing', async () => {
    const { recorded } = issue('members', { member: 1 });
    await records_committed();
    const print = vi.fn();
    // Refused once the write reaches the web view's storage, after the record was changed in memory.
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const failure = await reprint_ticket(recorded.transaction.id, settings(), STORE, print).catch((error: unknown) => error);
    expect(reprint_error_text(recorded.ticket_number, failure)).toBe(
      `Ticket ${recorded.ticket_number} not reprinted: the storage is full. Nothing was printed.`,
    );
    expect(print).not.toHaveBeenCalled();
    expect(get_transactions()[0]).not.toHaveProperty('reprinted_at');
  });

  test('a reprint refused at once prints nothing', async () => {
    const { recorded } = issue('members', { member: 1 });
    const print = vi.fn();
    refuse_writes_for_tests(new DOMException('full', 'QuotaExceededError'));
    await expect(reprint_ticket(recorded.transaction.id, settings(), STORE, print)).rejects.toThrow('full');
    refuse_writes_for_tests(null);
    expect(print).not.toHaveBeenCalled();
    expect(get_transactions()[0]).not.toHaveProperty('reprinted_at');
  });
});
