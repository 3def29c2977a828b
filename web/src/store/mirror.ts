// The persistence mirror: a copy of every "zq" key in the host's database file (desktop) or in
// the browser's "gatewise-persist" database (browser mode), and the start-up restore from it.
import { BUILD } from '../build-settings';
import { type HostCommands, invoke, is_desktop } from '../host/host';
import { local_notes, local_store, local_store_settled, LOCAL_DB_NAME, LOCAL_DB_STORE, settle_deferred_now } from './local-store';
import { persist_snapshot, snapshot_keys, write_persist_db, write_persist_db_now } from './snapshot';
import { database_file_pieces } from './snapshot-pieces';
import { RANGE_BYTES } from './database-file-reader';
import { utf8_bytes } from './utf8';
import { next_task } from '../next-task';
import { members_of_file, missing_from_persist, missing_members } from './snapshot-members';
import type { MirrorPiece, MirrorRequest, MirrorReply } from './mirror.worker';

/**
 * Characters per range read from the database file, a whole number of Base64 quartets: smaller than
 * the host's limit, so one range crosses to the page while the host reads the next.
 */
const PIECE_BYTES = RANGE_BYTES / 16;
/** Ranges asked for ahead of the one being read. */
const RANGES_AHEAD = 4;
/** Pieces of the file sent to the mirror worker ahead of the one it is reading. */
const PIECES_AHEAD = 4;

export const MIRROR_DEBOUNCE_MS = 500;
/** Set from a change until a save after it lands: a page gone before that leaves it, and the next start saves. */
export const MIRROR_BEHIND_NOTE = 'qorv_mirror_behind';
/** The database file as this store last saved it: size, first characters, keys. */
export const MIRROR_FILE_NOTE = 'qorv_mirror_file';

/**
 * Notes about the mirror live outside the local store, so a note that cannot be written never holds
 * up a ticket's write; losing one only costs a slower start.
 */
function note(key: string, value: string): void {
  try {
    local_notes.set(key, value);
  } catch {
    // a slower next start at worst
  }
}
/** Enough of the file's start to hold its random salt, so two saves never look alike. */
const FILE_HEAD_CHARS = 64;

const NOTHING_MISSING: Missing = { members: [], written: [] };

interface FileSnapshot {
  pieces: string[];
  keys: string[];
}

let timer: ReturnType<typeof setTimeout> | null = null;
let save_chain: Promise<void> = Promise.resolve();
/** The save that has not begun yet, which later requests join. */
let next_save: Promise<void> | null = null;
let saves_in_flight = 0;
let hide_flush_installed = false;

export function schedule_mirror_save(): void {
  install_hide_flush();
  install_refusal_hook();
  note_behind();
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    void save_mirror_now();
  }, MIRROR_DEBOUNCE_MS);
}

/** Resolves when every save asked for so far has finished. */
export function mirror_saves_done(): Promise<void> {
  return save_chain;
}

/** True while a debounced save is waiting for its timer. */
export function mirror_save_pending(): boolean {
  return timer !== null;
}

/**
 * Saves the whole store now. Saves run one after another, so an older snapshot never lands after
 * a newer one, and the snapshot is taken when a save begins: every save asked for while one runs
 * is the one save that follows it. Each save carries the whole store, so at a busy counter one per
 * ticket would pile up behind each other and hold the records' own writes back. Never rejects.
 */
export function save_mirror_now(): Promise<void> {
  if (timer !== null) {
    clearTimeout(timer);
    timer = null;
  }
  install_hide_flush();
  if (next_save !== null) return next_save;
  note_behind();
  const desktop = is_desktop();
  saves_in_flight++;
  const save = save_chain
    // The local store lacks local backups the file holds until a restore has them all.
    .then(() => restore_rest)
    .then(() => {
      next_save = null;
      // Building and encrypting run in a worker where one exists; the page only hands over.
      return prepare_snapshot(desktop).then((data) => deliver(desktop, data));
    })
    .then(() => {
      // Nothing changed since this save's snapshot: the mirror has every change.
      if (timer === null && next_save === null) local_notes.remove(MIRROR_BEHIND_NOTE);
    })
    // One that fails is logged, and the next still runs; the following save carries its changes.
    .catch((error: unknown) => console.warn('[persist] the mirror could not be saved:', error))
    .finally(() => {
      saves_in_flight--;
    });
  next_save = save;
  save_chain = save;
  return save;
}

