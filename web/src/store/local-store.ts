// The local store: a synchronous text-to-text map held in memory, loaded from the web view's
// IndexedDB before anything else runs and written through to it after every change.
// (The web view's localStorage caps an origin at about 5 MB, which a season of records outgrows.)

import { read_entries, read_values } from './database-entries';

export const LOCAL_DB_NAME = 'qorv-local-store';
export const LOCAL_DB_STORE = 'entries';

/**
 * A value whose stored text is still being produced elsewhere (the value cipher's worker). Reading
 * it produces the text on the spot, so every read sees exactly what an immediate write would give.
 */
export interface DeferredValue {
  produce(): string;
}

/**
 * An entry whose text stays in the web view's database until asked for (a local backup: ten of them
 * at a year's data would take seconds of the page's thread to read at start-up, and a lot of memory).
 */
const UNREAD = Object.freeze({ unread: true as const });
type Unread = typeof UNREAD;
const is_unread = (entry: unknown): entry is Unread => entry === UNREAD;

/**
 * What a deferred value settles to when its text stays with whoever produced it (the records worker),
 * which writes it into the database itself when the batch holding it is written (see
 * `use_elsewhere_writer`).
 */
export const WRITTEN_ELSEWHERE = Symbol('written elsewhere');
export type WrittenElsewhere = typeof WRITTEN_ELSEWHERE;

/** In a batch, a deferred entry stands for its text held elsewhere (see `settle`). */
const is_held_elsewhere = (value: string | null | DeferredValue): value is DeferredValue => typeof value === 'object' && value !== null;

/**
 * Writes `puts` with the texts held elsewhere of `lists` in one transaction; rejects with the storage's
 * refusal, answers false when it cannot write at all (the page then writes the batch itself).
 */
type ElsewhereWriter = (puts: Array<[string, string | null]>, lists: string[]) => Promise<boolean>;
let elsewhere_writer: ElsewhereWriter | null = null;

/** Lets `writer` write the batches that hold texts kept elsewhere. */
export function use_elsewhere_writer(writer: ElsewhereWriter): void {
  elsewhere_writer = writer;
}

const memory = new Map<string, string | DeferredValue | Unread>();
/** Deferred entries and the promise that settles each. */
const deferred = new Map<DeferredValue, Promise<void>>();
/** Changes not yet written through: value, null for a removal, or the entry whose text is held elsewhere. */
const pending = new Map<string, string | null | DeferredValue>();
/**
 * What the web view's storage has accepted, key by key: the state a restart would find. A deferred
 * entry stands for a text written elsewhere; reading it produces the same value anew.
 */
const committed = new Map<string, string | Unread | DeferredValue>();
let db: IDBDatabase | null = null;
/** Numbers every change; `durable_seq` is the last one known to be on disk with all before it. */
let change_seq = 0;
let durable_seq = 0;
/** Transactions under way. */
let writing = 0;
/** Keys whose last write storage refused; the mirror carries their accepted value instead. */
const refused = new Set<string>();
const refusal_listeners = new Set<() => void>();
/** Set when another copy of the app took over: nothing is written any more. */
let suspension: Error | null = null;
let flush_scheduled = false;
let flush_chain: Promise<void> = Promise.resolve();
/** Set when the web view's storage refused a write; later writes are refused until one succeeds. */
let refusal: Error | null = null;
let version = 0;
const RETRY_MS = 5000;
let unload_hook = false;

function open_db(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(LOCAL_DB_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(LOCAL_DB_STORE)) request.result.createObjectStore(LOCAL_DB_STORE);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
    request.onblocked = () => reject(new Error('IndexedDB open blocked'));
  });
}

/**
 * Loads the persisted entries into memory (they replace whatever memory held); entries whose key
 * `unread` picks stay in the database until asked for. Without a usable IndexedDB the store stays
 * in memory only and the failure is logged.
 */
