// The records worker's own copy of each stored list: opened once from its stored text, then changed
// one record at a time, and serialised and encrypted there, so the page never handles the whole text.
import { apply_list_change, type ListChange } from './list-change';
import { open_value_async, seal_value_async } from './value-cipher';
import { read_values } from './database-entries';

/** Records per slice handed to the page at start-up: each slice parses well inside one frame. */
export const SLICE_RECORDS = 2000;

interface ListCopy {
  /**
   * The list's JSON text, the only form kept: the records parsed as well cost a parse of a year's text
   * after every opening, and tens of MB; adding a record, nearly every change, needs the text alone.
   */
  text: string;
  /** The stored text of the last change, kept here when the page leaves the writing to this side. */
  sealed?: string;
}

export interface OpenedList {
  /** The list's JSON as slices of whole records, each a JSON array. */
  slices: string[];
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_SQUARE = 0x5b;
const CLOSE_SQUARE = 0x5d;
const OPEN_CURLY = 0x7b;
const CLOSE_CURLY = 0x7d;
const is_space = (c: number) => c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09;

/**
 * A JSON array's text cut into arrays of `per` whole records each, found by following its brackets
 * and strings rather than parsing it and serialising the records again. Null when the text is not an
 * array whose structure the scan can follow; each slice's records are checked when they are parsed.
 */
export function array_slices(text: string, per: number): string[] | null {
  let at = 0;
  while (at < text.length && is_space(text.charCodeAt(at))) at++;
  if (text.charCodeAt(at) !== OPEN_SQUARE) return null;
  const slices: string[] = [];
  let start = at + 1;
  let records = 0;
  let depth = 1;
  let in_string = false;
  /** Whether the record after the last top-level comma (or the opening bracket) has begun. */
  let value_seen = false;
  for (at++; at < text.length; at++) {
    const c = text.charCodeAt(at);
    if (in_string) {
      if (c === BACKSLASH) at++;
      else if (c === QUOTE) in_string = false;
    } else if (c === CLOSE_SQUARE || c === CLOSE_CURLY) {
      if (--depth === 0) break;
    } else if (c === COMMA && depth === 1) {
      if (!value_seen) return null;
      value_seen = false;
      if (++records % per === 0) {
        slices.push(`[${text.slice(start, at)}]`);
        start = at + 1;
      }
    } else if (!is_space(c)) {
      value_seen = true;
      if (c === QUOTE) in_string = true;
      else if (c === OPEN_SQUARE || c === OPEN_CURLY) depth++;
    }
  }
  if (depth !== 0 || text.charCodeAt(at) !== CLOSE_SQUARE || (records > 0 && !value_seen)) return null;
  for (let rest = at + 1; rest < text.length; rest++) if (!is_space(text.charCodeAt(rest))) return null;
  if (value_seen) slices.push(`[${text.slice(start, at)}]`);
  return slices;
}

/** The records of a list's JSON text (a text that holds no array counts as an empty list). */
function parse_list(text: string): unknown[] {
  const value: unknown = JSON.parse(text);
  return Array.isArray(value) ? value : [];
}

export class ListKeeper {
  private readonly lists = new Map<string, ListCopy>();

  /**
   * Takes the list from its stored text (null: no list yet). Null when no passphrase opens it; a
   * value that opens but is not a list counts as an empty list, as the page reads it.
   */
  async open(key: string, stored: string | null, passphrases: readonly string[], want_slices = true): Promise<OpenedList | null> {
    this.lists.delete(key);
    let text = '[]';
    if (stored !== null) {
      const opened = await open_value_async(stored, passphrases);
      if (opened === null) return null;
      // The page waits for the slices: cut from the text, the records are parsed there alone.
      const cut = want_slices ? array_slices(opened, SLICE_RECORDS) : null;
      if (cut) {
        this.lists.set(key, { text: opened });
        return { slices: cut };
      }
      let value: unknown;
      try {
        value = JSON.parse(opened);
      } catch {
        return null;
      }
      if (Array.isArray(value)) text = opened;
    }
    this.lists.set(key, { text });
    const slices: string[] = [];
    if (!want_slices) return { slices };
    const records = parse_list(text);
    for (let at = 0; at < records.length; at += SLICE_RECORDS) slices.push(JSON.stringify(records.slice(at, at + SLICE_RECORDS)));
    return { slices };
  }

