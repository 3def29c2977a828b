// Builds the mirror snapshot off the page's thread: in browser mode it writes it to the browser
// database itself; in desktop mode it returns the encrypted text for the page to hand to the host.
import { persist_snapshot, snapshot_keys, write_persist_db } from './snapshot';
import { database_file_pieces_async } from './snapshot-pieces';
import { members_of_file, missing_from_persist, missing_members } from './snapshot-members';
import { LOCAL_BACKUP_PREFIX, read_entries, read_values } from './database-entries';
import { utf8_bytes } from './utf8';

export interface MirrorRequest {
  id: number;
  /** desktop, browser: save. restore-file, restore-browser: read the members the local store lacks. */
  mode: 'desktop' | 'browser' | 'restore-file' | 'restore-browser';
  /** The entries, or null to read them from the local-store database. */
  entries: Array<[string, string]> | null;
  db_passphrase: string;
  local_db: [name: string, store: string];
  /** restore: the keys the local store holds, and the database file's pieces (restore-file). */
  present?: string[];
  pieces?: string[];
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
  error?: string;
}

/**
 * The local store's entries. Local backups are read one transaction each after the rest: a writer (a
 * ticket's commit) waits for a reading transaction, and ten backups at a year's data take seconds to
 * read. Everything else is read in one transaction, so a ticket's number and its record agree.
 */
async function read_local_entries(name: string, store: string): Promise<Array<[string, string]>> {
  const db = await new Promise<IDBDatabase>((resolve, reject) => {
    const open = indexedDB.open(name);
    open.onerror = () => reject(open.error ?? new Error('cannot open the local store'));
    open.onsuccess = () => resolve(open.result);
  });
  db.onversionchange = () => db.close();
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

async function handle(request: MirrorRequest): Promise<MirrorReply> {
  try {
    if (request.mode === 'restore-file') {
      const members = await members_of_file(request.pieces ?? [], request.db_passphrase);
      return { id: request.id, members: members && missing_members(members, request.present ?? []) };
    }
    if (request.mode === 'restore-browser') {
      return { id: request.id, members: await missing_from_persist(request.present ?? []) };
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