export async function open_local_store(options: { unread?: (key: string) => boolean } = {}): Promise<void> {
  if (typeof indexedDB === 'undefined') {
    console.warn('[store] IndexedDB is not available; the local store lives in memory only');
    return;
  }
  try {
    const database = await open_db();
    // Another context deleting or upgrading the database must not wait on us.
    database.onversionchange = () => {
      database.close();
      if (db === database) db = null;
    };
    const { entries, unread } = await read_entries(database, LOCAL_DB_STORE, options.unread ?? (() => false));
    memory.clear();
    pending.clear();
    committed.clear();
    for (const [k, v] of entries) {
      memory.set(k, v);
      committed.set(k, v);
    }
    for (const k of unread) {
      memory.set(k, UNREAD);
      committed.set(k, UNREAD);
    }
    db = database;
    refusal = null;
    durable_seq = change_seq;
    version++;
    if (!unload_hook && typeof window !== 'undefined') {
      unload_hook = true;
      window.addEventListener('pagehide', settle_deferred_now);
    }
  } catch (error) {
    console.warn('[store] could not open the local store database; keeping it in memory only', error);
  }
}

function schedule_flush(): void {
  if (flush_scheduled || !db) return;
  flush_scheduled = true;
  // One transaction per task: a ticket's serial and list writes go out together.
  queueMicrotask(() => {
    flush_scheduled = false;
    flush_chain = flush_chain.then(flush_when_produced);
  });
}

/** Waits for every value still being produced, so the changes of one moment share one transaction. */
async function flush_when_produced(): Promise<void> {
  while (deferred.size > 0) await Promise.all(deferred.values());
  await flush_once();
}

type Batch = Map<string, string | null | DeferredValue>;

/** Writes the batch in one transaction of the page's own; rejects with the storage's error. */
function write_here(database: IDBDatabase, batch: Batch): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    let tx: IDBTransaction | undefined;
    try {
      tx = database.transaction(LOCAL_DB_STORE, 'readwrite');
      const store = tx.objectStore(LOCAL_DB_STORE);
      for (const [k, v] of batch) {
        if (v === null) store.delete(k);
        else store.put(is_held_elsewhere(v) ? v.produce() : v, k);
      }
      (tx as IDBTransaction & { commit?: () => void }).commit?.();
    } catch (error) {
      // Nothing of a half-built batch may land.
      try {
        tx?.abort();
      } catch {
        // already finished
      }
      reject(error);
      return;
    }
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error ?? new DOMException('The local store refused the write', 'QuotaExceededError'));
  });
}

/** Writes the batch in one transaction, by whoever holds its texts. */
async function write_batch(database: IDBDatabase, batch: Batch): Promise<void> {
  const lists = [...batch].filter(([, v]) => is_held_elsewhere(v)).map(([k]) => k);
  if (lists.length > 0 && elsewhere_writer) {
    const puts = [...batch].filter((e): e is [string, string | null] => !is_held_elsewhere(e[1]));
    written_elsewhere.add(batch);
    try {
      // Whoever holds the texts and cannot write leaves them to be produced here.
      if (await elsewhere_writer(puts, lists)) return;
    } finally {
      written_elsewhere.delete(batch);
    }
  }
  await write_here(database, batch);
}

/** Batches with another writer right now: should the page go away first, it writes them itself. */
const written_elsewhere = new Set<Batch>();

function flush_once(): Promise<void> {
  const database = db;
  if (!database || suspension || pending.size === 0) return Promise.resolve();
  const batch: Batch = new Map(pending);
  pending.clear();
  // With nothing still being produced, this batch carries every change made so far.
  const covers = deferred.size === 0 ? change_seq : null;
  writing++;
  return write_batch(database, batch).then(
    () => {
      for (const [k, v] of batch) {
        if (v === null) committed.delete(k);
        else committed.set(k, v);
        refused.delete(k);
      }
      if (covers !== null && covers > durable_seq) durable_seq = covers;
      refusal = null;
      writing--;
    },
    (error: unknown) => {
      // Keep the batch for the next attempt unless a newer change replaced it.
      for (const [k, v] of batch) {
        if (!pending.has(k)) pending.set(k, v);
        refused.add(k);
      }
      for (const listener of refusal_listeners) listener();
      refusal = typeof error === 'object' && error !== null ? (error as Error) : new DOMException('The local store refused the write', 'QuotaExceededError');
      console.warn('[store] the local store could not be written', refusal);
      // Try the kept batch again later; a success lifts the refusal.
      setTimeout(schedule_flush, RETRY_MS);
      writing--;
    },
  );
}

