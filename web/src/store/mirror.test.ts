import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { BUILD } from '../build-settings';
import { decrypt_text, encrypt_text } from './cipher';
import { sign_in, sign_out } from './credentials';
import { close_local_store_for_tests, local_store, local_store_committed, open_local_store } from './local-store';
import { database_file_problem, mirror_is_behind, mirror_save_pending, mirror_saves_done, reset_mirror_for_tests, restore_mirror, save_mirror_now } from './mirror';
import { add_transaction, clear_transactions, get_transactions } from './records';
import { PERSIST_DB_NAME, PERSIST_KEYS_KEY, PERSIST_STORE, read_persist_db, write_persist_db } from './snapshot';
import { PIECE_CHARS } from './snapshot-pieces';
import { reset_startup_for_tests, start_store } from './startup';
import { install_fake_host, reset_store_for_tests, type FakeHost } from './testing';
import { acquire_device_id, DEVICE_ID_KEY, write_value } from './values';

beforeEach(reset_store_for_tests);
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.qorvHost;
});

const fake_timers = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
const saves = (host: FakeHost) => host.calls.filter((c) => c.name === 'save_db').length;
/** The entries a mirror carries: the "zq" ones. */
const mirrored_entries = () => Object.fromEntries(local_store.entries().filter(([key]) => key.startsWith('zq')));
const file_snapshot = (host: FakeHost) => JSON.parse(decrypt_text(host.db!, BUILD.db_passphrase)!) as Record<string, string>;

/** The web view's storage is lost: memory and the local-store database are emptied. */
async function lose_local_store() {
  await close_local_store_for_tests();
  await new Promise<void>((resolve) => {
    const request = indexedDB.deleteDatabase('qorv-local-store');
    request.onsuccess = request.onerror = () => resolve();
  });
  await open_local_store();
}

function drop_persist_key(key: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(PERSIST_DB_NAME, 1);
    open.onsuccess = () => {
      const tx = open.result.transaction(PERSIST_STORE, 'readwrite');
      tx.objectStore(PERSIST_STORE).delete(key);
      tx.oncomplete = () => {
        open.result.close();
        resolve();
      };
      tx.onerror = () => reject(new Error('could not change the browser mirror'));
    };
    open.onerror = () => reject(new Error('could not open the browser mirror'));
  });
}

