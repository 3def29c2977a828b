// The records worker's path, run in-process: the page's lists, the worker's own copy and the stored
// text must agree after every kind of change, and a store written earlier opens through it.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { local_store, local_store_settled, refuse_writes_for_tests } from './local-store';
import { handle_records_request, ListKeeper, records_worker_handler, type RecordsReply, type RecordsRequest } from './list-keeper';
import {
  add_transaction,
  clear_transactions,
  delete_transaction,
  get_commissions,
  get_expenses,
  get_transactions,
  next_ticket_number,
  open_lists_off_thread,
  records_committed,
  replace_in_list,
  SERIAL_PREFIX,
  take_back_ticket,
  TRANSACTIONS_KEY,
} from './records';
import { RENEW_AFTER_MS, use_records_worker_for_tests } from './records-worker';
import { read_stored_entry, reset_store_for_tests, restart_page_for_tests } from './testing';
import { start_store } from './startup';
import earlier from './fixtures/store-written-earlier.json';
import type { NewTransaction, Transaction } from './types';
import { decrypt_value } from './values';

let requests: RecordsRequest[];
let fail_next = false;
let answer: (request: RecordsRequest) => Promise<RecordsReply>;

beforeEach(async () => {
  await reset_store_for_tests();
  requests = [];
  fail_next = false;
  const keeper = new ListKeeper();
  answer = async (request): Promise<RecordsReply> => {
    requests.push(request);
    await new Promise((resolve) => setTimeout(resolve, 1));
    if (fail_next) {
      fail_next = false;
      if (request.key !== undefined) keeper.forget(request.key);
      return { id: request.id, error: 'worker gone' };
    }
    return handle_records_request(keeper, request);
  };
  use_records_worker_for_tests(answer);
});

afterEach(() => use_records_worker_for_tests(undefined));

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

/** The transactions as the stored text holds them, once every write has landed. */
async function stored_transactions(): Promise<unknown> {
  await local_store_settled();
  const raw = await read_stored_entry(TRANSACTIONS_KEY);
  expect(typeof raw).toBe('string');
  return JSON.parse(decrypt_value(raw!)!);
}

const members = () => get_transactions().map((t) => t.member_count);

describe('lists through the records worker', () => {
  test('adds, replacements and deletes reach the stored text as the page sees them, carrying changes, not the list', async () => {
    const first = add_transaction(ticket(1));
    add_transaction(ticket(2));
    const third = add_transaction(ticket(3));
    replace_in_list<Transaction>(TRANSACTIONS_KEY, { ...first, notes: null, total_amount: 999 });
    delete_transaction(third.id);
    expect(members()).toEqual([2, 1]);
    expect(get_transactions()[1]!.total_amount).toBe(999);
    expect(await stored_transactions()).toEqual(get_transactions());
    // The first message carries a base (the empty list); the changes made while it was sealed go
    // together in one message, without the list.
    const changes = requests.filter((r) => r.type === 'change');
    expect(changes.map((r) => r.type === 'change' && [r.base !== undefined, r.changes.map((c) => c.op)])).toEqual([
      [true, ['add']],
      [false, ['add', 'add', 'replace', 'delete']],
    ]);
    expect(JSON.stringify(changes).length).toBeLessThan(4000);
  });

  test('a burst is sealed in order and once per turn of the worker, whatever the mix of adds', async () => {
    await local_store_settled();
    for (let n = 1; n <= 12; n++) add_transaction(ticket(n));
    expect(await stored_transactions()).toEqual(get_transactions());
    expect(members()).toEqual([12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1]);
    // One message for the first ticket, one for everything issued while it was sealed.
    expect(requests.filter((r) => r.type === 'change').length).toBe(2);
  });

  test('tickets issued while earlier ones are still being written are announced in the order issued', async () => {
    // A worker slower than the operator: each ticket is issued while the one before is being sealed.
    use_records_worker_for_tests(async (request) => {
      await new Promise((resolve) => setTimeout(resolve, 20));
      return answer(request);
    });
    const announced: number[] = [];
    for (let n = 1; n <= 4; n++) {
      next_ticket_number();
      add_transaction(ticket(n));
      void records_committed().then(() => void announced.push(n));
      await new Promise((resolve) => setTimeout(resolve, 7));
    }
    await records_committed();
    expect(announced).toEqual([1, 2, 3, 4]);
  });

  test('the page going away writes every ticket at once, though the worker has not answered', async () => {
    add_transaction(ticket(1));
    await local_store_settled();
    let release = () => undefined as void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const replies: Array<Promise<RecordsReply>> = [];
    use_records_worker_for_tests((request) => {
      const reply = gate.then(() => answer(request));
      replies.push(reply);
      return reply;
    });
    for (let n = 2; n <= 4; n++) add_transaction(ticket(n));
    window.dispatchEvent(new Event('pagehide'));
    // A reader opened now is served after the write the page started while going away.
    const on_disk = await read_stored_entry(TRANSACTIONS_KEY);
    expect((JSON.parse(decrypt_value(on_disk!)!) as Transaction[]).map((t) => t.member_count)).toEqual([4, 3, 2, 1]);
    release();
    // Every answer lands in this test: one arriving in the next would reach that test's worker.
    while (replies.length > 0) await replies.shift();
    await local_store_settled();
  });

  test('a worker that fails leaves the page to seal the list, and the next change rebuilds its copy', async () => {
    add_transaction(ticket(1));
    fail_next = true;
    add_transaction(ticket(2));
    expect(await stored_transactions()).toEqual(get_transactions());
    add_transaction(ticket(3));
    const last = requests.at(-1)!;
    expect(last.type === 'change' && last.base !== undefined).toBe(true);
    expect(members()).toEqual([3, 2, 1]);
    expect(await stored_transactions()).toEqual(get_transactions());
  });

  test('a change made outside the worker (a clear, a refused write taken back) is not lost on the next add', async () => {
    add_transaction(ticket(1));
    await local_store_settled();
    clear_transactions();
    add_transaction(ticket(2));
    expect(members()).toEqual([2]);
    expect(await stored_transactions()).toEqual(get_transactions());

    refuse_writes_for_tests(new DOMException('full', 'QuotaExceededError'));
    expect(() => add_transaction(ticket(3))).toThrow('full');
    refuse_writes_for_tests(null);
    add_transaction(ticket(4));
    expect(members()).toEqual([4, 2]);
    expect(await stored_transactions()).toEqual(get_transactions());
  });
});

