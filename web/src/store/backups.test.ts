import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { BUILD } from '../build-settings';
import { backup_label, create_backup, create_local_backup, delete_backup, list_backups, LOCAL_BACKUP_PREFIX, restore_backup, start_backup_schedule } from './backups';
import { encrypt_text } from './cipher';
import { close_local_store_for_tests, local_store, local_store_committed, open_local_store } from './local-store';
import { mirror_save_pending } from './mirror';
import { add_transaction, get_settings, get_transactions, next_ticket_number, TRANSACTIONS_KEY, update_settings } from './records';
import { install_fake_host, read_stored_entry, reset_store_for_tests } from './testing';
import type { NewTransaction } from './types';
import { decrypt_value, write_value } from './values';
import { handle_records_request, ListKeeper, type RecordsRequest } from './list-keeper';
import { use_records_worker_for_tests } from './records-worker';

beforeEach(reset_store_for_tests);
afterEach(() => {
  vi.useRealTimers();
  delete window.qorvHost;
});

const T0 = 1_765_700_000_000;
const ticket: NewTransaction = { ticket_number: 'N', transaction_date: 'D', member_count: 2, member_price: 100, total_amount: 200, currency: 'INR', payment_method: 'cash', notes: null };
const clock = () => vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'], now: T0 });
const local_backup_keys = () => local_store.keys().filter((k) => k.startsWith('zq_backup_')).sort();

function hide_page() {
  Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
  document.dispatchEvent(new Event('visibilitychange'));
  window.dispatchEvent(new Event('pagehide'));
  Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
}

describe('desktop backups', () => {
  test('the eleventh backup removes the oldest file; the list is newest first', async () => {
    const host = install_fake_host();
    clock();
    for (let i = 0; i < 11; i++) {
      await create_backup();
      vi.setSystemTime(T0 + (i + 1) * 1000);
    }
    const list = await list_backups();
    expect(list).toHaveLength(10);
    expect(list[0]!.key).toBe(`backup_${T0 + 10_000}.bak`);
    expect(list[9]!.key).toBe(`backup_${T0 + 1000}.bak`);
    expect(list[0]!.timestamp).toBe(new Date(T0 + 10_000).toISOString());
    expect(host.files.has(`backup_${T0}.bak`)).toBe(false);
  });

  test('pruning leaves alone the .bak files the app did not name', async () => {
    const host = install_fake_host();
    const others = ['accounts-2024.bak', 'zz.bak', 'backup_.bak', 'backup_1x.bak'];
    for (const name of others) host.files.set(name, 'theirs');
    clock();
    for (let i = 0; i < 12; i++) {
      await create_backup();
      vi.setSystemTime(T0 + (i + 1) * 1000);
    }
    for (const name of others) expect(host.files.get(name)).toBe('theirs');
    const ours = [...host.files.keys()].filter((name) => /^backup_\d+\.bak$/.test(name));
    expect(ours.sort()).toEqual(Array.from({ length: 10 }, (_, i) => `backup_${T0 + (i + 2) * 1000}.bak`));
  });

  test('a name without a number lists as 1970', async () => {
    const host = install_fake_host();
    host.files.set('backup_notes.bak', 'x');
    expect(await list_backups()).toEqual([{ key: 'backup_notes.bak', timestamp: '1970-01-01T00:00:00.000Z', label: backup_label(0) }]);
  });

  test('restore writes back what the backup holds and leaves the day counter', async () => {
    const host = install_fake_host();
    update_settings({ member_price: 300 });
    add_transaction(ticket);
    next_ticket_number();
    await create_backup();
    const [entry] = await list_backups();

    update_settings({ member_price: 1 });
    add_transaction(ticket);
    const before_restore = next_ticket_number();
    expect(await restore_backup(entry!.key)).toBe(true);
    expect(get_settings().member_price).toBe(300);
    expect(get_transactions()).toHaveLength(1);
    expect(Number(next_ticket_number().slice(-3))).toBe(Number(before_restore.slice(-3)) + 1);
    expect(host.files.size).toBe(1);
  });

  test.each([
    ['an empty transaction list replaces the current one', { transactions: [] }, 0],
    ['a snapshot without transactions leaves them', { settings: { member_price: 7 } }, 1],
    ['null fields are skipped', { transactions: null }, 1],
  ])('%s', async (_, snapshot, remaining) => {
    const host = install_fake_host();
    add_transaction(ticket);
    host.files.set('backup_1.bak', encrypt_text(`ZQ1:${JSON.stringify(snapshot)}`, BUILD.default_value_passphrase));
    expect(await restore_backup('backup_1.bak')).toBe(true);
    expect(get_transactions()).toHaveLength(remaining);
  });

  test.each([
    ['from another device', () => encrypt_text('ZQ1:{"transactions":[]}', 'another device passphrase')],
    ['not JSON', () => encrypt_text('ZQ1:{oops', BUILD.default_value_passphrase)],
    ['missing', () => null],
  ])('a backup %s is not restored and nothing changes', async (_, blob) => {
    const host = install_fake_host();
    add_transaction(ticket);
    const data = blob();
    if (data) host.files.set('backup_2.bak', data);
    expect(await restore_backup('backup_2.bak')).toBe(false);
    expect(get_transactions()).toHaveLength(1);
  });

  test('a failing host command reaches the caller of create and delete', async () => {
    const host = install_fake_host();
    host.fail.set('save_backup_file', 'No space left on device (os error 28)');
    host.fail.set('delete_backup_file', 'Permission denied (os error 13)');
    await expect(create_backup()).rejects.toThrow('os error 28');
    await expect(delete_backup('backup_1.bak')).rejects.toThrow('os error 13');
  });
});