/** Resolves when every change made so far has been written through (or has failed). */
export function local_store_flushed(): Promise<void> {
  if (flush_scheduled || pending.size > 0) {
    return new Promise((resolve) => queueMicrotask(() => resolve(flush_chain.then(flush_once))));
  }
  return flush_chain;
}

function current_suspension(): Error | null {
  return suspension;
}

/**
 * Resolves once every change made before the call is on disk, in the same transaction as the changes
 * made with it; rejects with the storage's error when the web view refused it. Without a database
 * (memory only) there is nothing to wait for.
 */
export function local_store_committed(): Promise<void> {
  // Callers hear in the order they asked: a burst of tickets is announced and printed in the order
  // it was issued, never an earlier ticket after a later one.
  const mine = committed_through(change_seq);
  const ordered = last_commit.then(
    () => mine,
    () => mine,
  );
  last_commit = ordered.catch(() => undefined);
  return ordered;
}

let last_commit: Promise<void> = Promise.resolve();

async function committed_through(target: number): Promise<void> {
  for (;;) {
    if (!db || durable_seq >= target) return;
    if (suspension) throw suspension;
    await local_store_settled();
    if (!db || durable_seq >= target) return;
    // Read through a call: the await may have set it, which a narrowed variable would not show.
    const suspended = current_suspension();
    if (suspended) throw suspended;
    if (refusal) throw refusal;
    // Nothing refused and nothing left to write: every change before the call is on disk.
    if (pending.size === 0 && deferred.size === 0 && !flush_scheduled && writing === 0) durable_seq = Math.max(durable_seq, target);
  }
}

/**
 * Puts keys back to what storage last accepted and drops their unwritten changes (an issue whose
 * write was refused is undone). A refusal with nothing left to write is lifted, so the next write
 * asks storage again.
 */
export function revert_to_committed(keys: Iterable<string>): void {
  for (const key of keys) {
    const kept = committed.get(key);
    if (kept === undefined) memory.delete(key);
    else memory.set(key, kept);
    pending.delete(key);
    refused.delete(key);
  }
  if (pending.size === 0) refusal = null;
  version++;
}

function settle(key: string, entry: DeferredValue, text: string | WrittenElsewhere): void {
  if (memory.get(key) !== entry) return;
  if (typeof text === 'string') memory.set(key, text);
  // Held elsewhere: the entry stays, and reading it produces the same value here.
  pending.set(key, typeof text === 'string' ? text : entry);
  schedule_flush();
}

/** A deferred entry whose text was delivered to its writer, not to the page. */
function is_settled_elsewhere(entry: string | DeferredValue | Unread): boolean {
  return typeof entry !== 'string' && !is_unread(entry) && !deferred.has(entry);
}

function produce_now(key: string, entry: string | DeferredValue | Unread): string {
  if (typeof entry === 'string') return entry;
  // A caller that needs every text reads the unread ones first (read_unread).
  if (is_unread(entry)) throw new Error(`[store] ${key} has not been read from the database`);
  const text = entry.produce();
  settle(key, entry, text);
  return text;
}

/** Resolves when no deferred value is outstanding and every change has been written through. */
export async function local_store_settled(): Promise<void> {
  while (deferred.size > 0) await Promise.all(deferred.values());
  await local_store_flushed();
}

/**
 * Produces every deferred value now and starts their write at once: the page is going away, and
 * neither the workers nor a later task may get to run.
 */
export function settle_deferred_now(): void {
  for (const [key, entry] of memory) if (typeof entry !== 'string' && !is_unread(entry) && deferred.has(entry)) produce_now(key, entry);
  // The other writer may never get to run: what it was given or is still to be given is written here.
  for (const batch of written_elsewhere) for (const [k, v] of batch) if (!pending.has(k)) pending.set(k, v);
  for (const [k, v] of pending) if (is_held_elsewhere(v)) pending.set(k, v.produce());
  // A value a newer change replaced would only hold the write back; its text is never stored.
  deferred.clear();
  void flush_once();
}

