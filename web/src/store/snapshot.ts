// The mirror snapshot and where it goes; shared by the page and the mirror worker.
import { encrypt_text } from './cipher';
import { LOCAL_BACKUP_PREFIX } from './database-entries';

export const PERSIST_DB_NAME = 'gatewise-persist';
export const PERSIST_STORE = 'kv';
export const PERSIST_KEY = 'all_data';
/** The keys "all_data" holds, written with it: a start-up that has them all need not read it. */
export const PERSIST_KEYS_KEY = 'all_keys';

/** The mirror carries every non-empty store entry whose key begins with "zq". */
export const is_mirrored = (key: string, value: string): boolean => key.startsWith('zq') && value !== '';

/**
 * The entries in the order the mirror holds them: local backups last. They are most of a year's file,
 * and a restore opens the counter once it has read the members before them.
 */
export function* in_mirror_order(entries: Iterable<[string, string]>): Generator<[string, string]> {
  const backups: Array<[string, string]> = [];
  for (const entry of entries) {
    if (entry[0].startsWith(LOCAL_BACKUP_PREFIX)) backups.push(entry);
    else yield entry;
  }
  yield* backups;
}

/** JSON object of every entry the mirror carries. */
export function snapshot_json(entries: Iterable<[string, string]>): string {
  return persist_snapshot(entries).json;
}

export interface PersistSnapshot {
  json: string;
  keys: string[];
}

/** The snapshot's JSON and the keys it holds. */
export function persist_snapshot(entries: Iterable<[string, string]>): PersistSnapshot {
  const snapshot: Record<string, string> = {};
  for (const [key, value] of in_mirror_order(entries)) {
    if (is_mirrored(key, value)) Object.defineProperty(snapshot, key, { value, enumerable: true, writable: true, configurable: true });
  }
  return { json: JSON.stringify(snapshot), keys: Object.keys(snapshot) };
}

/** The keys a snapshot of these entries holds. */
export function snapshot_keys(entries: Iterable<[string, string]>): string[] {
  const keys = new Set<string>();
  for (const [key, value] of entries) if (is_mirrored(key, value)) keys.add(key);
  return [...keys];
}

/** Puts the snapshot and its keys in one transaction, so the keys never describe another snapshot. */
function put_snapshot(tx: IDBTransaction, snapshot: PersistSnapshot): void {
  const store = tx.objectStore(PERSIST_STORE);
  store.put(snapshot.json, PERSIST_KEY);
  store.put(JSON.stringify(snapshot.keys), PERSIST_KEYS_KEY);
}

export function encrypt_snapshot(json: string, db_passphrase: string): string {
  return encrypt_text(json, db_passphrase);
}

let persist_db: Promise<IDBDatabase> | null = null;
/** The open connection, once there is one: a page that is going away cannot wait for an open. */
let persist_db_open: IDBDatabase | null = null;

function open_persist_db(): Promise<IDBDatabase> {
  persist_db ??= new Promise<IDBDatabase>((resolve, reject) => {
    const request = indexedDB.open(PERSIST_DB_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(PERSIST_STORE)) request.result.createObjectStore(PERSIST_STORE);
    };
    request.onsuccess = () => {
      request.result.onversionchange = () => {
        request.result.close();
        persist_db = null;
        persist_db_open = null;
      };
      persist_db_open = request.result;
      resolve(request.result);
    };
    request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
  }).catch((error: unknown) => {
    persist_db = null;
    throw error;
  });
  return persist_db;
}

/** Browser mode: put the snapshot text under "all_data"; errors are ignored. */
export async function write_persist_db(snapshot: PersistSnapshot): Promise<void> {
  if (typeof indexedDB === 'undefined') return;
  try {
    const db = await open_persist_db();
    await new Promise<void>((resolve) => {
      const tx = db.transaction(PERSIST_STORE, 'readwrite');
      put_snapshot(tx, snapshot);
      tx.oncomplete = () => resolve();
      tx.onerror = () => resolve();
      tx.onabort = () => resolve();
    });
  } catch {
    // a browser database that cannot be written is ignored
  }
}

/** Issues the write at once on an already open connection; false when there is none. */
export function write_persist_db_now(snapshot: PersistSnapshot): boolean {
  if (!persist_db_open) return false;
  try {
    const tx = persist_db_open.transaction(PERSIST_STORE, 'readwrite');
    put_snapshot(tx, snapshot);
    (tx as IDBTransaction & { commit?: () => void }).commit?.();
    return true;
  } catch {
    return false;
  }
}

export async function read_persist_db(key = PERSIST_KEY): Promise<string | null> {
  if (typeof indexedDB === 'undefined') return null;
  try {
    const db = await open_persist_db();
    return await new Promise<string | null>((resolve) => {
      const tx = db.transaction(PERSIST_STORE, 'readonly');
      const request = tx.objectStore(PERSIST_STORE).get(key);
      request.onsuccess = () => resolve(typeof request.result === 'string' ? request.result : null);
      request.onerror = () => resolve(null);
    });
  } catch {
    return null;
  }
}

export function close_persist_db_for_tests(): Promise<void> {
  const pending = persist_db;
  persist_db = null;
  persist_db_open = null;
  return pending ? pending.then((db) => db.close(), () => undefined) : Promise.resolve();
}