describe('browser and local backups', () => {
  test('the eleventh local backup removes the smallest time; list is newest first', async () => {
    clock();
    for (let i = 0; i < 11; i++) {
      await create_backup();
      vi.setSystemTime(T0 + (i + 1) * 1000);
    }
    expect(local_backup_keys()).toHaveLength(10);
    expect(local_backup_keys()[0]).toBe(`zq_backup_${T0 + 1000}`);
    expect((await list_backups()).map((e) => e.key)[0]).toBe(`zq_backup_${T0 + 10_000}`);
    expect(mirror_save_pending()).toBe(false); // direct writes
  });

  test('delete removes the key and saves the mirror; restore reads the local key', async () => {
    add_transaction(ticket);
    await create_backup();
    const [entry] = await list_backups();
    write_value('zq_ticket_transactions', '[]');
    expect(await restore_backup(entry!.key)).toBe(true);
    expect(get_transactions()).toHaveLength(1);
    await delete_backup(entry!.key);
    expect(local_backup_keys()).toEqual([]);
  });

  test('after a restart, backups left unread in the database list, restore and delete', async () => {
    add_transaction(ticket);
    await create_backup();
    await local_store_committed();
    await close_local_store_for_tests();
    await open_local_store({ unread: (key) => key.startsWith(LOCAL_BACKUP_PREFIX) });
    const [entry] = await list_backups();
    expect(local_store.peek(entry!.key)).toBeNull();
    write_value('zq_ticket_transactions', '[]');
    expect(await restore_backup(entry!.key)).toBe(true);
    expect(get_transactions()).toHaveLength(1);
    await delete_backup(entry!.key);
    expect(local_backup_keys()).toEqual([]);
  });

  test('a full local store does not disturb a local backup', () => {
    const set = vi.spyOn(local_store, 'set').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => create_local_backup()).not.toThrow();
    set.mockRestore();
  });

  test('label in the en-IN form', () => {
    expect(backup_label(new Date(2025, 11, 14, 13, 5, 9).getTime())).toBe('14-Dec-2025, 01:05:09 pm');
    expect(backup_label(new Date(2025, 0, 2, 0, 0, 0).getTime())).toBe('02-Jan-2025, 12:00:00 am');
  });
});

describe('a clock that ran ahead and was corrected', () => {
  test.each([
    ['desktop files', true, (ms: number) => `backup_${ms}.bak`],
    ['local backups', false, (ms: number) => `${LOCAL_BACKUP_PREFIX}${ms}`],
  ])('%s: each new backup is kept and the ten made last remain', async (_, desktop, name) => {
    const host = desktop ? install_fake_host() : null;
    const stored = () => (host ? [...host.files.keys()] : local_store.keys().filter((k) => k.startsWith(LOCAL_BACKUP_PREFIX)));
    const ahead = T0 + 86_400_000;
    clock();
    for (let i = 0; i < 10; i++) {
      vi.setSystemTime(ahead + i * 1000);
      await create_backup();
    }
    const made_after: string[] = [];
    for (let i = 0; i < 3; i++) {
      vi.setSystemTime(T0 + i * 1000);
      await create_backup();
      made_after.push(name(T0 + i * 1000));
      expect(stored()).toHaveLength(10);
      expect(stored()).toEqual(expect.arrayContaining(made_after));
    }
    // The three oldest of the clock-ahead backups went; the seven newest of them stay.
    const ahead_left = Array.from({ length: 7 }, (_, i) => name(ahead + (i + 3) * 1000));
    expect(stored().sort()).toEqual([...made_after, ...ahead_left].sort());
  });
});