/**
 * The page is going away: a worker or an awaited step would not finish, so the snapshot is built and
 * encrypted right here. In the desktop window its pieces go to a streamed save begun beforehand (the
 * host takes the messages in order, even after the page is gone), so it is never one string.
 */
function save_mirror_before_unload(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  if (local_store.is_suspended()) return;
  if (local_store.has_unread() || restore_rest !== null) {
    // Local backups still in the database (or still being restored) cannot be read in time: the mirror
    // keeps its last complete copy, and the next start saves it anew (the local store already holds
    // every change).
    note(MIRROR_BEHIND_NOTE, '1');
    settle_deferred_now();
    return;
  }
  settle_deferred_now();
  if (!is_desktop()) {
    const snapshot = persist_snapshot(local_store.mirror_entries());
    if (!write_persist_db_now(snapshot)) void write_persist_db(snapshot);
    return;
  }
  if (file_problem !== null) return;
  const pieces = database_file_pieces(local_store.mirror_entries(), BUILD.db_passphrase);
  const handle = take_spare_save();
  if (handle !== null) {
    // A piece the host refuses ends the save there, and the commit then finds no save to commit.
    for (const data of pieces) invoke('append_db_save', { handle, data }).catch(warn_host_failure);
    invoke('commit_db_save', { handle }).catch(warn_host_failure);
    return;
  }
  // A host without streamed saves takes the file whole, as before.
  invoke('save_db', { data: [...pieces].join('') }).catch(warn_host_failure);
}

function warn_host_failure(error: unknown): void {
  console.warn('[persist] host save failed:', error instanceof Error ? error.message : error);
}

// ---- the streamed save kept ready for the page's last moment (desktop) ---------------------

let spare_save: Promise<string | null> | null = null;
let spare_handle: string | null = null;

function keep_spare_save(): void {
  if (spare_save !== null || !is_desktop()) return;
  spare_save = invoke('begin_db_save', {}).then(
    // A host that answers without a handle (an older one, a test stand-in) simply has no spare save.
    (answer: { handle?: unknown } | null) => (spare_handle = typeof answer?.handle === 'string' ? answer.handle : null),
    () => null,
  );
}

function take_spare_save(): string | null {
  const handle = spare_handle;
  spare_handle = null;
  spare_save = null;
  return handle;
}

/** A spare save not needed at unload is given back, so page loads do not use up the host's saves. */
function release_spare_save(): void {
  const handle = take_spare_save();
  if (handle !== null) invoke('abort_db_save', { handle }).catch(() => undefined);
}

/** What reaches the host (the encrypted text, in pieces) or nothing in browser mode, where the write is already done. */
async function prepare_snapshot(desktop: boolean): Promise<FileSnapshot | null> {
  // A copy that another one took over from must not overwrite the newer mirror.
  if (local_store.is_suspended() || (desktop && file_problem !== null)) return null;
  try {
    const worker = mirror_worker();
    if (worker) {
      await local_store_settled();
      // The mirror carries what storage accepted: the worker reads it straight from the local-store database.
      const entries = local_store.has_database() ? null : local_store.entries();
      const reply = await worker.request({ mode: desktop ? 'desktop' : 'browser', entries, db_passphrase: BUILD.db_passphrase, local_db: [LOCAL_DB_NAME, LOCAL_DB_STORE] });
      if (reply.error === undefined) return reply.pieces ? { pieces: reply.pieces, keys: reply.keys ?? [] } : null;
      console.warn('[persist] mirror worker failed; saving on the page', reply.error);
    }
  } catch (error) {
    console.warn('[persist] mirror worker unavailable; saving on the page', error);
    disable_worker();
  }
  await local_store.read_unread();
  if (desktop) {
    const entries = local_store.mirror_entries();
    return { pieces: [...database_file_pieces(entries, BUILD.db_passphrase)], keys: snapshot_keys(entries) };
  }
  await write_persist_db(persist_snapshot(local_store.mirror_entries()));
  return null;
}

/**
 * Hands the file to the host: one `save_db` when it is one piece, else the streamed commands, so no
 * side ever holds it as one string. A host without them gets it joined, as before.
 */
