// Builds the mirror snapshot off the page's thread: in browser mode it writes it to the browser
// database itself; in desktop mode it returns the encrypted text for the page to hand to the host.
import { persist_snapshot, snapshot_keys, write_persist_db } from './snapshot';
import { database_file_pieces } from './snapshot-pieces';
import { members_of_file, missing_from_persist, missing_members } from './snapshot-members';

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

function read_local_entries(name: string, store: string): Promise<Array<[string, string]>> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(name);
    open.onerror = () => reject(open.error ?? new Error('cannot open the local store'));
    open.onsuccess = () => {
      const db = open.result;
      db.onversionchange = () => db.close();
      try {
        const tx = db.transaction(store, 'readonly');
        const keys = tx.objectStore(store).getAllKeys();
        const values = tx.objectStore(store).getAll();
        tx.oncomplete = () => {
          db.close();
          const out: Array<[string, string]> = [];
          keys.result.forEach((k, i) => {
            const v = values.result[i] as unknown;
            if (typeof k === 'string' && typeof v === 'string') out.push([k, v]);
          });
          resolve(out);
        };
        tx.onerror = () => {
          db.close();
          reject(tx.error ?? new Error('cannot read the local store'));
        };
      } catch (error) {
        db.close();
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    };
  });
}

async function handle(request: MirrorRequest): Promise<MirrorReply> {
  try {
    if (request.mode === 'restore-file') {
      const members = members_of_file(request.pieces ?? [], request.db_passphrase);
      return { id: request.id, members: members && missing_members(members, request.present ?? []) };
    }
    if (request.mode === 'restore-browser') {
      return { id: request.id, members: await missing_from_persist(request.present ?? []) };
    }
    const entries = request.entries ?? (await read_local_entries(...request.local_db));
    if (request.mode === 'desktop') {
      const ascii = new TextEncoder();
      for (const piece of database_file_pieces(entries, request.db_passphrase)) {
        const chunk = ascii.encode(piece).buffer;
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
