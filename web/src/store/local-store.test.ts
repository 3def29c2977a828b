import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  close_local_store_for_tests,
  LOCAL_DB_NAME,
  LOCAL_DB_STORE,
  local_store,
  local_store_committed,
  local_store_settled,
  open_local_store,
  revert_to_committed,
} from './local-store';
import { reset_store_for_tests } from './testing';

beforeEach(reset_store_for_tests);

function later() {
  let resolve!: (text: string) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<string>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function reopened(): Promise<Array<[string, string]>> {
  await close_local_store_for_tests();
  await open_local_store();
  return local_store.entries();
}

// A deferred value stands for a text a worker is still producing.
describe('deferred values', () => {
  test.each([
    ['the worker answers', (w: ReturnType<typeof later>) => w.resolve('from worker'), 'from worker', 'from worker'],
    ['the worker fails', (w: ReturnType<typeof later>) => w.reject(new Error('gone')), 'produced', 'produced'],
  ])('when %s, the text is stored and persisted', async (_, answer, held, persisted) => {
    const work = later();
    const seen: string[] = [];
    local_store.set_deferred('zq_a', () => 'produced', work.promise, (t) => seen.push(t));
    expect(typeof local_store.peek('zq_a')).toBe('object');
    answer(work);
    await local_store_settled();
    expect(local_store.peek('zq_a')).toBe(held);
    expect(seen).toEqual([held]);
    expect(await reopened()).toEqual([['zq_a', persisted]]);
  });

  test('a read before the worker answers produces the text at once; the late answer is ignored', async () => {
    const work = later();
    local_store.set_deferred('zq_a', () => 'produced', work.promise, () => undefined);
    expect(local_store.get('zq_a')).toBe('produced');
    work.resolve('late');
    await local_store_settled();
    expect(await reopened()).toEqual([['zq_a', 'produced']]);
  });

  test('a newer write wins over an older deferred value', async () => {
    const work = later();
    local_store.set_deferred('zq_a', () => 'old', work.promise, () => undefined);
    local_store.set('zq_a', 'new');
    work.resolve('old from worker');
    await local_store_settled();
    expect(local_store.get('zq_a')).toBe('new');
    expect(await reopened()).toEqual([['zq_a', 'new']]);
  });
});

/** What a restart would find: the database read through a connection of its own. */
function on_disk(): Promise<Record<string, string>> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(LOCAL_DB_NAME);
    open.onerror = () => reject(open.error ?? new Error('IndexedDB request failed'));
    open.onsuccess = () => {
      const tx = open.result.transaction(LOCAL_DB_STORE, 'readonly');
      const keys = tx.objectStore(LOCAL_DB_STORE).getAllKeys();
      const values = tx.objectStore(LOCAL_DB_STORE).getAll();
      tx.oncomplete = () => {
        open.result.close();
        resolve(Object.fromEntries(keys.result.map((k, i) => [k as string, values.result[i] as string])));
      };
    };
  });
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('committing', () => {
  afterEach(() => vi.restoreAllMocks());

  test('a small write and a value still being produced reach disk together, and only then count as committed', async () => {
    const work = later();
    local_store.set('zq_serial', '1');
    local_store.set_deferred('zq_list', () => 'produced', work.promise, () => undefined);
    let committed = false;
    const commit = local_store_committed().then(() => (committed = true));
    await tick();
    expect(await on_disk()).toEqual({});
    expect(committed).toBe(false);
    work.resolve('sealed');
    await commit;
    expect(await on_disk()).toEqual({ zq_serial: '1', zq_list: 'sealed' });
  });

  test('a refused write rejects the commit, stays out of the mirror, and can be taken back', async () => {
    local_store.set('zq_list', 'accepted');
    await local_store_committed();
    const put = vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    local_store.set('zq_list', 'refused');
    local_store.set('zq_serial', '2');
    await expect(local_store_committed()).rejects.toMatchObject({ name: 'QuotaExceededError' });
    expect(Object.fromEntries(local_store.mirror_entries())).toEqual({ zq_list: 'accepted' });
    expect(() => local_store.set('zq_other', 'x')).toThrow('full');

    revert_to_committed(['zq_list', 'zq_serial']);
    expect(local_store.entries()).toEqual([['zq_list', 'accepted']]);
    put.mockRestore();
    // The refusal is lifted with nothing left to write, so storage is asked again.
    local_store.set('zq_serial', '2');
    await local_store_committed();
    expect(await on_disk()).toEqual({ zq_list: 'accepted', zq_serial: '2' });
  });
});

// Local backups stay in the database at start-up; everything else works as before.
describe('values left in the database', () => {
  async function reopened_lazily(): Promise<void> {
    local_store.set('zq_a', 'a');
    local_store.set('zq_backup_1', 'b1');
    local_store.set('zq_backup_2', 'b2');
    local_store.set('zz', 'z');
    await local_store_committed();
    await close_local_store_for_tests();
    await open_local_store({ unread: (key) => key.startsWith('zq_backup_') });
  }

  test('are listed and read on request, never produced by a synchronous read', async () => {
    await reopened_lazily();
    expect(local_store.keys().sort()).toEqual(['zq_a', 'zq_backup_1', 'zq_backup_2', 'zz']);
    expect([local_store.get('zq_a'), local_store.get('zz')]).toEqual(['a', 'z']);
    expect(local_store.peek('zq_backup_1')).toBeNull();
    expect(local_store.has('zq_backup_1')).toBe(true);
    expect(() => local_store.get('zq_backup_1')).toThrow(/not been read/);
    expect(await local_store.read('zq_backup_1')).toBe('b1');
    expect(local_store.has_unread()).toBe(true);

    // A removal and a write reach the database as usual.
    local_store.remove('zq_backup_1');
    local_store.set('zq_backup_3', 'b3');
    await local_store.read_unread();
    expect(local_store.has_unread()).toBe(false);
    expect(Object.fromEntries(local_store.mirror_entries())).toEqual({ zq_a: 'a', zq_backup_2: 'b2', zq_backup_3: 'b3', zz: 'z' });
    expect(Object.fromEntries(await reopened())).toEqual({ zq_a: 'a', zq_backup_2: 'b2', zq_backup_3: 'b3', zz: 'z' });
  });

  test.each([
    ['between others', (key: string) => key.startsWith('zq_b') || key === 'zq_t'],
    ['at both ends', (key: string) => key === 'a' || key === 'zz' || key === 'zq_m'],
    ['every one', () => true],
    ['none', () => false],
  ])('the others are read whole, wherever the ones left lie: %s', async (_, lazy) => {
    const all = { a: '1', zq_a: '2', zq_b1: '3', zq_b2: '4', zq_m: '5', zq_t: '6', zz: '7' };
    for (const [key, value] of Object.entries(all)) local_store.set(key, value);
    await local_store_committed();
    await close_local_store_for_tests();
    await open_local_store({ unread: lazy });
    expect(local_store.keys().sort()).toEqual(Object.keys(all));
    const read = Object.fromEntries(Object.entries(all).filter(([key]) => !lazy(key)));
    expect(Object.fromEntries(local_store.keys().flatMap((key) => (local_store.is_unread(key) ? [] : [[key, local_store.get(key)]])))).toEqual(read);
  });

  test('a refused write to one of them is taken back to the unread value', async () => {
    await reopened_lazily();
    vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    local_store.set('zq_backup_2', 'new');
    await expect(local_store_committed()).rejects.toMatchObject({ name: 'QuotaExceededError' });
    revert_to_committed(['zq_backup_2']);
    vi.restoreAllMocks();
    expect(await local_store.read('zq_backup_2')).toBe('b2');
  });
});
