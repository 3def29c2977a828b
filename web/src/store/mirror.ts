// The persistence mirror: a copy of every "zq" key in the host's database file (desktop) or in
// the browser's "gatewise-persist" database (browser mode), and the start-up restore from it.
import { BUILD } from '../build-settings';
import { invoke, is_desktop } from '../host/host';
import { local_store, local_store_settled, LOCAL_DB_NAME, LOCAL_DB_STORE, settle_deferred_now } from './local-store';
import { encrypt_snapshot, open_database_file, read_persist_db, snapshot_json, write_persist_db, write_persist_db_now } from './snapshot';
import { database_file_pieces } from './snapshot-pieces';
import { decrypted_text_pieces, RANGE_BYTES, snapshot_members } from './database-file-reader';
import type { MirrorRequest, MirrorReply } from './mirror.worker';

export const MIRROR_DEBOUNCE_MS = 500;

let timer: ReturnType<typeof setTimeout> | null = null;
let save_chain: Promise<void> = Promise.resolve();
let saves_in_flight = 0;
let hide_flush_installed = false;

export function schedule_mirror_save(): void {
  install_hide_flush();
  install_refusal_hook();
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    void save_mirror_now();
  }, MIRROR_DEBOUNCE_MS);
}

/** True while a debounced save is waiting for its timer. */
export function mirror_save_pending(): boolean {
  return timer !== null;
}

/**
 * Saves the whole store now. Saves run one after another, so an older snapshot never lands after
 * a newer one. Never rejects.
 */
export function save_mirror_now(): Promise<void> {
  if (timer !== null) {
    clearTimeout(timer);
    timer = null;
  }
  install_hide_flush();
  const desktop = is_desktop();
  saves_in_flight++;
  // Building and encrypting run in a worker where one exists; the page only hands over.
  const prepared = prepare_snapshot(desktop);
  save_chain = save_chain
    .then(() => prepared.then((data) => deliver(desktop, data)))
    .finally(() => {
      saves_in_flight--;
    });
  return save_chain;
}

/**
 * The page is going away: a worker or an awaited step would not finish, so the snapshot is built,
 * encrypted and handed over right here, in one go.
 */
function save_mirror_before_unload(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  if (local_store.is_suspended()) return;
  settle_deferred_now();
  const json = snapshot_json(local_store.mirror_entries());
  if (is_desktop()) {
    invoke('save_db', { data: encrypt_snapshot(json, BUILD.db_passphrase) }).catch((error: unknown) => {
      console.warn('[persist] host save failed:', error instanceof Error ? error.message : error);
    });
  } else if (!write_persist_db_now(json)) {
    void write_persist_db(json);
  }
}

/** What reaches the host (the encrypted text, in pieces) or nothing in browser mode, where the write is already done. */
async function prepare_snapshot(desktop: boolean): Promise<string[] | null> {
  // A copy that another one took over from must not overwrite the newer mirror.
  if (local_store.is_suspended()) return null;
  try {
    const worker = mirror_worker();
    if (worker) {
      await local_store_settled();
      // The mirror carries what storage accepted: the worker reads it straight from the local-store database.
      const entries = local_store.has_database() ? null : local_store.entries();
      const reply = await worker.request({ mode: desktop ? 'desktop' : 'browser', entries, db_passphrase: BUILD.db_passphrase, local_db: [LOCAL_DB_NAME, LOCAL_DB_STORE] });
      if (reply.error === undefined) return reply.pieces ?? null;
      console.warn('[persist] mirror worker failed; saving on the page', reply.error);
    }
  } catch (error) {
    console.warn('[persist] mirror worker unavailable; saving on the page', error);
    disable_worker();
  }
  if (desktop) return [...database_file_pieces(local_store.mirror_entries(), BUILD.db_passphrase)];
  await write_persist_db(snapshot_json(local_store.mirror_entries()));
  return null;
}

/**
 * Hands the file to the host: one `save_db` when it is one piece, else the streamed commands, so no
 * side ever holds it as one string. A host without them gets it joined, as before.
 */
async function deliver(desktop: boolean, pieces: string[] | null): Promise<void> {
  if (!desktop || pieces === null) return;
  try {
    if (pieces.length > 1) {
      let handle: string | null = null;
      try {
        handle = (await invoke('begin_db_save', {})).handle;
      } catch {
        handle = null;
      }
      if (handle !== null) {
        try {
          for (const data of pieces) await invoke('append_db_save', { handle, data });
          await invoke('commit_db_save', { handle });
          return;
        } catch (error) {
          await invoke('abort_db_save', { handle }).catch(() => undefined);
          throw error;
        }
      }
    }
    await invoke('save_db', { data: pieces.join('') });
  } catch (error) {
    console.warn('[persist] host save failed:', error instanceof Error ? error.message : error);
  }
}

/**
 * The database file as Base64 pieces, read in ranges so it never has to be one string; null when
 * there is none. A host without ranges hands the whole text over, as before.
 */
