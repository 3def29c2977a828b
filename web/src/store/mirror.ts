// The persistence mirror: a copy of every "zq" key in the host's database file (desktop) or in
// the browser's "gatewise-persist" database (browser mode), and the start-up restore from it.
import { BUILD } from '../build-settings';
import { invoke, is_desktop } from '../host/host';
import { local_store, local_store_settled, LOCAL_DB_NAME, LOCAL_DB_STORE, settle_deferred_now } from './local-store';
import { encrypt_snapshot, open_database_file, read_persist_db, snapshot_json, write_persist_db, write_persist_db_now } from './snapshot';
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

/** What reaches the host (encrypted text) or nothing in browser mode, where the write is already done. */
async function prepare_snapshot(desktop: boolean): Promise<string | null> {
  // A copy that another one took over from must not overwrite the newer mirror.
  if (local_store.is_suspended()) return null;
  try {
    const worker = mirror_worker();
    if (worker) {
      await local_store_settled();
      // The mirror carries what storage accepted: the worker reads it straight from the local-store database.
      const entries = local_store.has_database() ? null : local_store.entries();
      const reply = await worker.request({ mode: desktop ? 'desktop' : 'browser', entries, db_passphrase: BUILD.db_passphrase, local_db: [LOCAL_DB_NAME, LOCAL_DB_STORE] });
      if (reply.error === undefined) return reply.data ?? null;
      console.warn('[persist] mirror worker failed; saving on the page', reply.error);
    }
  } catch (error) {
    console.warn('[persist] mirror worker unavailable; saving on the page', error);
    disable_worker();
  }
  const json = snapshot_json(local_store.mirror_entries());
  if (desktop) return encrypt_snapshot(json, BUILD.db_passphrase);
  await write_persist_db(json);
  return null;
}

async function deliver(desktop: boolean, data: string | null): Promise<void> {
  if (!desktop || data === null) return;
  try {
    await invoke('save_db', { data });
  } catch (error) {
    console.warn('[persist] host save failed:', error instanceof Error ? error.message : error);
  }
}

/** Fills keys the local store lacks from the mirror; true when at least one key was added. */
export async function restore_mirror(): Promise<boolean> {
  let text: string | null = null;
  try {
    if (is_desktop()) {
      const loaded = await invoke('load_db');
      text = typeof loaded === 'string' && loaded !== '' ? open_database_file(loaded, BUILD.db_passphrase) : null;
    } else {
      text = await read_persist_db();
    }
  } catch (error) {
    console.warn('[persist] could not load the mirror:', error instanceof Error ? error.message : error);
    return false;
  }
  if (!text) return false;
  let snapshot: unknown;
  try {
    snapshot = JSON.parse(text);
  } catch {
    return false;
  }
  if (snapshot === null || typeof snapshot !== 'object' || Array.isArray(snapshot)) return false;
  let added = false;
  for (const [key, value] of Object.entries(snapshot as Record<string, unknown>)) {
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
  request(message: Omit<MirrorRequest, 'id'>): Promise<MirrorReply>;
}

let worker_client: WorkerClient | null | undefined;

function disable_worker(): void {
  worker_client = null;
}

function mirror_worker(): WorkerClient | null {
  if (worker_client !== undefined) return worker_client;
  if (typeof Worker === 'undefined' || typeof indexedDB === 'undefined') return (worker_client = null);
  const worker = new Worker(new URL('./mirror.worker.ts', import.meta.url), { type: 'module' });
  const waiting = new Map<number, (reply: MirrorReply) => void>();
  const pieces = new Map<number, string>();
  const ascii = new TextDecoder();
  let next_id = 1;
  worker.onmessage = (event: MessageEvent<MirrorReply>) => {
    const { id, chunk } = event.data;
    if (chunk !== undefined) {
      // Joining pieces is cheap (the engine links them); the text is flattened once, by the bridge.
      pieces.set(id, (pieces.get(id) ?? '') + ascii.decode(new Uint8Array(chunk)));
      return;
    }
    const resolve = waiting.get(id);
    waiting.delete(id);
    const data = event.data.data === '' && pieces.has(id) ? pieces.get(id)! : event.data.data;
    pieces.delete(id);
    resolve?.({ ...event.data, data });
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
      return new Promise<MirrorReply>((resolve) => {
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