export const local_store = {
  /** Throws for an entry not yet read from the database; `read` gets any entry. */
  get(key: string): string | null {
    const entry = memory.get(key);
    return entry === undefined ? null : produce_now(key, entry);
  },

  /** The entry's text, reading it from the database when it was left there at start-up. */
  async read(key: string): Promise<string | null> {
    const entry = memory.get(key);
    if (!is_unread(entry)) return entry === undefined ? null : produce_now(key, entry);
    const [text = null] = db ? await read_values(db, LOCAL_DB_STORE, [key]) : [];
    // Left in the database: the page needs it rarely and would only hold it.
    const now = memory.get(key);
    return is_unread(now) ? text : now === undefined ? null : produce_now(key, now);
  },

  /** True when the key holds a value, read into memory or not. */
  has(key: string): boolean {
    const entry = memory.get(key);
    return entry !== undefined && entry !== '';
  },

  /**
   * True while some entries are only in the database: left there at start-up (see read_unread), or
   * written there by the records worker (reading those produces them anew on the page's thread).
   */
  has_unread(): boolean {
    for (const entry of memory.values()) if (is_unread(entry) || is_settled_elsewhere(entry)) return true;
    return false;
  },

  /** True when the key's value was left in the database at start-up and not read since. */
  is_unread(key: string): boolean {
    return is_unread(memory.get(key));
  },

  /** Reads the entries left in the database at start-up (these keys, or all) into memory. */
  async read_unread(only?: readonly string[]): Promise<void> {
    const keys = [...committed.keys()].filter((k) => is_unread(committed.get(k)) && (!only || only.includes(k)));
    if (!db || keys.length === 0) return;
    const values = await read_values(db, LOCAL_DB_STORE, keys);
    keys.forEach((k, i) => {
      const v = values[i] ?? null;
      // Gone from the database meanwhile (another copy pruned it): gone here too.
      if (is_unread(memory.get(k))) {
        if (v === null) memory.delete(k);
        else memory.set(k, v);
      }
      if (!is_unread(committed.get(k))) return;
      if (v === null) committed.delete(k);
      else committed.set(k, v);
    });
  },

  /**
   * Takes an entry left in the database as read, without its text: whoever read it from there holds
   * its value, and `produce` makes the same value here should the page need the text. Null, changing
   * nothing, when the entry is no longer unread.
   */
  hold_elsewhere(key: string, produce: () => string): DeferredValue | null {
    if (!is_unread(memory.get(key)) || !is_unread(committed.get(key))) return null;
    const entry: DeferredValue = { produce };
    memory.set(key, entry);
    committed.set(key, entry);
    version++;
    return entry;
  },

  /**
   * Takes note of an entry that another writer (the records worker) put in the database: it stays
   * there unread, as local backups left there at start-up do. A key held here is left as it is.
   */
  note_written_elsewhere(key: string): void {
    if (suspension || memory.has(key)) return;
    memory.set(key, UNREAD);
    committed.set(key, UNREAD);
    version++;
  },

  /** The entry as held: its text, or the deferred value still being produced (null when unread). */
  peek(key: string): string | DeferredValue | null {
    const entry = memory.get(key);
    return entry === undefined || is_unread(entry) ? null : entry;
  },

  /**
   * Sets a value whose text `ready` will deliver; until then reading the key calls `produce`.
   * `on_settled` hears the text whichever way it was produced.
   */
  set_deferred(key: string, produce: () => string, ready: Promise<string | WrittenElsewhere>, on_settled: (text: string) => void): DeferredValue {
    if (suspension) throw suspension;
    if (refusal) throw refusal;
    change_seq++;
    let settled = false;
    const entry: DeferredValue = {
      produce() {
        const text = produce();
        // Produced again after its text went elsewhere: the caller's caches follow this one.
        if (settled) on_settled(text);
        else finish(text);
        return text;
      },
    };
    const finish = (text?: string) => {
      if (settled) return;
      settled = true;
      deferred.delete(entry);
      if (text !== undefined) on_settled(text);
    };
    memory.set(key, entry);
    version++;
    deferred.set(
      entry,
      ready.then(
        (text) => {
          if (settled) return;
          settle(key, entry, text);
          finish(typeof text === 'string' ? text : undefined);
        },
        () => {
          if (!settled && memory.get(key) === entry) produce_now(key, entry);
          else finish();
        },
      ),
    );
    return entry;
  },

  /** Throws the storage's error (QuotaExceededError) when the web view has refused earlier writes. */
  set(key: string, value: string): void {
    if (suspension) throw suspension;
    if (refusal) throw refusal;
    change_seq++;
    memory.set(key, value);
    pending.set(key, value);
    version++;
    schedule_flush();
  },

  remove(key: string): void {
    if (!memory.has(key) || suspension) return;
    change_seq++;
    memory.delete(key);
    pending.set(key, null);
    version++;
    schedule_flush();
  },

  keys(): string[] {
    return [...memory.keys()];
  },

  entries(): Array<[string, string]> {
    return [...memory.entries()].map(([k, v]) => [k, produce_now(k, v)]);
  },

  /** Increases with every change; lets callers tell whether anything changed since they last looked. */
  version(): number {
    return version;
  },

  /** True when every change is on disk, so another context may read the database itself. */
  is_persisted(): boolean {
    return db !== null && refusal === null && deferred.size === 0 && pending.size === 0 && !flush_scheduled;
  },

  /** True while a change has not yet been accepted by the web view's storage. */
  has_unwritten_changes(): boolean {
    return db !== null && suspension === null && (deferred.size > 0 || pending.size > 0 || flush_scheduled || writing > 0);
  },

  /** True when the entries live in the web view's database (not in memory only). */
  has_database(): boolean {
    return db !== null;
  },

  /**
   * The entries as the mirror should carry them: a key whose write storage refused keeps the value
   * storage accepted, so the mirror never holds what a restart of the local store would not.
   */
  mirror_entries(): Array<[string, string]> {
    const out: Array<[string, string]> = [];
    const accepted = (key: string) => {
      const kept = committed.get(key)!;
      out.push([key, produce_now(key, kept)]);
    };
    for (const [key, entry] of memory) {
      if (!refused.has(key)) out.push([key, produce_now(key, entry)]);
      else if (committed.has(key)) accepted(key);
    }
    for (const key of refused) if (!memory.has(key) && committed.has(key)) accepted(key);
    return out;
  },

  /** Calls `listener` whenever storage refuses a write. */
  on_refusal(listener: () => void): void {
    refusal_listeners.add(listener);
  },

  /** Another copy of the app writes now: refuse every write from here on with this error. */
  suspend(error: Error): void {
    suspension = error;
  },

  is_suspended(): boolean {
    return suspension !== null;
  },
};

