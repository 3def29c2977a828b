// Builds the mirror snapshot off the page's thread: in browser mode it writes it to the browser
// database itself; in desktop mode it returns the encrypted text for the page to hand to the host.
import { is_mirrored, persist_snapshot, snapshot_keys, write_persist_db } from './snapshot';
import { database_file_pieces_async } from './snapshot-pieces';
import { file_members, missing_from_persist } from './snapshot-members';
import { UnreadableFile } from './database-file-reader';
import { left_unread, LOCAL_BACKUP_PREFIX, put_value, read_entries, read_values } from './database-entries';
import { utf8_bytes } from './utf8';

export interface MirrorRequest {
  id: number;
  /**
   * desktop, browser: save. restore-file, restore-browser: read the members the local store lacks;
   * restore-file's pieces follow as `MirrorPiece` messages, as the page reads them.
   */
  mode: 'desktop' | 'browser' | 'restore-file' | 'restore-browser';
  /** The entries, or null to read them from the local-store database. */
  entries: Array<[string, string]> | null;
  db_passphrase: string;
  local_db: [name: string, store: string];
  /** restore: the keys the local store holds. */
  present?: string[];
  /**
   * restore: the keys besides local backups that the local store leaves in its database until asked
   * for. Given, members under them and under local backups' keys are written there, not answered.
   */
  left_in_database?: string[];
}

/** A piece of the database file being restored (transferred ASCII bytes), or its end. */
export interface MirrorPiece {
  id: number;
  piece?: ArrayBuffer;
  /** failed: the file could not be read to its end. */
  end?: 'done' | 'failed';
}

/**
 * Desktop text arrives in pieces: `chunk` messages carry transferred bytes of the (ASCII) text, then
 * a last reply with `data` ''. The text is never built whole, on either side: it can exceed the
 * engine's longest string (a year of tickets and ten local backups).
 */
export interface MirrorReply {
  id: number;
  chunk?: ArrayBuffer;
  data?: string | null;
  /** desktop: the keys the snapshot holds, with the last reply. */
  keys?: string[];
  /** restore: the members to add; null when the file holds no readable snapshot. */
  members?: Array<[string, string]> | null;
  /** restore: the keys of the members written straight into the local-store database. */
  written?: string[];
  /**
   * restore-file: the members read before the file's local backups, which are still being restored;
   * the last reply follows with the rest.
   */
  early?: boolean;
  /** restore-file: how many of the file's pieces the worker has taken up so far. */
  taken?: number;
  error?: string;
}

/**
 * The local store's entries, its local backups apart, one transaction each after the rest: a writer
 * (a ticket's commit) waits for a reading transaction, and ten backups at a year's data take seconds
 * to read. Everything else is read in one transaction, so a ticket's number and its record agree.
 */
async function open_local_entries(name: string, store: string): Promise<{ entries: Array<[string, string]>; backups: AsyncGenerator<[string, string]> }> {
  const db = await open_local_database(name);
  let read;
  try {
    read = await read_entries(db, store, (key) => key.startsWith(LOCAL_BACKUP_PREFIX));
  } catch (error) {
    db.close();
    throw error;
  }
  const { entries, unread } = read;
  const backups = (async function* (): AsyncGenerator<[string, string]> {
    try {
      for (const key of unread) {
        const [value = null] = await read_values(db, store, [key]);
        // Pruned meanwhile: gone from the mirror too.
        if (value !== null) yield [key, value];
      }
    } finally {
      db.close();
    }
  })();
  // Both in the database's key order: the requests of one transaction answer in turn.
  return { entries, backups };
}

/** Every entry of the local store at once (see `open_local_entries`). */
async function read_local_entries(name: string, store: string): Promise<Array<[string, string]>> {
  const { entries, backups } = await open_local_entries(name, store);
  // Local backups after the rest, where the mirror puts them (`in_mirror_order`).
  for await (const backup of backups) entries.push(backup);
  return entries;
}

const ascii = new TextDecoder();

/** The pieces of the database file being restored, read as they arrive. */
class ArrivingPieces implements AsyncIterable<string> {
  private readonly pieces: string[] = [];
  private taken = 0;
  private ended: MirrorPiece['end'] | null = null;
  private wake: (() => void) | null = null;

  constructor(private readonly id: number) {}

  take(message: MirrorPiece): void {
    if (message.piece) this.pieces.push(ascii.decode(message.piece));
    if (message.end) this.ended = message.end;
    this.wake?.();
  }

  async *[Symbol.asyncIterator](): AsyncGenerator<string> {
    for (;;) {
      const piece = this.pieces.shift();
      if (piece !== undefined) {
        // The page sends only a few pieces ahead: the members before the local backups come sooner.
        post({ id: this.id, taken: ++this.taken });
        yield piece;
      } else if (this.ended === 'failed') {
        throw new Error('the database file could not be read to its end');
      } else if (this.ended === 'done') {
        return;
      } else {
        await new Promise<void>((resolve) => (this.wake = resolve));
      }
    }
  }
}
const arriving = new Map<number, ArrivingPieces>();