describe('desktop mirror', () => {
  test('ten writes within 500 ms make one save, 500 ms after the last', async () => {
    const host = install_fake_host();
    fake_timers();
    for (let i = 0; i < 10; i++) {
      if (i > 0) await vi.advanceTimersByTimeAsync(40);
      write_value(`zq_k${i}`, String(i));
    }
    await vi.advanceTimersByTimeAsync(499);
    expect(saves(host)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saves(host)).toBe(1);
    const snapshot = file_snapshot(host);
    expect(Object.keys(snapshot).sort()).toEqual([...Array(10).keys()].map((i) => `zq_k${i}`).sort());
    expect(snapshot.zq_k3).toBe(local_store.get('zq_k3'));
  });

  test('saves asked for while one runs are one save after it, carrying the last change', async () => {
    const host = install_fake_host();
    // The host holds the first save until it is let go.
    const invoke = window.qorvHost!.invoke;
    let let_go = () => undefined as void;
    const held = new Promise<void>((resolve) => (let_go = resolve));
    window.qorvHost!.invoke = (name, args) => (name === 'save_db' && saves(host) === 0 ? held.then(() => invoke(name, args)) : invoke(name, args));
    local_store.set('zq_a', '1');
    const first = save_mirror_now();
    // Begun: its snapshot is taken and waits at the host.
    await new Promise((resolve) => setTimeout(resolve, 0));
    local_store.set('zq_a', '2');
    const second = save_mirror_now();
    local_store.set('zq_a', '3');
    expect(save_mirror_now()).toBe(second);
    let_go();
    await first;
    expect(file_snapshot(host)).toEqual({ zq_a: '1' });
    await second;
    expect(saves(host)).toBe(2);
    expect(file_snapshot(host)).toEqual({ zq_a: '3' });
  });

  test('a save that fails does not stop the next one', async () => {
    const host = install_fake_host();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const read = vi.spyOn(local_store, 'read_unread').mockRejectedValueOnce(new Error('disk gone'));
    vi.spyOn(local_store, 'has_database').mockReturnValue(false);
    local_store.set('zq_a', '1');
    await expect(save_mirror_now()).resolves.toBeUndefined();
    local_store.set('zq_a', '2');
    await save_mirror_now();
    expect(file_snapshot(host)).toEqual({ zq_a: '2' });
    expect(read).toHaveBeenCalled();
    expect(String(warn.mock.calls.at(-1))).toMatch(/mirror could not be saved/);
  });

  test('only non-empty "zq" keys are saved', async () => {
    const host = install_fake_host();
    local_store.set('zq_a', 'x');
    local_store.set('zq_empty', '');
    local_store.set('other', 'y');
    await save_mirror_now();
    expect(file_snapshot(host)).toEqual({ zq_a: 'x' });
  });

  test('after the storage is emptied, every key comes back, identifier included', async () => {
    const host = install_fake_host();
    await acquire_device_id();
    add_transaction({ ticket_number: 'T', transaction_date: 'D', member_count: 1, member_price: 1, total_amount: 1, currency: 'INR', payment_method: 'upi', notes: null });
    await save_mirror_now();
    await lose_local_store();
    expect(get_transactions()).toEqual([]);
    expect(await restore_mirror()).toBe(true);
    expect(local_store.get(DEVICE_ID_KEY)).not.toBeNull();
    expect(get_transactions()[0]?.payment_method).toBe('upi');
    expect(host.db).not.toBeNull();
  });

  test.each([
    ['plain JSON snapshot', JSON.stringify({ zq_a: 'file', zq_b: 'file' }), true],
    ['empty JSON object', '{}', false],
    ['encrypted empty object', encrypt_text('{}', BUILD.db_passphrase), false],
    ['not JSON and not openable', 'garbage', false],
    ['a JSON array', '[1]', false],
    ['under another passphrase', encrypt_text('{"zq_a":"x"}', 'wrong'), false],
  ])('restore from a file holding %s', async (_, text, added) => {
    const host = install_fake_host();
    host.db = text;
    local_store.set('zq_a', 'local');
    expect(await restore_mirror()).toBe(added);
    expect(local_store.get('zq_a')).toBe('local');
    expect(local_store.get('zq_b')).toBe(added ? 'file' : null);
  });

  test('a failing host is logged with [persist] and changes nothing', async () => {
    const host = install_fake_host();
    host.fail.set('save_db', 'Permission denied (os error 13)');
    host.fail.set('load_db', 'Permission denied (os error 13)');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    local_store.set('zq_a', 'x');
    await save_mirror_now();
    expect(warn.mock.calls[0]?.[0]).toMatch(/^\[persist\]/);
    expect(String(warn.mock.calls[0])).toContain('os error 13');
    expect(await restore_mirror()).toBe(false);
    expect(local_store.get('zq_a')).toBe('x');
  });
});

describe('a database file that cannot be read is never saved over', () => {
  const writes = (host: FakeHost) => host.calls.filter((c) => ['save_db', 'begin_db_save', 'append_db_save'].includes(c.name)).length;
  test.each([
    ['a read error', 'Permission denied (os error 13)', /could not be read \(Permission denied \(os error 13\)\)/],
    ['damaged content', 'garbage', /could not be opened/],
    ['another passphrase', encrypt_text('{"zq_a":"x"}', 'wrong'), /could not be opened/],
  ])('%s: nothing restored, the file left as it was, and the reason told', async (_, file, message) => {
    const host = install_fake_host();
    if (file.includes('os error')) {
      host.fail.set('load_db_range', file);
      host.fail.set('load_db', file);
    }
    host.db = file;
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await restore_mirror()).toBe(false);
    add_transaction({ ticket_number: 'T', transaction_date: 'D', member_count: 1, member_price: 1, total_amount: 1, currency: 'INR', payment_method: 'cash', notes: null });
    await save_mirror_now();
    expect(writes(host)).toBe(0);
    expect(host.db).toBe(file);
    expect(database_file_problem()).toMatch(message);
    expect(String(error.mock.calls[0])).toMatch(/^\[persist\]/);
  });

  test('no file at all is no problem: the first save writes it', async () => {
    const host = install_fake_host();
    expect(await restore_mirror()).toBe(false);
    local_store.set('zq_a', 'x');
    await save_mirror_now();
    expect(database_file_problem()).toBeNull();
    expect(file_snapshot(host)).toEqual({ zq_a: 'x' });
  });
});

