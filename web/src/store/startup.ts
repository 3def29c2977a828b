// The start-up gate the pages await: local store, mirror restore, device identifier, the lists
// opened off the page's thread, backup schedule.
import { is_desktop } from '../host/host';
import { LOCAL_BACKUP_PREFIX, start_backup_schedule } from './backups';
import { local_store, local_store_flushed, local_store_settled, open_local_store, settle_deferred_now } from './local-store';
import { mirror_save_pending, mirror_saves_done, restore_mirror, save_mirror_if_behind, save_mirror_now } from './mirror';
import { LIST_KEYS, open_lists_off_thread } from './records';
import { acquire_device_id } from './values';

let started: Promise<void> | null = null;
/** How long a close waits for the workers before the page writes what they still hold. */
const CLOSE_WAIT_MS = 5000;
let stop_schedule: (() => void) | null = null;

export function start_store(): Promise<void> {
  started ??= (async () => {
    // Local backups are read only when restored, the lists by the records worker: at a year's data,
    // reading them on the page's thread takes seconds.
    await open_local_store({ unread: (key) => key.startsWith(LOCAL_BACKUP_PREFIX) || LIST_KEYS.includes(key) });
    guard_unwritten_changes();
    // The worker opens the lists meanwhile; what the device identifier changes, the second call opens.
    const lists = open_lists_off_thread();
    await restore_mirror();
    await acquire_device_id();
    await lists;
    await open_lists_off_thread();
    save_mirror_if_behind();
    stop_schedule = start_backup_schedule();
  })();
  return started;
}

/**
 * The desktop window calls this when it is asked to close, and closes once it resolves: every change
 * is then in the local store and in the database file. Never rejects.
 */
export async function prepare_to_close(): Promise<void> {
  // The records worker writes the lists itself; only one that does not answer in time is overtaken here.
  await Promise.race([local_store_settled().catch(() => undefined), new Promise((resolve) => setTimeout(resolve, CLOSE_WAIT_MS))]);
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
    if (!local_store.has_unwritten_changes()) return;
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
}