async function load_database_pieces(): Promise<string[] | null> {
  let first;
  try {
    first = await invoke('load_db_range', { offset: 0, length: RANGE_BYTES });
  } catch {
    const loaded = await invoke('load_db');
    return typeof loaded === 'string' && loaded !== '' ? [loaded] : null;
  }
  if (first === null || first.data === '') return null;
  const pieces = [first.data];
  // The file is ASCII, so characters and bytes count alike.
  let offset = first.data.length;
  while (offset < first.size) {
    const range = await invoke('load_db_range', { offset, length: RANGE_BYTES });
    if (range === null || range.data === '') break;
    pieces.push(range.data);
    offset += range.data.length;
  }
  return pieces;
}

/** The snapshot's members from the database file's pieces; null when they give no snapshot. */
function members_of_file(pieces: string[]): Array<[string, unknown]> | null {
  if (pieces.length === 1) {
    const text = open_database_file(pieces[0]!, BUILD.db_passphrase);
    return text ? members_of_text(text) : null;
  }
  const plain = decrypted_text_pieces(pieces, BUILD.db_passphrase);
  if (plain && plain.join('') !== '') return snapshot_members(plain);
  return /^\s*\{/.test(pieces[0]!) ? snapshot_members(pieces) : null;
}

function members_of_text(text: string): Array<[string, unknown]> | null {
  let snapshot: unknown;
  try {
    snapshot = JSON.parse(text);
  } catch {
    return null;
  }
  if (snapshot === null || typeof snapshot !== 'object' || Array.isArray(snapshot)) return null;
  return Object.entries(snapshot as Record<string, unknown>);
}

/** Fills keys the local store lacks from the mirror; true when at least one key was added. */
export async function restore_mirror(): Promise<boolean> {
  let members: Array<[string, unknown]> | null = null;
  try {
    if (is_desktop()) {
      const pieces = await load_database_pieces();
      members = pieces ? members_of_file(pieces) : null;
    } else {
      const text = await read_persist_db();
      members = text ? members_of_text(text) : null;
    }
  } catch (error) {
    console.warn('[persist] could not load the mirror:', error instanceof Error ? error.message : error);
    return false;
  }
  if (!members) return false;
  let added = false;
  for (const [key, value] of members) {
    if (typeof value !== 'string' || local_store.get(key)) continue;
    try {
      local_store.set(key, value);
      added = true;
    } catch (error) {
      console.warn('[persist] could not restore a key:', key, error);
    }
  }
  return added;
}

// A refused write changes what the mirror may carry: save again without it.
let refusal_hook = false;
function install_refusal_hook(): void {
  if (refusal_hook) return;
  refusal_hook = true;
  local_store.on_refusal(schedule_mirror_save);
}

// A removal or a burst of writes must not wait out the debounce when the page goes away.
function install_hide_flush(): void {
  if (hide_flush_installed || typeof window === 'undefined') return;
  hide_flush_installed = true;
  window.addEventListener('pagehide', () => {
    if (timer !== null || saves_in_flight > 0) save_mirror_before_unload();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && timer !== null) void save_mirror_now();
  });
}

// ---- worker --------------------------------------------------------------------------------

interface WorkerClient {
  request(message: Omit<MirrorRequest, 'id'>): Promise<MirrorReply & { pieces?: string[] }>;
}

let worker_client: WorkerClient | null | undefined;

function disable_worker(): void {
  worker_client = null;
}

function mirror_worker(): WorkerClient | null {
  if (worker_client !== undefined) return worker_client;
  if (typeof Worker === 'undefined' || typeof indexedDB === 'undefined') return (worker_client = null);
  const worker = new Worker(new URL('./mirror.worker.ts', import.meta.url), { type: 'module' });
  const waiting = new Map<number, (reply: MirrorReply & { pieces?: string[] }) => void>();
  const pieces = new Map<number, string[]>();
  const ascii = new TextDecoder();
  let next_id = 1;
  worker.onmessage = (event: MessageEvent<MirrorReply>) => {
    const { id, chunk } = event.data;
    if (chunk !== undefined) {
      // Kept as pieces: joined, a large snapshot would exceed the engine's longest string.
      const list = pieces.get(id) ?? [];
      list.push(ascii.decode(new Uint8Array(chunk)));
      pieces.set(id, list);
      return;
    }
    const resolve = waiting.get(id);
    waiting.delete(id);
    const reply: MirrorReply & { pieces?: string[] } = { ...event.data };
    if (event.data.data === '') reply.pieces = pieces.get(id) ?? [];
    pieces.delete(id);
    resolve?.(reply);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    for (const [id, resolve] of waiting) resolve({ id, error: event.message || 'worker error' });
    waiting.clear();
    disable_worker();
    worker.terminate();
  };
  worker_client = {
    request(message) {
      const id = next_id++;
      return new Promise<MirrorReply & { pieces?: string[] }>((resolve) => {
        waiting.set(id, resolve);
        worker.postMessage({ ...message, id });
      });
    },
  };
  return worker_client;
}

/** Test support: drop the pending timer and any queued save. */
export function reset_mirror_for_tests(): Promise<void> {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const previous = save_chain;
  save_chain = Promise.resolve();
  return previous;
}