describe('the records worker writes the lists itself', () => {
  const replies: RecordsReply[] = [];
  /** Answers commits with `commit_reply` while it is set, everything else as the worker does. */
  let commit_reply: ((request: RecordsRequest) => RecordsReply) | null = null;
  beforeEach(() => {
    replies.length = 0;
    commit_reply = null;
    use_records_worker_for_tests(async (request) => {
      const reply = request.type === 'commit' && commit_reply ? (requests.push(request), commit_reply(request)) : await answer(request);
      replies.push(reply);
      return reply;
    });
  });

  test("a ticket's number and record reach the database in one commit, and the list's text never comes to the page", async () => {
    const number = next_ticket_number();
    add_transaction(ticket(1));
    await records_committed();
    const commits = requests.filter((r) => r.type === 'commit');
    expect(commits.map((r) => r.type === 'commit' && [r.puts.map(([k]) => k), r.lists])).toEqual([[[SERIAL_PREFIX + number.slice(0, 8)], [TRANSACTIONS_KEY]]]);
    expect(replies.some((r) => r.stored !== undefined)).toBe(false);
    expect(await stored_transactions()).toEqual(get_transactions());
    // Read here after all, the list is produced anew and opens to the same records.
    expect(JSON.parse(decrypt_value(local_store.get(TRANSACTIONS_KEY)!)!)).toEqual(get_transactions());
  });

  test('a commit the storage refuses rejects the ticket; taken back, the next ticket writes what the page holds', async () => {
    add_transaction(ticket(1));
    await records_committed();
    commit_reply = (request) => ({ id: request.id, error: 'disk full', refused: 'QuotaExceededError' });
    const number = next_ticket_number();
    add_transaction(ticket(2));
    await expect(records_committed()).rejects.toMatchObject({ name: 'QuotaExceededError' });
    take_back_ticket(number);
    expect(members()).toEqual([1]);
    commit_reply = null;
    add_transaction(ticket(3));
    await records_committed();
    expect(members()).toEqual([3, 1]);
    expect(await stored_transactions()).toEqual(get_transactions());
  });

  test('a worker that cannot reach the database leaves the batch to the page, which writes the lists from then on', async () => {
    commit_reply = (request) => ({ id: request.id, error: 'IndexedDB open failed' });
    const number = next_ticket_number();
    add_transaction(ticket(1));
    await records_committed();
    expect(await read_stored_entry(SERIAL_PREFIX + number.slice(0, 8))).toBeDefined();
    expect(await stored_transactions()).toEqual(get_transactions());
    add_transaction(ticket(2));
    await records_committed();
    expect(requests.filter((r) => r.type === 'commit').length).toBe(1);
    expect(replies.at(-1)?.stored).toBeDefined();
    expect(await stored_transactions()).toEqual(get_transactions());
  });
});