function open_local_database(name: string): Promise<IDBDatabase> {
  return new Promise<IDBDatabase>((resolve, reject) => {
    const open = indexedDB.open(name);
    open.onerror = () => reject(open.error ?? new Error('cannot open the local store'));
    open.onsuccess = () => {
      open.result.onversionchange = () => open.result.close();
      resolve(open.result);
    };
  });
}

/**
 * The members of the mirror the local store lacks, the database file read as it arrives. Members the
 * local store leaves in its database (local backups, the lists), when `left_in_database` is given, are
 * written straight there, one a transaction: at a year's data with local backups they are hundreds of
 * megabytes, which crossing to the page and back held its thread for seconds, and this engine hands a
 * worker's write over on the page's thread (ten backups in one transaction went over in one 0.8 s task).
 *
 * Local backups, last in the file as this app writes it, take most of the time: the members before
 * them are answered early (`early`), so the counter opens while the backups are still being restored.
 * A file that still has them in key order (written before) has members after them the counter needs.
 */
async function restore_members(request: MirrorRequest, read: (on_key: (key: string) => void) => AsyncIterable<[string, string]> | Iterable<[string, string]>): Promise<MirrorReply> {
  const have = new Set(request.present ?? []);
  const [name, store] = request.local_db;
  const is_left = request.left_in_database ? left_unread(request.left_in_database) : null;
  const db = is_left ? await open_local_database(name) : null;
  let members: Array<[string, string]> = [];
  let written: string[] = [];
  let past_backups = false;
  let answered_early = false;
  // Heard before the member's value is read: every member before it is in by then.
  const on_key = (key: string) => {
    const backup = key.startsWith(LOCAL_BACKUP_PREFIX);
    past_backups ||= !backup && key > LOCAL_BACKUP_PREFIX;
    if (!backup || !past_backups || !db || answered_early) return;
    post({ id: request.id, early: true, members, written });
    answered_early = true;
    members = [];
    written = [];
  };
  try {
    for await (const [key, value] of read(on_key)) {
      if (have.has(key)) continue;
      if (db && is_left?.(key)) {
        // A start cut short restores the rest next time.
        await put_value(db, store, key, value);
        written.push(key);
      } else {
        members.push([key, value]);
      }
    }
  } catch (error) {
    if (error instanceof UnreadableFile) return { id: request.id, members: null };
    throw error;
  } finally {
    db?.close();
    arriving.delete(request.id);
  }
  return { id: request.id, members, written };
}

async function handle(request: MirrorRequest): Promise<MirrorReply> {
  try {
    if (request.mode === 'restore-file' || request.mode === 'restore-browser') {
      if (request.mode === 'restore-file') {
        const pieces = arriving.get(request.id) ?? [];
        return await restore_members(request, (on_key) => file_members(pieces, request.db_passphrase, on_key));
      }
      const members = await missing_from_persist(request.present ?? []);
      return await restore_members(request, () => members);
    }
    if (request.mode === 'desktop') {
      // Local backups are read one at a time as the file reaches them, and let go once encrypted.
      const { entries, backups } = request.entries ? { entries: request.entries, backups: [] } : await open_local_entries(...request.local_db);
      const backup_keys: string[] = [];
      const noted = async function* () {
        for await (const [key, value] of backups) {
          if (is_mirrored(key, value)) backup_keys.push(key);
          yield [key, value] as [string, string];
        }
      };
      for await (const piece of database_file_pieces_async(entries, noted(), request.db_passphrase)) {
        const chunk = utf8_bytes(piece).buffer;
        (self as unknown as Worker).postMessage({ id: request.id, chunk } satisfies MirrorReply, [chunk]);
      }
      return { id: request.id, data: '', keys: [...snapshot_keys(entries), ...backup_keys] };
    }
    const entries = request.entries ?? (await read_local_entries(...request.local_db));
    await write_persist_db(persist_snapshot(entries));
    return { id: request.id, data: null };
  } catch (error) {
    return { id: request.id, error: error instanceof Error ? error.message : String(error) };
  }
}

function post(reply: MirrorReply): void {
  (self as unknown as Worker).postMessage(reply);
}

// Requests are handled one at a time, in order; the pieces of a file being restored go to it as they arrive.
let chain: Promise<void> = Promise.resolve();
self.onmessage = (event: MessageEvent<MirrorRequest | MirrorPiece>) => {
  const message = event.data;
  if (!('mode' in message)) {
    arriving.get(message.id)?.take(message);
    return;
  }
  if (message.mode === 'restore-file') arriving.set(message.id, new ArrivingPieces(message.id));
  chain = chain.then(async () => {
    post(await handle(message));
  });
};