async function deliver(desktop: boolean, snapshot: FileSnapshot | null): Promise<void> {
  if (!desktop || snapshot === null || file_problem !== null) return;
  const { pieces } = snapshot;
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
          note_file_saved(snapshot);
          return;
        } catch (error) {
          await invoke('abort_db_save', { handle }).catch(() => undefined);
          throw error;
        }
      }
    }
    await invoke('save_db', { data: pieces.join('') });
    note_file_saved(snapshot);
  } catch (error) {
    console.warn('[persist] host save failed:', error instanceof Error ? error.message : error);
  }
}

/** Remembers the file just saved, so the next start can tell it holds nothing the store lacks. */
function note_file_saved({ pieces, keys }: FileSnapshot): void {
  const size = pieces.reduce((sum, piece) => sum + piece.length, 0);
  note(MIRROR_FILE_NOTE, JSON.stringify({ size, head: (pieces[0] ?? '').slice(0, FILE_HEAD_CHARS), keys }));
}

/**
 * The mirror is behind the local store from a change until a save after it lands: a page killed in
 * between (a crash, the power gone) leaves the note, and the next start saves the mirror.
 */
function note_behind(): void {
  if (local_notes.get(MIRROR_BEHIND_NOTE) === null) note(MIRROR_BEHIND_NOTE, '1');
}

/** True while the mirror may lack a change the local store has (see `note_behind`). */
export function mirror_is_behind(): boolean {
  return local_notes.get(MIRROR_BEHIND_NOTE) !== null;
}

/**
 * True when the database file is the one this store saved last (same size, same start with its random
 * salt) and every key it holds is present: then it has nothing to restore and need not be read whole.
 */
async function file_adds_nothing(present: string[]): Promise<boolean> {
  let saved: { size?: unknown; head?: unknown; keys?: unknown };
  try {
    saved = JSON.parse(local_notes.get(MIRROR_FILE_NOTE) ?? 'null') as typeof saved;
  } catch {
    return false;
  }
  if (saved === null || typeof saved.size !== 'number' || typeof saved.head !== 'string' || saved.head.length < FILE_HEAD_CHARS) return false;
  if (!Array.isArray(saved.keys)) return false;
  const have = new Set(present);
  if (!saved.keys.every((key) => typeof key === 'string' && have.has(key))) return false;
  try {
    const start = await invoke('load_db_range', { offset: 0, length: FILE_HEAD_CHARS });
    return start !== null && start.size === saved.size && start.data === saved.head;
  } catch {
    return false;
  }
}

/**
 * The database file as Base64 pieces in order, as its ranges arrive, so it is never one string; null
 * when there is none. A host without ranges hands the whole text over, as before. A range that cannot
 * be read ends the pieces with its error.
 */
async function load_database_pieces(): Promise<AsyncGenerator<string> | null> {
  let first;
  try {
    first = await invoke('load_db_range', { offset: 0, length: PIECE_BYTES });
  } catch {
    const loaded = await invoke('load_db');
    return typeof loaded === 'string' && loaded !== '' ? (async function* () { yield loaded; })() : null;
  }
  if (first === null || first.data === '') return null;
  // A few ranges ahead: the host reads the next while the last one crosses to the page, and the page
  // still has time between them for the worker's answer (the counter opens before the file's end).
  // The file is ASCII, so characters and bytes count alike; the first answer shows the host's range.
  const step = first.data.length;
  let offset = step;
  const ahead: Array<Promise<HostCommands['load_db_range']['answer']>> = [];
  const ask = () => {
    for (; ahead.length < RANGES_AHEAD && offset < first.size; offset += step) {
      const range = invoke('load_db_range', { offset, length: step });
      // Awaited in order below; one that fails after an earlier failure is not news.
      range.catch(() => undefined);
      ahead.push(range);
    }
  };
  ask();
  return (async function* () {
    yield first.data;
    for (let range = ahead.shift(); range !== undefined; range = ahead.shift()) {
      const read = await range;
      // Shortened meanwhile: what came is read, and a cut file does not open.
      if (read === null || read.data === '') return;
      ask();
      yield read.data;
    }
  })();
}