describe('start-up through the records worker', () => {
  /** The store an earlier build wrote, on disk, and the page started again over it. */
  async function restart_over_earlier_store(): Promise<void> {
    for (const [key, value] of Object.entries(earlier.local)) local_store.set(key, value);
    await restart_page_for_tests();
  }

  test('a store written by the earlier code opens off the page and reads the same', async () => {
    await restart_over_earlier_store();
    await start_store();
    const opens = requests.filter((r) => r.type === 'open');
    expect(opens.map((r) => r.key)).toEqual([TRANSACTIONS_KEY, 'zq_commissions', 'zq_expenses']);
    // The worker read them from the database: their stored text never came to the page.
    expect(opens.every((r) => r.type === 'open' && r.stored === null && r.database !== undefined)).toBe(true);
    expect(local_store.has_unread()).toBe(true);
    expect(get_transactions()).toEqual(earlier.reads.transactions);
    expect(get_commissions()).toEqual(earlier.reads.commissions);
    expect(get_expenses()).toEqual(earlier.reads.expenses);
    expect(Object.isFrozen(get_transactions()[0])).toBe(true);
    add_transaction(ticket(9));
    expect(get_transactions().slice(1)).toEqual(earlier.reads.transactions);
    expect(await stored_transactions()).toEqual(get_transactions());
  });

  test('without a worker the page reads the lists left in the database itself', async () => {
    await restart_over_earlier_store();
    use_records_worker_for_tests(null);
    await start_store();
    expect(get_transactions()).toEqual(earlier.reads.transactions);
    expect(get_expenses()).toEqual(earlier.reads.expenses);
  });

  test('a list no passphrase opens is left to the page, which sets it aside as before', async () => {
    local_store.set(TRANSACTIONS_KEY, 'U2FsdGVkX19zYWx0c2FsdAAAAAAAAAAAAAAAAAAAAAA=');
    await open_lists_off_thread();
    expect(get_transactions()).toEqual([]);
    expect(local_store.keys().some((k) => k.startsWith('zq__orphan_zq_ticket_transactions'))).toBe(true);
  });
});

describe('a records worker at rest', () => {
  /**
   * The records worker's own handler run in this process; the port between two of them is a real
   * one. Any other worker (the mirror's) answers at once.
   */
  class InProcessWorker {
    onmessage: ((event: MessageEvent<RecordsReply>) => void) | null = null;
    onerror: ((event: ErrorEvent) => void) | null = null;
    readonly asked: string[] = [];
    readonly terminate = vi.fn(() => (this.gone = true));
    private gone = false;
    private readonly handle = records_worker_handler(new ListKeeper(), (reply) =>
      setImmediate(() => {
        if (!this.gone) this.onmessage?.({ data: reply } as MessageEvent<RecordsReply>);
      }),
    );
    private readonly records: boolean;
    constructor(url: URL) {
      this.records = String(url).includes('records.worker');
      if (this.records) made.push(this);
    }
    postMessage(data: RecordsRequest, transfer: Transferable[] = []) {
      if (!this.records) {
        setImmediate(() => this.onmessage?.({ data: { id: data.id } } as MessageEvent<RecordsReply>));
        return;
      }
      this.asked.push(data.type);
      const ports = transfer.filter((t): t is MessagePort => t instanceof MessagePort);
      setImmediate(() => this.handle({ data, ports }));
    }
  }
  let made: InProcessWorker[] = [];
  const settled = async (done: () => boolean) => {
    for (let i = 0; i < 200 && !done(); i++) await new Promise((resolve) => setImmediate(resolve));
    expect(done()).toBe(true);
  };

  beforeEach(() => {
    made = [];
    vi.stubGlobal('Worker', InProcessWorker);
    use_records_worker_for_tests(undefined);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  const issue = async (n: number) => {
    add_transaction(ticket(n));
    const committed = records_committed();
    await vi.advanceTimersByTimeAsync(100);
    await committed;
  };

  test('hands its copies to a new worker and is let go; the next ticket is written from the copy it took', async () => {
    await issue(1);
    await vi.advanceTimersByTimeAsync(RENEW_AFTER_MS - 1_000);
    expect(made).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1_000);
    await settled(() => made[0]!.terminate.mock.calls.length > 0);
    expect(made).toHaveLength(2);
    expect(made[1]!.terminate).not.toHaveBeenCalled();

    await issue(2);
    expect(made[0]!.asked).toEqual(['change', 'commit', 'hand-over']);
    expect(made[1]!.asked).toEqual(['take-over', 'change', 'commit']);
    expect(members()).toEqual([2, 1]);
    expect(await stored_transactions()).toEqual(get_transactions());
  });

  test('a ticket issued during the hand-over keeps the worker that has it, and the new one goes', async () => {
    await issue(1);
    vi.advanceTimersByTime(RENEW_AFTER_MS);
    expect(made).toHaveLength(2);
    await issue(2);
    await settled(() => made[1]!.terminate.mock.calls.length > 0);
    expect(made[0]!.terminate).not.toHaveBeenCalled();
    await issue(3);
    expect(made[0]!.asked.filter((type) => type === 'change')).toHaveLength(3);
    expect(await stored_transactions()).toEqual(get_transactions());
  });
});
