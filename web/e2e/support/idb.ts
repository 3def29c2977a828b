// Reading, writing and clearing the page's IndexedDB databases from a test.
import type { Page } from 'playwright-core';

/** Every string entry of one object store, or an empty object when the database does not exist. */
export function read_idb(page: Page, name: string, store: string): Promise<Record<string, string>> {
  return page.evaluate(
    ([db_name, store_name]) =>
      new Promise<Record<string, string>>((resolve, reject) => {
        const open = indexedDB.open(db_name);
        open.onerror = () => reject(open.error ?? new Error('IndexedDB request failed'));
        // Opening must not create the database the test is looking at.
        open.onupgradeneeded = () => open.transaction?.abort();
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains(store_name)) {
            db.close();
            resolve({});
            return;
          }
          const tx = db.transaction(store_name, 'readonly');
          const keys = tx.objectStore(store_name).getAllKeys();
          const values = tx.objectStore(store_name).getAll();
          tx.oncomplete = () => {
            const out: Record<string, string> = {};
            keys.result.forEach((k, i) => (out[k as string] = String(values.result[i])));
            db.close();
            resolve(out);
          };
        };
      }).catch(() => ({})),
    [name, store] as const,
  );
}

/** Deletes one database of the page's origin (open connections are asked to close first). */
export function delete_idb(page: Page, name: string): Promise<void> {
  return page.evaluate(
    (db_name) =>
      new Promise<void>((resolve, reject) => {
        const request = indexedDB.deleteDatabase(db_name);
        request.onsuccess = () => resolve();
        request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
      }),
    name,
  );
}

/** Deletes every database of the page's origin. */
export async function delete_all_idb(page: Page): Promise<void> {
  const names = await page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name ?? ''));
  for (const name of names) if (name) await delete_idb(page, name);
}

/** Puts one entry into an existing object store of the page's origin. */
export function put_idb(page: Page, name: string, store: string, key: string, value: string): Promise<void> {
  return page.evaluate(
    ([db_name, store_name, entry_key, entry_value]) =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open(db_name);
        open.onerror = () => reject(open.error ?? new Error('IndexedDB request failed'));
        open.onsuccess = () => {
          const tx = open.result.transaction(store_name, 'readwrite');
          tx.objectStore(store_name).put(entry_value, entry_key);
          tx.oncomplete = () => (open.result.close(), resolve());
          tx.onerror = () => reject(tx.error ?? new Error('IndexedDB request failed'));
        };
      }),
    [name, store, key, value] as const,
  );
}
