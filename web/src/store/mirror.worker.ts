// Builds the mirror snapshot off the page's thread: in browser mode it writes it to the browser
// database itself; in desktop mode it returns the encrypted text for the page to hand to the host.
import { persist_snapshot, snapshot_keys, write_persist_db } from './snapshot';
import { database_file_pieces_async } from './snapshot-pieces';
import { members_of_file, missing_from_persist, missing_members } from './snapshot-members';
import { left_unread, LOCAL_BACKUP_PREFIX, put_value, read_entries, read_values } from './database-entries';
import { utf8_bytes } from './utf8';

export interface MirrorRequest {
  id: number;
  /** desktop, browser: save. restore-file, restore-browser: read the members the local store lacks. */
  mode: 'desktop' | 'browser' | 'restore-file' | 'restore-browser';
  /** The entries, or null to read them from the local-store database. */
  entries: Array<[string, string]> | null;
  db_passphrase: string;
  local_db: [name: string, store: string];
  /** restore: the keys the local store holds. */
  present?: string[];
  /** restore-file: the file's pieces as ASCII bytes, transferred. */
  piece_bytes?: ArrayBuffer[];
  /**
   * restore: the keys besides local backups that the local store leaves in its database until asked
   * for. Given, members under them and under local backups' keys are written there, not answered.
   */
  left_in_database?: string[];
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
  error?: string;
}

/**
 * The local store's entries. Local backups are read one transaction each after the rest: a writer (a
 * ticket's commit) waits for a reading transaction, and ten backups at a year's data take seconds to
 * read. Everything else is read in one transaction, so a ticket's number and its record agree.
 */
async function read_local_entries(name: string, store: string): Promise<Array<[string, string]>> {
  const db = await open_local_database(name);
  try {
    const { entries, unread } = await read_entries(db, store, (key) => key.startsWith(LOCAL_BACKUP_PREFIX));
    for (const key of unread) {
      const [value = null] = await read_values(db, store, [key]);
      // Pruned meanwhile: gone from the mirror too.
      if (value !== null) entries.push([key, value]);
    }
    // In the database's key order, as one reading transaction gave them before.
    return entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  } finally {
    db.close();
  }
}

const ascii = new TextDecoder();
const pieces_of = (request: MirrorRequest) => (request.piece_bytes ?? []).map((bytes) => ascii.decode(bytes));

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
 * Writes the members that the local store leaves in its database (local backups, the lists) straight
 * there: at a year's data with local backups they are hundreds of megabytes, which crossing to the
 * page and back held its thread for seconds.
 */
async function write_left_members(members: Array<[string, string]>, [name, store]: [string, string], left: readonly string[]): Promise<Pick<MirrorReply, 'members' | 'written'>> {
  const is_left = left_unread(left);
  const written = members.filter(([key]) => is_left(key));
  if (written.length === 0) return { members, written: [] };
  const db = await open_local_database(name);
  try {
    // One member a transaction: this engine hands a worker's write over on the page's thread, and ten
    // local backups in one went over in one 0.8 s task. A start cut short restores the rest next time.
    for (const [key, value] of written) await put_value(db, store, key, value);
  } finally {
    db.close();
  }
  return { members: members.filter(([key]) => !is_left(key)), written: written.map(([key]) => key) };
}

async function handle(request: MirrorRequest): Promise<MirrorReply> {
  try {
    if (request.mode === 'restore-file' || request.mode === 'restore-browser') {
      const present = request.present ?? [];
      const members =
        request.mode === 'restore-file'
          ? await members_of_file(pieces_of(request), request.db_passphrase).then((all) => all && missing_members(all, present))
          : await missing_from_persist(present);
      if (!members || !request.left_in_database) return { id: request.id, members };
      return { ...(await write_left_members(members, request.local_db, request.left_in_database)), id: request.id };
    }
    const entries = request.entries ?? (await read_local_entries(...request.local_db));
    if (request.mode === 'desktop') {
      for await (const piece of database_file_pieces_async(entries, request.db_passphrase)) {
        const chunk = utf8_bytes(piece).buffer;
        (self as unknown as Worker).postMessage({ id: request.id, chunk } satisfies MirrorReply, [chunk]);
      }
      return { id: request.id, data: '', keys: snapshot_keys(entries) };
    }
    await write_persist_db(persist_snapshot(entries));
    return { id: request.id, data: null };
  } catch (error) {
    return { id: request.id, error: error instanceof Error ? error.message : String(error) };
  }
}

function post(reply: MirrorReply): void {
  (self as unknown as Worker).postMessage(reply);
}

// Requests are handled one at a time, in order.
let chain: Promise<void> = Promise.resolve();
self.onmessage = (event: MessageEvent<MirrorRequest>) => {
  chain = chain.then(async () => {
    post(await handle(event.data));
  });
};