/** Set when the database file exists but could not be read: it is then never written over. */
let file_problem: string | null = null;

/** Why the database file is left alone this session, or null when it is in use. */
export function database_file_problem(): string | null {
  return file_problem;
}

function keep_file_unwritten(problem: string): void {
  file_problem = problem;
  console.error(`[persist] ${problem}`);
}

/** What the local store lacks: members to add, and keys the worker already wrote into its database. */
interface Missing {
  members: Array<[string, string]>;
  written: string[];
}

const missing_of = (reply: MirrorReply): Missing | null => (reply.members ? { members: reply.members, written: reply.written ?? [] } : null);

function restore_request(mode: 'restore-file' | 'restore-browser', present: string[], left_in_database?: readonly string[]): Omit<MirrorRequest, 'id'> {
  return {
    mode,
    entries: null,
    db_passphrase: BUILD.db_passphrase,
    local_db: [LOCAL_DB_NAME, LOCAL_DB_STORE],
    present,
    left_in_database: left_in_database && [...left_in_database],
  };
}

/** What the database file adds: `first` now; `rest`, when the file's local backups are still under way. */
interface FromFile {
  first: Missing | null;
  rest: Promise<Missing | null> | null;
}

/** The database file is there but could not be read. */
class FileReadError extends Error {}
const read_error = (error: unknown) => new FileReadError(error instanceof Error ? error.message : String(error));

/**
 * The members of the database file the local store lacks, worked out by the mirror worker where there
 * is one. Each piece goes to it as transferred bytes as soon as it arrives, one piece per task: copied
 * in one message, a year's data with local backups (200 MB) held the page's thread for 1.7 s.
 * A piece that cannot be read throws `FileReadError`.
 */
async function missing_from_file(pieces: AsyncIterable<string>, present: string[], left_in_database?: readonly string[]): Promise<FromFile> {
  const worker = mirror_worker();
  // Kept for a worker that fails before its early reply: the page then reads them itself.
  let kept: string[] | null = [];
  let unread: unknown = null;
  const read_all = async (to_worker?: ReplyStream) => {
    let send = to_worker;
    try {
      for await (const piece of pieces) {
        kept?.push(piece);
        // A worker that is done takes no more; the page may still need the rest itself.
        if (send && !(await send.room())) send = undefined;
        if (send) {
          send.piece(utf8_bytes(piece).buffer);
          await next_task();
        } else if (kept === null) {
          break;
        }
      }
      send?.end('done');
    } catch (error) {
      unread = error;
      send?.end('failed');
    }
  };
  const check_read = () => {
    if (unread !== null) throw read_error(unread);
  };
  const on_page = async () => {
    check_read();
    const members = await members_of_file(kept ?? [], BUILD.db_passphrase);
    return members && { members: missing_members(members, present), written: [] };
  };
  if (!worker) {
    await read_all();
    return { first: await on_page(), rest: null };
  }
  const stream = worker.stream(restore_request('restore-file', present, left_in_database));
  const all_read = read_all(stream);
  const last = stream.last.then(async (reply) => {
    await all_read;
    check_read();
    return reply;
  });
  const first = await stream.first;
  if (first.early) {
    kept = null;
    const rest = last.then((reply) => {
      if (reply.error !== undefined) throw new Error(reply.error);
      return missing_of(reply);
    });
    return { first: missing_of(first), rest };
  }
  const reply = await last;
  if (reply.error === undefined) return { first: missing_of(reply), rest: null };
  console.warn('[persist] mirror worker failed; restoring on the page', reply.error);
  return { first: await on_page(), rest: null };
}

/** The members of the browser mirror the local store lacks, worked out by the mirror worker where there is one. */
async function missing_from_browser_mirror(present: string[], left_in_database?: readonly string[]): Promise<Missing> {
  const worker = mirror_worker();
  if (worker) {
    const reply = await worker.request(restore_request('restore-browser', present, left_in_database));
    if (reply.error === undefined) return missing_of(reply) ?? NOTHING_MISSING;
    console.warn('[persist] mirror worker failed; restoring on the page', reply.error);
  }
  return { members: await missing_from_persist(present), written: [] };
}

/** The rest of a restore, while the database file's local backups are still being restored. */
let restore_rest: Promise<void> | null = null;