  /**
   * Applies the changes in order and gives the list's new stored text under `passphrase`; with `keep`
   * the text stays here for `commit` and the answer is null instead.
   */
  async change(key: string, changes: readonly ListChange[], passphrase: string, keep = false): Promise<string | null> {
    const copy = this.lists.get(key);
    if (!copy) throw new Error(`no copy of ${key}`);
    let text: string;
    const body = copy.text.slice(copy.text.indexOf('[') + 1);
    if (changes.every((c) => c.op === 'add') && !/^\s*\]/.test(body)) {
      // Prepending to the text gives what serialising the list again would, without parsing it.
      const added = changes.map((c) => JSON.stringify((c as { record: object }).record)).reverse();
      text = changes.length > 0 ? `[${added.join(',')},${body}` : copy.text;
    } else {
      let next = parse_list(copy.text);
      for (const change of changes) next = apply_list_change(next, change);
      text = JSON.stringify(next);
    }
    const sealed = await seal_value_async(text, passphrase);
    this.lists.set(key, keep ? { text, sealed } : { text });
    return keep ? null : sealed;
  }

  /**
   * Writes the page's values and the kept text of each named list in one transaction of the local
   * store's database: a ticket's number and its record land together or not at all.
   */
  async commit(database: DatabaseName, puts: ReadonlyArray<[string, string | null]>, lists: readonly string[]): Promise<void> {
    const texts = lists.map((key) => {
      const sealed = this.lists.get(key)?.sealed;
      if (sealed === undefined) throw new Error(`no stored text of ${key} is kept`);
      return sealed;
    });
    const db = await this.database(database);
    await new Promise<void>((resolve, reject) => {
      const tx = db.transaction(database[1], 'readwrite');
      const store = tx.objectStore(database[1]);
      for (const [key, value] of puts) {
        if (value === null) store.delete(key);
        else store.put(value, key);
      }
      lists.forEach((key, i) => store.put(texts[i], key));
      tx.oncomplete = () => resolve();
      tx.onabort = () => reject(new StorageRefusal(tx.error));
      (tx as IDBTransaction & { commit?: () => void }).commit?.();
    });
    // Stored now: a year's stored text held until the next change would only weigh on memory. A
    // refused write kept it above, for the page to ask again.
    lists.forEach((key, i) => {
      const copy = this.lists.get(key);
      if (copy && copy.sealed === texts[i]) this.lists.set(key, { text: copy.text });
    });
  }

  /**
   * The JSON object of `parts` (each member's JSON text, or a list whose text this side keeps),
   * sealed under `passphrase`.
   */
  seal_snapshot(parts: readonly SnapshotPart[], passphrase: string): Promise<string> {
    const members = parts.map(([name, part]) => `${JSON.stringify(name)}:${typeof part === 'string' ? part : this.text_of(part.list)}`);
    return seal_value_async(`{${members.join(',')}}`, passphrase);
  }

  /** The list's JSON text as its copy here stands. */
  private text_of(key: string): string {
    const copy = this.lists.get(key);
    if (!copy) throw new Error(`no copy of ${key}`);
    return copy.text;
  }

  /** The key's stored text in the database, null when there is none. */
  async read(database: DatabaseName, key: string): Promise<string | null> {
    const [text = null] = await read_values(await this.database(database), database[1], [key]);
    return text;
  }

  private connection: Promise<IDBDatabase> | null = null;

  private database([name, store]: DatabaseName): Promise<IDBDatabase> {
    this.connection ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open(name, 1);
      request.onupgradeneeded = () => {
        if (!request.result.objectStoreNames.contains(store)) request.result.createObjectStore(store);
      };
      request.onsuccess = () => {
        const db = request.result;
        // Another context deleting or upgrading the database must not wait on this one.
        db.onversionchange = () => {
          db.close();
          this.connection = null;
        };
        resolve(db);
      };
      request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
      request.onblocked = () => reject(new Error('IndexedDB open blocked'));
    });
    return this.connection.catch((error: unknown) => {
      this.connection = null;
      throw error;
    });
  }

  forget(key: string): void {
    this.lists.delete(key);
  }

  /** Every copy's text, for a worker taking over from this one; null while a kept text still waits for its commit. */
  hand_over(): Array<[key: string, text: string]> | null {
    const copies: Array<[string, string]> = [];
    for (const [key, copy] of this.lists) {
      if (copy.sealed !== undefined) return null;
      copies.push([key, copy.text]);
    }
    return copies;
  }

  /** Takes the copies another worker handed over, in place of any held here. */
  take_over(copies: ReadonlyArray<[key: string, text: string]>): void {
    this.lists.clear();
    for (const [key, text] of copies) this.lists.set(key, { text });
  }
}

// ---- the worker's requests ------------------------------------------------------------------

/** The local store's database and its object store. */
export type DatabaseName = [name: string, store: string];

export type RecordsRequest =
  | { id: number; type: 'open'; key: string; stored: string | null; passphrases: string[]; database?: DatabaseName }
  | { id: number; type: 'change'; key: string; base?: { stored: string | null; passphrases: string[] }; changes: ListChange[]; passphrase: string; keep?: boolean }
  | { id: number; type: 'commit'; key?: undefined; database: DatabaseName; puts: Array<[string, string | null]>; lists: string[] }
  | { id: number; type: 'snapshot'; key: string; database?: DatabaseName; parts: SnapshotPart[]; passphrase: string };