const storage_fallbacks: Array<Map<string, string>> = [];

/** One of the web view's small synchronous stores, or a map when it is unusable. */
function web_storage_area(name: 'sessionStorage' | 'localStorage') {
  const fallback = new Map<string, string>();
  storage_fallbacks.push(fallback);
  const area = (): Storage | null => {
    try {
      return typeof globalThis[name] === 'undefined' ? null : globalThis[name];
    } catch {
      return null;
    }
  };
  return {
    get(key: string): string | null {
      const storage = area();
      return storage ? storage.getItem(key) : (fallback.get(key) ?? null);
    },
    set(key: string, value: string): void {
      const storage = area();
      if (storage) storage.setItem(key, value);
      else fallback.set(key, value);
    },
    remove(key: string): void {
      const storage = area();
      if (storage) storage.removeItem(key);
      else fallback.delete(key);
    },
  };
}

/** The session store: the web view's sessionStorage. */
export const session_store = web_storage_area('sessionStorage');
/** Small notes kept across starts outside the local store: the web view's localStorage. */
export const local_notes = web_storage_area('localStorage');

/** Test support: forget everything in memory and close the database connection. */
export async function close_local_store_for_tests(): Promise<void> {
  await local_store_flushed().catch(() => undefined);
  db?.close();
  db = null;
  memory.clear();
  pending.clear();
  committed.clear();
  refused.clear();
  deferred.clear();
  refusal = null;
  suspension = null;
  flush_scheduled = false;
  flush_chain = Promise.resolve();
  last_commit = Promise.resolve();
  for (const fallback of storage_fallbacks) fallback.clear();
  version++;
}

/** Test support: behave as if the web view's storage refuses writes (null lifts it). */
export function refuse_writes_for_tests(error: Error | null): void {
  refusal = error;
}