/**
 * Fills keys the local store lacks from the mirror; true when at least one key was added. A database
 * file that is there but cannot be read is not "no mirror": it is left as it is, never saved over.
 * Members under `left_in_database` and local backups are written into the local store's database
 * by the mirror worker, where there is one, and stay there unread, as at any start. The file's local
 * backups may still be on their way when this resolves: saves wait for them (`restore_rest`).
 */
export async function restore_mirror(left_in_database?: readonly string[]): Promise<boolean> {
  const present = local_store.keys().filter((key) => local_store.has(key));
  // A store kept in memory only (no usable database) holds every member itself.
  const left = local_store.has_database() ? left_in_database : undefined;
  let missing: Missing;
  try {
    if (is_desktop()) {
      if (await file_adds_nothing(present)) {
        keep_spare_save();
        return false;
      }
      // Started now, the worker loads while the file crosses over from the host.
      mirror_worker();
      let from_file: FromFile;
      try {
        const pieces = await load_database_pieces().catch((error: unknown) => {
          throw read_error(error);
        });
        from_file = pieces ? await missing_from_file(pieces, present, left) : { first: NOTHING_MISSING, rest: null };
      } catch (error) {
        if (!(error instanceof FileReadError)) throw error;
        keep_file_unwritten(`The database file could not be read (${error.message}). It is left as it is and not written until it can be read.`);
        return false;
      }
      if (from_file.first === null) {
        keep_file_unwritten(FILE_DAMAGED);
        return false;
      }
      missing = from_file.first;
      if (from_file.rest) finish_restore_later(from_file.rest);
      keep_spare_save();
    } else {
      missing = await missing_from_browser_mirror(present, left);
    }
  } catch (error) {
    console.warn('[persist] could not load the mirror:', error instanceof Error ? error.message : error);
    return false;
  }
  return add_missing(missing);
}

const FILE_DAMAGED = 'The database file could not be opened: it is damaged or not a database file of this app. It is left as it is and not written; restore a backup or move the file aside.';

/**
 * Takes the rest of a restore when it comes. Until then no save runs: the local store still lacks
 * local backups the file holds. Should the rest fail, the file is kept as it is.
 */
function finish_restore_later(rest: Promise<Missing | null>): void {
  const done = rest
    .then(
      (missing) => {
        if (missing === null) keep_file_unwritten(FILE_DAMAGED);
        else add_missing(missing);
      },
      (error: unknown) => keep_file_unwritten(`The database file's local backups could not all be restored (${error instanceof Error ? error.message : String(error)}). It is left as it is and not written until the app starts again.`),
    )
    .finally(() => {
      if (restore_rest === done) restore_rest = null;
    });
  restore_rest = done;
}

/** Adds what the mirror holds and the local store lacks; true when at least one key was added. */
function add_missing(missing: Missing): boolean {
  let added = false;
  for (const key of missing.written) {
    local_store.note_written_elsewhere(key);
    added = true;
  }
  for (const [key, value] of missing.members) {
    if (local_store.has(key)) continue;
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
    else release_spare_save();
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && timer !== null) void save_mirror_now();
  });
}

// ---- worker --------------------------------------------------------------------------------

interface WorkerClient {
  request(message: Omit<MirrorRequest, 'id'>, transfer?: Transferable[]): Promise<MirrorReply & { pieces?: string[] }>;
  /** A request whose pieces follow (`piece`, then `end`); `first` is its early reply or its last. */
  stream(message: Omit<MirrorRequest, 'id'>): ReplyStream;
}

interface ReplyStream {
  piece(bytes: ArrayBuffer): void;
  /** Resolves once the worker has taken up all but a few of the pieces sent: false when it wants no more. */
  room(): Promise<boolean>;
  end(how: 'done' | 'failed'): void;
  first: Promise<MirrorReply>;
  last: Promise<MirrorReply>;
}

let worker_client: WorkerClient | null | undefined;

// A worker at rest keeps what its last save or restore left behind until its collector runs, which an
// idle engine may not do for a long time (tens of megabytes at a year's data); it is let go once at
// rest this long and made anew for the next request.
const WORKER_REST_MS = 20_000;

function disable_worker(): void {
  worker_client = null;
}

