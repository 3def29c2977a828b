// The page's side of the records worker. Where no worker can run (old engines, unit tests) the
// functions answer null and the callers do the work on the page instead.
import { LOCAL_DB_NAME, LOCAL_DB_STORE, local_store, use_elsewhere_writer, WRITTEN_ELSEWHERE, type DeferredValue, type WrittenElsewhere } from './local-store';
import type { ListChange } from './list-change';
import type { RecordsReply, RecordsRequest, RenewalRequest, SnapshotPart } from './list-keeper';

type Held = string | DeferredValue | null;
type Send = (request: RecordsRequest) => Promise<RecordsReply>;
/** The message as posted, before its number is given. */
type Unnumbered<T> = T extends unknown ? Omit<T, 'id'> : never;

let transport: Send | null | undefined;
let next_id = 1;
/** Per list key, the stored entry the worker's copy stands for. */
const synced = new Map<string, Held>();

/**
 * A worker at rest keeps the garbage of its last changes (a year's text sealed and written, tens of
 * MB each) until its collector runs, which an idle engine may not do for a long time. After this long
 * with nothing asked of it, its copies go to a new worker as one structured copy, which leaves no
 * garbage on either side, and it is let go.
 */
export const RENEW_AFTER_MS = 20_000;

interface Connection {
  worker: Worker;
  /** Sends a request and promises its reply; a request in flight keeps the worker at work. */
  ask(request: RecordsRequest | RenewalRequest, transfer?: Transferable[]): Promise<RecordsReply>;
  in_flight(): number;
}