describe('schedule', () => {
  test('hiding the window makes one local backup and one backup file; every 5 minutes one file', async () => {
    const host = install_fake_host();
    clock();
    const stop = start_backup_schedule();
    hide_page();
    await vi.advanceTimersByTimeAsync(0);
    expect(local_backup_keys()).toHaveLength(1);
    expect(host.files.size).toBe(1);

    await vi.advanceTimersByTimeAsync(300_000);
    expect(host.files.size).toBe(2);
    stop();
    await vi.advanceTimersByTimeAsync(600_000);
    hide_page();
    expect(host.files.size).toBe(2);
    expect(local_backup_keys()).toHaveLength(1);
  });

  describe('with the records worker', () => {
    let asked: RecordsRequest[];
    let answers: Array<Promise<unknown>>;
    let gate: Promise<void>;
    beforeEach(() => {
      asked = [];
      answers = [];
      gate = Promise.resolve();
      const keeper = new ListKeeper();
      use_records_worker_for_tests((request) => {
        asked.push(request);
        const answer = (request.type === 'snapshot' ? gate : Promise.resolve()).then(() => handle_records_request(keeper, request));
        answers.push(answer);
        return answer;
      });
    });
    afterEach(() => use_records_worker_for_tests(undefined));

    const hide_only = () => {
      Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    const show = () => Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });

    test('hiding the window has the worker write the local backup from its own list, which restores', async () => {
      for (let i = 0; i < 3; i++) add_transaction(ticket);
      await local_store_committed();
      const stop = start_backup_schedule();
      hide_only();
      show();
      // The local backup and the full one (a local key too in a browser; in the same millisecond, one key).
      await vi.waitFor(() => expect(asked.filter((r) => r.type === 'snapshot')).toHaveLength(2));
      await vi.waitFor(() => expect(local_backup_keys().length).toBeGreaterThan(0));
      // The transactions went by name: the worker's copy stood for the page's list.
      const snapshots = asked.filter((r) => r.type === 'snapshot');
      expect(snapshots.every((r) => r.parts.some(([name, part]) => name === 'transactions' && typeof part === 'object'))).toBe(true);
      for (const key of local_backup_keys()) {
        const stored = JSON.parse(decrypt_value((await read_stored_entry(key))!)!) as Record<string, unknown>;
        expect(Object.keys(stored)).toEqual(['timestamp', 'settings', 'transactions', 'commissions', 'expenses', 'day_closes', 'credentials']);
        expect(stored.transactions).toEqual(get_transactions());
        expect(stored.settings).toEqual(get_settings());
      }
      const [key] = local_backup_keys();
      write_value(TRANSACTIONS_KEY, '[]');
      expect(await restore_backup(key!)).toBe(true);
      expect(get_transactions()).toHaveLength(3);
      stop();
    });

    test('a page going away before the worker has written the backup makes it itself', async () => {
      add_transaction(ticket);
      await local_store_committed();
      let release = () => undefined as void;
      gate = new Promise<void>((resolve) => (release = resolve));
      const stop = start_backup_schedule();
      hide_only();
      window.dispatchEvent(new Event('pagehide'));
      show();
      expect(local_backup_keys()).toHaveLength(1);
      release();
      stop();
      // The worker's late write lands in this test, not in the next one's store.
      while (answers.length > 0) await answers.shift();
    });

    test('in the desktop window the worker seals the backup file from its own list', async () => {
      const host = install_fake_host();
      for (let i = 0; i < 2; i++) add_transaction(ticket);
      await local_store_committed();
      await create_backup();
      expect(asked.filter((r) => r.type === 'snapshot').map((r) => r.type === 'snapshot' && r.database)).toEqual([undefined]);
      const [file] = [...host.files.values()];
      expect((JSON.parse(decrypt_value(file!)!) as { transactions: unknown[] }).transactions).toEqual(get_transactions());
    });

    test('a worker that cannot write leaves the backup to the page', async () => {
      use_records_worker_for_tests(async (request) => ({ id: request.id, error: 'worker gone' }));
      add_transaction(ticket);
      const stop = start_backup_schedule();
      hide_only();
      show();
      await vi.waitFor(() => expect(local_backup_keys().length).toBeGreaterThan(0));
      const stored = JSON.parse(decrypt_value(local_store.get(local_backup_keys()[0]!)!)!) as { transactions: unknown[] };
      expect(stored.transactions).toHaveLength(1);
      stop();
    });
  });

  test('an unload without hiding first still makes a local backup', () => {
    clock();
    const stop = start_backup_schedule();
    window.dispatchEvent(new Event('pagehide'));
    expect(local_backup_keys()).toHaveLength(1);
    stop();
  });
});