describe('removals do not come back', () => {
  test.each([
    ['sign-out', async () => sign_out(), 'zq_admin_token'],
    ['clearing transactions', async () => clear_transactions(), 'zq_ticket_transactions'],
  ])('%s reaches the file at once, so a close right after does not undo it', async (_, remove, key) => {
    const host = install_fake_host();
    await sign_in('admin', BUILD.default_admin_password, true);
    add_transaction({ ticket_number: 'T', transaction_date: 'D', member_count: 1, member_price: 1, total_amount: 1, currency: 'INR', payment_method: 'cash', notes: null });
    await save_mirror_now();
    expect(file_snapshot(host)[key]).toBeDefined();
    await remove();
    await save_mirror_now(); // waits for the queued saves; the debounce timer never fired
    await lose_local_store();
    await restore_mirror();
    expect(local_store.get(key)).toBeNull();
  });

  test('a pending debounced save is flushed when the page is hidden', async () => {
    const host = install_fake_host();
    fake_timers();
    write_value('zq_a', 'x');
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    Object.defineProperty(document, 'visibilityState', { value: 'visible', configurable: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(saves(host)).toBe(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves(host)).toBe(1);
  });

  test.each([
    ['a debounced save is pending', () => write_value('zq_a', 'x'), true],
    ['a removal save is still under way', () => sign_out(), false],
  ])('when the page unloads while %s, the snapshot is handed to the host at once', async (_, change, token_kept) => {
    const host = install_fake_host();
    local_store.set('zq_admin_token', 'token');
    change();
    window.dispatchEvent(new Event('pagehide'));
    const save = host.calls.find((c) => c.name === 'save_db');
    expect(save).toBeDefined();
    const snapshot = JSON.parse(decrypt_text(String(save!.args.data), BUILD.db_passphrase)!) as Record<string, string>;
    expect('zq_admin_token' in snapshot).toBe(token_kept);
  });
});

/** A value whose file takes two pieces: encrypted and in Base64 it grows by a third. */
const TWO_PIECES = Math.round(PIECE_CHARS * 1.2);

describe('the last save before the page goes away (desktop)', () => {
  test('goes in pieces through the save begun at start-up, never as one string', async () => {
    const host = install_fake_host();
    await restore_mirror();
    await Promise.resolve();
    local_store.set('zq_backup_1', 'U2FsdGVkX1' + 'b'.repeat(TWO_PIECES));
    write_value('zq_a', 'x');
    window.dispatchEvent(new Event('pagehide'));
    const names = host.calls.map((c) => c.name).filter((n) => n.includes('db_save') || n === 'save_db');
    expect(names).toEqual(['begin_db_save', 'append_db_save', 'append_db_save', 'commit_db_save']);
    await vi.waitFor(() => expect(host.db).not.toBeNull());
    expect(file_snapshot(host)).toEqual(mirrored_entries());
  }, 60_000);

  test('with local backups still unread it leaves the file whole, and the next start saves it', async () => {
    const host = install_fake_host();
    await start_store();
    local_store.set('zq_backup_1', 'U2FsdGVkX1backup');
    write_value('zq_a', 'old');
    const old = local_store.get('zq_a');
    await save_mirror_now();
    await local_store_committed();
    // Every change landed in the file: nothing is left for the next start to save.
    if (mirror_save_pending()) await save_mirror_now();
    expect(mirror_is_behind()).toBe(false);
    await close_local_store_for_tests();
    reset_startup_for_tests();
    await start_store();
    await mirror_saves_done();
    expect(local_store.has_unread()).toBe(true);
    const before = host.db;

    write_value('zq_a', 'new');
    window.dispatchEvent(new Event('pagehide'));
    expect(host.db).toBe(before);
    expect(file_snapshot(host)).toMatchObject({ zq_a: old, zq_backup_1: 'U2FsdGVkX1backup' });
    expect(mirror_is_behind()).toBe(true);
    await local_store_committed();

    await close_local_store_for_tests();
    reset_startup_for_tests();
    await start_store();
    await vi.waitFor(() => expect(mirror_is_behind()).toBe(false));
    expect(file_snapshot(host)).toMatchObject({ zq_backup_1: 'U2FsdGVkX1backup' });
    expect(file_snapshot(host).zq_a).toBe(local_store.get('zq_a'));
  });

  test('a change whose save never ran (the page killed) reaches the file at the next start', async () => {
    const host = install_fake_host();
    await start_store();
    write_value('zq_a', 'kept');
    await local_store_committed();
    expect(mirror_is_behind()).toBe(true);
    // Killed: no page hide, and the pending save dies with the page.
    await reset_mirror_for_tests();
    await close_local_store_for_tests();
    reset_startup_for_tests();
    expect(host.db === null || file_snapshot(host).zq_a === undefined).toBe(true);

    await start_store();
    await vi.waitFor(() => expect(mirror_is_behind()).toBe(false));
    expect(file_snapshot(host).zq_a).toBe(local_store.get('zq_a'));
  });

  test('with nothing left to save, the save kept ready is given back', async () => {
    const host = install_fake_host();
    await restore_mirror();
    await Promise.resolve();
    await save_mirror_now();
    window.dispatchEvent(new Event('pagehide'));
    expect(host.calls.at(-1)?.name).toBe('abort_db_save');
    expect(host.saving.size).toBe(0);
  });
});

describe('browser mirror', () => {
  test('saves readable JSON under "all_data" and restores from it', async () => {
    write_value('zq_a', 'x');
    await save_mirror_now();
    const text = await read_persist_db();
    expect(JSON.parse(text!)).toEqual({ zq_a: local_store.get('zq_a') });
    await lose_local_store();
    expect(await restore_mirror()).toBe(true);
    expect(local_store.get('zq_a')).toBe((JSON.parse(text!) as Record<string, unknown>).zq_a);
  });

  // A key list that does not match its snapshot shows whether the snapshot was read at all.
  test.each([
    ['lists only keys the local store has: the snapshot is not read', ['zq_a'], []],
    ['lists a key the local store lacks: the snapshot is read', ['zq_a', 'zq_c'], ['zq_b']],
    ['is missing (an older mirror): the snapshot is read', null, ['zq_b']],
  ])('when the key list %s', async (_, keys, restored) => {
    await write_persist_db({ json: JSON.stringify({ zq_a: '1', zq_b: '2' }), keys: keys ?? [] });
    if (keys === null) await drop_persist_key(PERSIST_KEYS_KEY);
    local_store.set('zq_a', 'mine');
    await restore_mirror();
    expect(local_store.keys().filter((k) => k !== 'zq_a')).toEqual(restored);
    expect(local_store.get('zq_a')).toBe('mine');
  });

  test('a worker at rest for 20 s is let go, and the next save makes a new one', async () => {
    const made: { terminate: ReturnType<typeof vi.fn> }[] = [];
    // Answers every request at once, as a worker that wrote the browser mirror itself does.
    class AnsweringWorker {
      onmessage: ((event: MessageEvent) => void) | null = null;
      onerror: ((event: ErrorEvent) => void) | null = null;
      terminate = vi.fn();
      constructor() {
        made.push(this);
      }
      postMessage(message: { id: number }) {
        queueMicrotask(() => this.onmessage?.({ data: { id: message.id } } as MessageEvent));
      }
    }
    vi.stubGlobal('Worker', AnsweringWorker);
    await reset_mirror_for_tests();
    fake_timers();
    try {
      write_value('zq_a', '1');
      await save_mirror_now();
      await vi.advanceTimersByTimeAsync(19_000);
      write_value('zq_a', '2');
      await save_mirror_now();
      await vi.advanceTimersByTimeAsync(19_000);
      expect(made).toHaveLength(1);
      expect(made[0]!.terminate).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1_000);
      expect(made[0]!.terminate).toHaveBeenCalledTimes(1);

      write_value('zq_a', '3');
      await save_mirror_now();
      expect(made).toHaveLength(2);
      expect(made[1]!.terminate).not.toHaveBeenCalled();
    } finally {
      vi.unstubAllGlobals();
      await reset_mirror_for_tests();
    }
  });

  test('the local store persists across a reopen', async () => {
    write_value('zq_a', 'kept');
    local_store.set('zq_b', 'gone');
    local_store.remove('zq_b');
    await close_local_store_for_tests();
    expect(local_store.get('zq_a')).toBeNull();
    await open_local_store();
    expect(local_store.keys()).toEqual(['zq_a']);
  });
});

describe('a database file larger than one piece', () => {
  test.each([
    ['streamed to a host that takes pieces', false, ['begin_db_save', 'append_db_save', 'append_db_save', 'commit_db_save']],
    ['joined for a host without them', true, ['begin_db_save', 'save_db']],
  ])('is %s and holds the whole snapshot', async (_, old_host, commands) => {
    const host = install_fake_host();
    if (old_host) host.fail.set('begin_db_save', 'unknown command: begin_db_save');
    local_store.set('zq_backup_1', 'U2FsdGVkX1' + 'b'.repeat(TWO_PIECES));
    local_store.set('zq_serial_20250131', '3');
    await save_mirror_now();
    expect(host.calls.map((c) => c.name).filter((n) => n !== 'get_machine_id')).toEqual(commands);
    expect(file_snapshot(host)).toEqual(mirrored_entries());
  });
});

describe('restoring from a database file read in ranges', () => {
  const stored: Record<string, string> = { zq_backup_1: 'U2FsdGVkX1' + 'é"\\'.repeat(3000), zq_serial_20250131: '7', zq__device_mid: 'c2NyYW1ibGVk' };
  test.each([
    ['encrypted, in many ranges', (json: string) => encrypt_text(json, BUILD.db_passphrase), 1000, false],
    ['plain JSON, in many ranges', (json: string) => json, 1000, false],
    ['encrypted, from a host without ranges', (json: string) => encrypt_text(json, BUILD.db_passphrase), 1000, true],
  ])('%s: every key comes back', async (_, file, range, old_host) => {
    const host = install_fake_host();
    host.db = file(JSON.stringify(stored));
    host.range_limit = range;
    if (old_host) host.fail.set('load_db_range', 'unknown command: load_db_range');
    expect(await restore_mirror()).toBe(true);
    for (const [key, value] of Object.entries(stored)) expect(local_store.get(key)).toBe(value);
    if (!old_host) expect(host.calls.filter((c) => c.name === 'load_db_range').length).toBeGreaterThan(5);
  });

  test.each([
    ['a truncated file', (text: string) => text.slice(0, 4000)],
    ['a file under another passphrase', () => encrypt_text(JSON.stringify(stored), 'another passphrase')],
    ['a snapshot that is not an object of texts', () => encrypt_text(JSON.stringify({ zq_a: 1 }).repeat(200), BUILD.db_passphrase)],
  ])('%s restores nothing', async (_, damage) => {
    const host = install_fake_host();
    host.db = damage(encrypt_text(JSON.stringify(stored), BUILD.db_passphrase));
    host.range_limit = 1000;
    expect(await restore_mirror()).toBe(false);
    expect(local_store.keys()).toEqual([]);
  });
});

describe('start-up with the database file this store saved last', () => {
  test('with every key present, only the first characters of the file are read', async () => {
    const host = install_fake_host();
    write_value('zq_a', 'x');
    await save_mirror_now();
    host.calls.length = 0;
    expect(await restore_mirror()).toBe(false);
    expect(host.calls.filter((c) => c.name.startsWith('load_db')).map((c) => c.args.length)).toEqual([64]);
  });

  test.each([
    ['another file took its place', (host: FakeHost) => (host.db = encrypt_text(JSON.stringify({ zq_c: 'theirs' }), BUILD.db_passphrase)), 'zq_c'],
    ['the local store lost a key the file holds', () => local_store.remove('zq_b'), 'zq_b'],
  ])('when %s, it is read whole and fills what is missing', async (_, change, missing) => {
    const host = install_fake_host();
    write_value('zq_a', 'x');
    write_value('zq_b', 'y');
    await save_mirror_now();
    change(host);
    expect(await restore_mirror()).toBe(true);
    expect(local_store.has(missing)).toBe(true);
  });
});