/** A worker and its replies; `failed` is told when it fails, after every waiting request is answered. */
function connect(on_reply: () => void, failed: (connection: Connection) => void): Connection | null {
  let worker: Worker;
  try {
    worker = new Worker(new URL('./records.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
  const waiting = new Map<number, (reply: RecordsReply) => void>();
  const slices = new Map<number, string[]>();
  const connection: Connection = {
    worker,
    ask: (request, transfer = []) =>
      new Promise<RecordsReply>((resolve) => {
        waiting.set(request.id, resolve);
        worker.postMessage(request, transfer);
      }),
    in_flight: () => waiting.size,
  };
  worker.onmessage = (event: MessageEvent<RecordsReply>) => {
    const reply = event.data;
    if (reply.slice !== undefined) {
      const held = slices.get(reply.id) ?? [];
      held.push(reply.slice);
      slices.set(reply.id, held);
      return;
    }
    const resolve = waiting.get(reply.id);
    waiting.delete(reply.id);
    if (reply.slices) reply.slices = slices.get(reply.id) ?? [];
    slices.delete(reply.id);
    resolve?.(reply);
    on_reply();
  };
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    for (const [id, resolve] of waiting) resolve({ id, error: event.message || 'records worker failed' });
    waiting.clear();
    failed(connection);
  };
  return connection;
}

function start_worker(): Send | null {
  if (typeof Worker === 'undefined') return null;
  let rest_timer: ReturnType<typeof setTimeout> | null = null;
  /** Requests sent so far: one sent during a renewal leaves the copies with the old worker. */
  let sent = 0;
  /** The worker being handed the copies, while a renewal is under way. */
  let taking_over: Connection | null = null;
  const at_work = () => {
    if (rest_timer !== null) clearTimeout(rest_timer);
    rest_timer = null;
  };
  const rest_when_idle = () => {
    if (taking_over !== null || current.in_flight() > 0) return;
    at_work();
    rest_timer = setTimeout(() => void renew(), RENEW_AFTER_MS);
  };
  const failed = (connection: Connection) => {
    if (connection !== current) return;
    // From here on the page does the work itself; a worker waiting for this one's copies never gets them.
    at_work();
    transport = null;
    synced.clear();
    taking_over?.worker.terminate();
  };
  const first = connect(rest_when_idle, failed);
  if (!first) return null;
  let current: Connection = first;

  const renew = async () => {
    rest_timer = null;
    const old = current;
    const fresh = connect(rest_when_idle, failed);
    if (!fresh) return;
    taking_over = fresh;
    const sent_before = sent;
    const channel = new MessageChannel();
    old.worker.postMessage({ id: next_id++, type: 'hand-over' } satisfies RenewalRequest, [channel.port1]);
    const reply = await fresh.ask({ id: next_id++, type: 'take-over' }, [channel.port2]);
    taking_over = null;
    if (reply.taken && sent === sent_before && transport !== null) {
      current = fresh;
      old.worker.terminate();
    } else {
      fresh.worker.terminate();
    }
    rest_when_idle();
  };
  return (request) => {
    at_work();
    sent++;
    return current.ask(request);
  };
}

function send(message: Unnumbered<RecordsRequest>): Promise<RecordsReply> | null {
  if (transport === undefined) transport = start_worker();
  if (!transport) return null;
  return transport({ ...message, id: next_id++ });
}

/**
 * The list's JSON in slices of whole records, opened by the worker, which keeps its own copy from
 * here on. Null when there is no worker or no passphrase opens it (the page then reads it itself).
 */
export async function open_list_off_thread(key: string, stored: string, passphrases: string[]): Promise<string[] | null> {
  const reply = await send({ type: 'open', key, stored, passphrases });
  if (!reply?.slices) return null;
  synced.set(key, stored);
  return reply.slices;
}

/**
 * As `open_list_off_thread`, for a list the page left in the local store's database: the worker
 * reads it there. Call `note_list_held` with the entry that stands for it on the page.
 */
export async function open_stored_list_off_thread(key: string, passphrases: string[]): Promise<string[] | null> {
  const reply = await send({ type: 'open', key, stored: null, passphrases, database: [LOCAL_DB_NAME, LOCAL_DB_STORE] });
  return reply?.slices ?? null;
}

interface Waiter {
  resolve(stored: string | WrittenElsewhere): void;
  reject(error: Error): void;
}

/** A change request still to be sent: the changes made while an earlier one was being sealed. */
interface QueuedChange {
  base?: { stored: string | null; passphrases: string[] };
  changes: ListChange[];
  passphrase: string;
  /** The worker keeps the stored text and writes it itself (see `commit_in_worker`). */
  keep: boolean;
  waiters: Waiter[];
}

/** Per list key: whether a change is with the worker, and the requests waiting behind it. */
const in_flight = new Set<string>();
const queued = new Map<string, QueuedChange[]>();

function dispatch(key: string, request: QueuedChange): void {
  const reply = send({ type: 'change', key, base: request.base, changes: request.changes, passphrase: request.passphrase, keep: request.keep });
  if (!reply) {
    for (const waiter of request.waiters) waiter.reject(new Error('the records worker is gone'));
    send_next(key);
    return;
  }
  in_flight.add(key);
  void reply.then((answer) => {
    in_flight.delete(key);
    if (answer.stored !== undefined || answer.kept) {
      const stored = answer.stored ?? WRITTEN_ELSEWHERE;
      for (const waiter of request.waiters) waiter.resolve(stored);
    } else {
      // The worker dropped its copy: the next change brings it a fresh one.
      synced.delete(key);
      const error = new Error(answer.error ?? 'the records worker did not answer');
      for (const waiter of request.waiters) waiter.reject(error);
    }
    send_next(key);
  });
}

function send_next(key: string): void {
  const waiting = queued.get(key);
  const next = waiting?.shift();
  if (waiting?.length === 0) queued.delete(key);
  if (next) dispatch(key, next);
}

/**
 * Whether the worker writes the lists into the local store's database itself. Handing a year's
 * stored text to the page and the page putting it into the database took over 100 ms of the page's
 * thread per ticket; off by itself once the worker cannot write.
 */
let worker_writes = true;

/**
 * Hands one change to the worker and promises the list's new stored text, or that the worker keeps
 * it and writes it with the next commit; null without a worker.
 * When the worker's copy does not stand for `held` (the stored entry now), it is first rebuilt from
 * `read_stored()`. Call `note_list_held` with the entry that will hold the answer.
 *
 * Changes made while the worker seals the list are sealed together once it is free: in a burst of
 * tickets each would otherwise encrypt the whole list again, and the later tickets would wait for
 * every one of those before reaching the disk.
 */
export function seal_list_change(
  key: string,
  held: Held,
  read_stored: () => string | null,
  change: ListChange,
  passphrase: string,
  passphrases: string[],
): Promise<string | WrittenElsewhere> | null {
  if (transport === undefined) transport = start_worker();
  if (!transport) return null;
  const in_step = synced.has(key) && synced.get(key) === held;
  const base = in_step ? undefined : { stored: read_stored(), passphrases };
  synced.delete(key);
  const keep = worker_writes && local_store.has_database();
  return new Promise<string | WrittenElsewhere>((resolve, reject) => {
    const waiter = { resolve, reject };
    if (!in_flight.has(key)) {
      dispatch(key, { base, changes: [change], passphrase, keep, waiters: [waiter] });
      return;
    }
    const waiting = queued.get(key) ?? [];
    const last = waiting.at(-1);
    if (last && !base && last.passphrase === passphrase && last.keep === keep) {
      last.changes.push(change);
      last.waiters.push(waiter);
    } else {
      waiting.push({ base, changes: [change], passphrase, keep, waiters: [waiter] });
    }
    queued.set(key, waiting);
  });
}

/** The worker's copy stands for `now`, the entry its last change went to (or what that entry became). */
export function note_list_held(key: string, now: Held, replacing?: Held): void {
  if (replacing === undefined || synced.get(key) === replacing) synced.set(key, now);
}

/**
 * Writes `puts` and the stored text the worker keeps of each of `lists` in one transaction; rejects
 * with the storage's error. False, having written nothing, when the worker cannot (gone, or no
 * database there): the page then writes the batch itself, and the worker no longer keeps texts.
 */
async function commit_in_worker(puts: Array<[string, string | null]>, lists: string[]): Promise<boolean> {
  const reply = await send({ type: 'commit', database: [LOCAL_DB_NAME, LOCAL_DB_STORE], puts, lists });
  if (reply?.committed) return true;
  if (reply?.refused) throw new DOMException(reply.error ?? 'The local store refused the write', reply.refused);
  console.warn('[store] the records worker cannot write the local store; the page writes the lists from now on:', reply?.error ?? 'no worker');
  worker_writes = false;
  return false;
}

use_elsewhere_writer(commit_in_worker);

/** The parts as sent: a list by name only when the worker's copy stands for the page's entry with nothing still to send. */
function snapshot_parts_to_send(parts: SnapshotPart[], list_text: (key: string) => string): SnapshotPart[] {
  const in_step = (list: string) => synced.has(list) && synced.get(list) === local_store.peek(list) && !queued.has(list);
  return parts.map(([name, part]): SnapshotPart => [name, typeof part === 'string' || in_step(part.list) ? part : list_text(part.list)]);
}

/**
 * Has the worker build the JSON object of `parts`, seal it under `passphrase` and put it under `key`
 * in the local store's database, so a snapshot of a year's records never passes through the page's
 * thread. A list goes by name where the worker's copy is in step, else as the text `list_text`
 * gives. False, having written nothing, when the worker cannot (none, no database, or it failed);
 * rejects with the storage's error when it refused.
 */
export async function write_snapshot_off_thread(
  key: string,
  parts: SnapshotPart[],
  passphrase: string,
  list_text: (key: string) => string,
): Promise<boolean> {
  if (!worker_writes || !local_store.has_database()) return false;
  const reply = await send({ type: 'snapshot', key, database: [LOCAL_DB_NAME, LOCAL_DB_STORE], parts: snapshot_parts_to_send(parts, list_text), passphrase });
  if (reply?.committed) return true;
  if (reply?.refused) throw new DOMException(reply.error ?? 'The local store refused the write', reply.refused);
  return false;
}

/** As `write_snapshot_off_thread`, answering the stored text instead of writing it; null when the worker cannot. */
export async function seal_snapshot_off_thread(parts: SnapshotPart[], passphrase: string, list_text: (key: string) => string): Promise<string | null> {
  const reply = await send({ type: 'snapshot', key: '', parts: snapshot_parts_to_send(parts, list_text), passphrase });
  return reply?.stored ?? null;
}

/** Test support: use `send` in place of a worker (null: none), with nothing in step. */
export function use_records_worker_for_tests(transport_for_tests: Send | null | undefined): void {
  transport = transport_for_tests;
  worker_writes = true;
  synced.clear();
  in_flight.clear();
  queued.clear();
}
