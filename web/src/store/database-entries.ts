// Reading the local store's database in parts: the page at start-up and the mirror worker both leave
// the large values (a year's lists, local backups) out of the transaction that reads the rest.

/** Local backups' keys: each value a whole store of its own, read apart from the rest. */
export const LOCAL_BACKUP_PREFIX = 'zq_backup_';

/**
 * The keys the local store leaves in its database at start-up until asked for: local backups and the
 * lists named, each megabytes at a year's data.
 */
export function left_unread(list_keys: readonly string[]): (key: string) => boolean {
  return (key) => key.startsWith(LOCAL_BACKUP_PREFIX) || list_keys.includes(key);
}

/** The keys strictly between two keys; null leaves that side open. */
function range_between(after: string | null, before: string | null): IDBKeyRange | null {
  if (after === null) return before === null ? null : IDBKeyRange.upperBound(before, true);
  return before === null ? IDBKeyRange.lowerBound(after, true) : IDBKeyRange.bound(after, before, true, true);
}

/**
 * Every string entry of the store in one transaction, except that keys `left` picks come back as keys
 * only. The rest is read range by range between the keys left, one request per range: a request per
 * key (a serial per day) took tens of milliseconds in one task at a year's data.
 */
export function read_entries(database: IDBDatabase, store_name: string, left: (key: string) => boolean): Promise<{ entries: Array<[string, string]>; unread: string[] }> {
  return new Promise((resolve, reject) => {
    const tx = database.transaction(store_name, 'readonly');
    const store = tx.objectStore(store_name);
    const entries: Array<[string, string]> = [];
    const unread: string[] = [];
    const keys = store.getAllKeys();
    keys.onsuccess = () => {
      // Keys come sorted: each run of keys to read lies between two keys left (or an end of the store).
      let after: string | null = null;
      const read_run = (before: string | null) => {
        const range = range_between(after, before);
        const run_keys = store.getAllKeys(range);
        const values = store.getAll(range);
        values.onsuccess = () => {
          run_keys.result.forEach((key, i) => {
            const value: unknown = values.result[i];
            if (typeof key === 'string' && typeof value === 'string') entries.push([key, value]);
          });
        };
      };
      let run = false;
      for (const key of keys.result) {
        if (typeof key !== 'string' || !left(key)) {
          run = true;
          continue;
        }
        if (run) read_run(key);
        run = false;
        unread.push(key);
        after = key;
      }
      if (run) read_run(null);
    };
    tx.oncomplete = () => resolve({ entries, unread });
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB read failed'));
  });
}

/** Reads values by key in one transaction; a key that is gone reads as null. */
export function read_values(database: IDBDatabase, store_name: string, keys: readonly string[]): Promise<Array<string | null>> {
  return new Promise((resolve, reject) => {
    const tx = database.transaction(store_name, 'readonly');
    const store = tx.objectStore(store_name);
    const values: Array<string | null> = keys.map(() => null);
    keys.forEach((key, i) => {
      const request = store.get(key);
      request.onsuccess = () => {
        if (typeof request.result === 'string') values[i] = request.result;
      };
    });
    tx.oncomplete = () => resolve(values);
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB read failed'));
  });
}

/** Writes one value in a transaction of its own; resolves once it has committed. */
export function put_value(database: IDBDatabase, store_name: string, key: string, value: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const tx = database.transaction(store_name, 'readwrite');
    tx.objectStore(store_name).put(value, key);
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB write failed'));
  });
}