function mirror_worker(): WorkerClient | null {
  if (worker_client !== undefined) return worker_client;
  if (typeof Worker === 'undefined' || typeof indexedDB === 'undefined') return (worker_client = null);
  const worker = new Worker(new URL('./mirror.worker.ts', import.meta.url), { type: 'module' });
  const waiting = new Map<number, (reply: MirrorReply & { pieces?: string[] }) => void>();
  const waiting_first = new Map<number, (reply: MirrorReply) => void>();
  const on_taken = new Map<number, (taken: number) => void>();
  const pieces = new Map<number, string[]>();
  const ascii = new TextDecoder();
  let next_id = 1;
  let rest_timer: ReturnType<typeof setTimeout> | null = null;
  const at_work = () => {
    if (rest_timer !== null) clearTimeout(rest_timer);
    rest_timer = null;
  };
  const rest_when_idle = () => {
    if (waiting.size + waiting_first.size + on_taken.size > 0) return;
    at_work();
    rest_timer = setTimeout(() => {
      if (worker_client === client) worker_client = undefined;
      worker.terminate();
    }, WORKER_REST_MS);
  };
  worker.onmessage = (event: MessageEvent<MirrorReply>) => {
    const { id, chunk, taken } = event.data;
    if (taken !== undefined) {
      on_taken.get(id)?.(taken);
      return;
    }
    if (chunk !== undefined) {
      // Kept as pieces: joined, a large snapshot would exceed the engine's longest string.
      const list = pieces.get(id) ?? [];
      list.push(ascii.decode(new Uint8Array(chunk)));
      pieces.set(id, list);
      return;
    }
    const first = waiting_first.get(id);
    waiting_first.delete(id);
    first?.(event.data);
    if (event.data.early) return;
    on_taken.get(id)?.(Number.POSITIVE_INFINITY);
    on_taken.delete(id);
    const resolve = waiting.get(id);
    waiting.delete(id);
    const reply: MirrorReply & { pieces?: string[] } = { ...event.data };
    if (event.data.data === '') reply.pieces = pieces.get(id) ?? [];
    pieces.delete(id);
    resolve?.(reply);
    rest_when_idle();
  };
  worker.onerror = (event) => {
    event.preventDefault();
    for (const [id, resolve] of [...waiting, ...waiting_first]) resolve({ id, error: event.message || 'worker error' });
    for (const resume of on_taken.values()) resume(Number.POSITIVE_INFINITY);
    on_taken.clear();
    waiting.clear();
    waiting_first.clear();
    at_work();
    disable_worker();
    worker.terminate();
  };
  const client: WorkerClient = {
    request(message, transfer = []) {
      at_work();
      const id = next_id++;
      return new Promise<MirrorReply & { pieces?: string[] }>((resolve) => {
        waiting.set(id, resolve);
        worker.postMessage({ ...message, id }, transfer);
      });
    },
    stream(message) {
      at_work();
      const id = next_id++;
      const first = new Promise<MirrorReply>((resolve) => waiting_first.set(id, resolve));
      const last = new Promise<MirrorReply>((resolve) => waiting.set(id, resolve));
      worker.postMessage({ ...message, id } satisfies MirrorRequest);
      let sent = 0;
      let taken = 0;
      let room = () => undefined as void;
      // Infinity: the request is over (answered, or the worker failed).
      on_taken.set(id, (count) => {
        taken = count;
        if (sent - taken < PIECES_AHEAD) room();
      });
      return {
        piece: (bytes) => {
          sent++;
          worker.postMessage({ id, piece: bytes } satisfies MirrorPiece, [bytes]);
        },
        room: async () => {
          if (sent - taken >= PIECES_AHEAD) await new Promise<void>((resolve) => (room = resolve));
          return taken !== Number.POSITIVE_INFINITY;
        },
        end: (how) => worker.postMessage({ id, end: how } satisfies MirrorPiece),
        first,
        last,
      };
    },
  };
  return (worker_client = client);
}

/** Test support: drop the pending timer and any queued save. */
export function reset_mirror_for_tests(): Promise<void> {
  worker_client = undefined;
  file_problem = null;
  restore_rest = null;
  spare_save = null;
  spare_handle = null;
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const previous = save_chain;
  save_chain = Promise.resolve();
  next_save = null;
  return previous;
}