/**
 * A worker handing its copies to a new one, over the port that comes with the message: the old one
 * sends them, the new one takes them and answers `taken`.
 */
export type RenewalRequest = { id: number; type: 'hand-over'; key?: undefined } | { id: number; type: 'take-over'; key?: undefined };

/** A member of a snapshot: its JSON text, or the list whose copy the worker keeps. */
export type SnapshotPart = [name: string, json: string | { list: string }];

export interface RecordsReply {
  id: number;
  /** open: the list's JSON in slices, or null when it does not open. */
  slices?: string[] | null;
  /** open, from the worker itself: one slice, sent ahead of the reply (whose `slices` are then empty). */
  slice?: string;
  /** change: the list's new stored text; snapshot without a database: its stored text. */
  stored?: string;
  /** change with `keep`: the stored text is kept here, for `commit`. */
  kept?: true;
  /** commit, snapshot: done. */
  committed?: true;
  /** take-over: the copies are held here now. */
  taken?: true;
  error?: string;
  /** commit: the storage refused the transaction (the error's name, QuotaExceededError…). */
  refused?: string;
}

/** The local store's database refused a transaction (as opposed to not being reachable at all). */
class StorageRefusal extends Error {
  constructor(readonly cause: DOMException | null) {
    super(cause?.message ?? 'The local store refused the write');
    this.name = cause?.name ?? 'AbortError';
  }
}

export async function handle_records_request(lists: ListKeeper, request: RecordsRequest): Promise<RecordsReply> {
  try {
    if (request.type === 'commit') {
      await lists.commit(request.database, request.puts, request.lists);
      return { id: request.id, committed: true };
    }
    if (request.type === 'snapshot') {
      // Into the database under the key, or back to the page (a backup file in the desktop window).
      const sealed = await lists.seal_snapshot(request.parts, request.passphrase);
      if (!request.database) return { id: request.id, stored: sealed };
      await lists.commit(request.database, [[request.key, sealed]], []);
      return { id: request.id, committed: true };
    }
    if (request.type === 'open') {
      // Read here from the database, the stored text never passes through the page.
      const stored = request.database ? await lists.read(request.database, request.key) : request.stored;
      const opened = await lists.open(request.key, stored, request.passphrases);
      return { id: request.id, slices: opened ? opened.slices : null };
    }
    if (request.base) {
      const opened = await lists.open(request.key, request.base.stored, request.base.passphrases, false);
      if (!opened) throw new Error(`${request.key} does not open`);
    }
    const answer = await lists.change(request.key, request.changes, request.passphrase, request.keep);
    return answer === null ? { id: request.id, kept: true } : { id: request.id, stored: answer };
  } catch (error) {
    // A refused commit keeps every copy: the page asks again with the same lists. A snapshot
    // that failed changed no copy.
    if (request.type !== 'commit' && request.type !== 'snapshot') lists.forget(request.key);
    const message = error instanceof Error ? error.message : String(error);
    return { id: request.id, error: message, ...(error instanceof StorageRefusal ? { refused: error.name } : {}) };
  }
}

/**
 * The worker's message handler: requests are handled one at a time, in order, and `post` sends
 * each reply to the page (an opened list one slice per message, so the page takes each in a task of
 * its own).
 */
export function records_worker_handler(keeper: ListKeeper, post: (reply: RecordsReply) => void) {
  let chain: Promise<void> = Promise.resolve();
  const renewal = async (request: RenewalRequest, port: MessagePort | undefined) => {
    if (request.type === 'hand-over') {
      try {
        port?.postMessage(keeper.hand_over());
      } catch {
        // Not handed over: this worker stays, and its later requests must still run.
        port?.postMessage(null);
      }
      return;
    }
    const copies = port ? await new Promise<unknown>((resolve) => (port.onmessage = (e) => resolve(e.data))) : null;
    port?.close();
    if (!Array.isArray(copies)) {
      post({ id: request.id, error: 'nothing was handed over' });
      return;
    }
    keeper.take_over(copies as Array<[string, string]>);
    post({ id: request.id, taken: true });
  };
  return (event: { data: RecordsRequest | RenewalRequest; ports: readonly MessagePort[] }): void => {
    const request = event.data;
    if (request.type === 'hand-over' || request.type === 'take-over') {
      chain = chain.then(() => renewal(request, event.ports[0]));
      return;
    }
    chain = chain.then(async () => {
      const reply = await handle_records_request(keeper, request);
      for (const slice of reply.slices ?? []) post({ id: reply.id, slice });
      post(reply.slices ? { ...reply, slices: [] } : reply);
    });
  };
}
