// The start-up gate the pages await: local store, mirror restore, device identifier, the lists
// opened off the page's thread, backup schedule.
import { is_desktop } from '../host/host';
import { start_backup_schedule } from './backups';
import { left_unread } from './database-entries';
import { local_store, local_store_flushed, local_store_settled, open_local_store, settle_deferred_now } from './local-store';
import { mirror_is_behind, mirror_save_pending, mirror_saves_done, restore_mirror, save_mirror_now } from './mirror';
import { LIST_KEYS, open_lists_off_thread } from './records';
import { acquire_device_id } from './values';

interface Start {
  /** Everything below has run. */
  all: Promise<void>;
  /** The counter can be drawn: the local store is open, the mirror restored, the device known. */
  counter: Promise<void>;
  /** `all` has settled. */
  done: boolean;
}
let started: Start | null = null;
/** How long a close waits for the workers before the page writes what they still hold. */
const CLOSE_WAIT_MS = 5000;
let stop_schedule: (() => void) | null = null;

function start(): Start {
  if (started) return started;
  let counter_ready = () => undefined as void;
  const counter = new Promise<void>((resolve) => (counter_ready = resolve));
  const all = (async () => {
    // Local backups are read only when restored, the lists by the records worker: at a year's data,
    // reading them on the page's thread takes seconds.
    await open_local_store({ unread: left_unread(LIST_KEYS) });
    // Read before this start changes anything: a page that went away left the mirror behind.
    const left_behind = mirror_is_behind();
    guard_unwritten_changes();
    // The worker opens the lists meanwhile; what the device identifier changes, the second call opens.
    const lists = open_lists_off_thread();
    await restore_mirror(LIST_KEYS);
    await acquire_device_id();
    counter_ready();
    await lists;
    await open_lists_off_thread();
    if (left_behind) void save_mirror_now();
    stop_schedule = start_backup_schedule();
  })();
  const start_now: Start = { all, counter: Promise.race([counter, all]), done: false };
  void all.then(
    () => (start_now.done = true),
    () => (start_now.done = true),
  );
  started = start_now;
  return start_now;
}

export function start_store(): Promise<void> {
  return start().all;
}

/**
 * Resolves once the counter can be drawn and count, while the records worker may still be opening
 * the lists: at a year's data that takes another second. Whatever reads a list waits for
 * `when_lists_open` (see `lists_open`).
 */
export function start_counter_store(): Promise<void> {
  return start().counter;
}

/** Whether the lists can be read: false only while a start-up is still under way. */
export function lists_open(): boolean {
  return started?.done ?? true;
}

/** Resolves once a start-up under way has finished, whether or not it succeeded. */
export function when_lists_open(): Promise<void> {
  return started ? started.all.catch(() => undefined) : Promise.resolve();
}

/** Changes made before the lists opened, to be written once they are (see `hold_until_written`). */
const held_changes = new Set<Promise<unknown>>();

/**
 * Notes a change that waits for the lists to open before it is written (a ticket confirmed in the
 * first second): a close waits for it, and a browser tab asks before it goes.
 */
export function hold_until_written(change: Promise<unknown>): void {
  held_changes.add(change);
  const done = () => held_changes.delete(change);
  change.then(done, done);
}

/** Resolves once `work` settles or `ms` have passed, whichever comes first. */
function for_at_most(ms: number, work: Promise<unknown>): Promise<unknown> {
  return Promise.race([work, new Promise((resolve) => setTimeout(resolve, ms))]);
}

/**
 * The desktop window calls this when it is asked to close, and closes once it resolves: every change
 * is then in the local store and in the database file. Never rejects.
 */
export async function prepare_to_close(): Promise<void> {
  // A ticket still waiting for the lists is written first, so the waits below cover it.
  if (held_changes.size > 0) await for_at_most(CLOSE_WAIT_MS, Promise.allSettled([...held_changes]));
  // The records worker writes the lists itself; only one that does not answer in time is overtaken here.
  await for_at_most(CLOSE_WAIT_MS, local_store_settled().catch(() => undefined));
  settle_deferred_now();
  await local_store_flushed().catch(() => undefined);
  await (mirror_save_pending() ? save_mirror_now() : mirror_saves_done());
}

let guarded = false;

/**
 * A browser tab closed while tickets are still on their way to disk would lose them: the browser asks
 * first. The desktop window waits for them itself (prepare_to_close).
 */
function guard_unwritten_changes(): void {
  if (guarded || typeof window === 'undefined') return;
  guarded = true;
  if (is_desktop()) {
    Object.assign(window, { qorv_prepare_close: prepare_to_close });
    return;
  }
  window.addEventListener('beforeunload', (event) => {
    if (!local_store.has_unwritten_changes() && held_changes.size === 0) return;
    event.preventDefault();
    // Older engines ask only when a text is set; none is shown.
    event.returnValue = '';
  });
}

/** Test support: forget that the store was started and stop its schedule. */
export function reset_startup_for_tests(): void {
  stop_schedule?.();
  stop_schedule = null;
  started = null;
  held_changes.clear();
}
