// The start-up gate the pages await: local store, mirror restore, device identifier, the lists
// opened off the page's thread, backup schedule.
import { start_backup_schedule } from './backups';
import { open_local_store } from './local-store';
import { restore_mirror } from './mirror';
import { open_lists_off_thread } from './records';
import { acquire_device_id } from './values';

let started: Promise<void> | null = null;
let stop_schedule: (() => void) | null = null;

export function start_store(): Promise<void> {
  started ??= (async () => {
    await open_local_store();
    await restore_mirror();
    await acquire_device_id();
    await open_lists_off_thread();
    stop_schedule = start_backup_schedule();
  })();
  return started;
}

/** Test support: forget that the store was started and stop its schedule. */
export function reset_startup_for_tests(): void {
  stop_schedule?.();
  stop_schedule = null;
  started = null;
}
