// One copy of the app writes at a time. Two tabs (or windows of one profile) each keep their own
// copy of the records in memory, so the last writer would silently undo the other's tickets. A Web
// Lock held for the page's lifetime makes one of them the writer; another can take over, and the one
// it was taken from stops writing at once.
import { local_store } from './local-store';

export const WRITER_LOCK_NAME = 'qorv-entry-writer';
const TAKE_OVER_KEY = 'qorv_take_over';

/** The error every write raises once another copy has taken over. */
export function open_elsewhere_error(): Error {
  const error = new Error('QORV Entry is open in another window');
  error.name = 'OpenElsewhereError';
  return error;
}

function locks(): LockManager | null {
  return typeof navigator !== 'undefined' && navigator.locks ? navigator.locks : null;
}

/**
 * Requests the lock and keeps it until the page goes away. Resolves true once held, false when it was
 * not granted (not available, or the wait was aborted). `on_lost` runs when another copy takes it.
 */
function hold(options: LockOptions, on_lost: () => void): Promise<boolean> {
  const manager = locks();
  if (!manager) return Promise.resolve(true);
  return new Promise<boolean>((granted) => {
    let held = false;
    manager
      .request(WRITER_LOCK_NAME, options, (lock) => {
        if (!lock) {
          granted(false);
          return undefined;
        }
        held = true;
        granted(true);
        return new Promise<void>(() => undefined);
      })
      .catch(() => {
        // Rejected: either our wait was aborted, or the lock we held was taken from us.
        if (!held) granted(false);
        else {
          local_store.suspend(open_elsewhere_error());
          on_lost();
        }
      });
  });
}

/** True when this copy became the writer; without Web Locks every copy is. */
export function claim_writer(on_lost: () => void): Promise<boolean> {
  if (take_over_requested()) return hold({ steal: true }, on_lost);
  return hold({ ifAvailable: true }, on_lost);
}

/** Waits until the other copy has gone (closed), then holds the lock; abort to stop waiting. */
export function wait_for_writer(signal: AbortSignal, on_lost: () => void): Promise<boolean> {
  return hold({ signal }, on_lost);
}

/** Takes the lock from the other copy, which stops writing. */
export function take_over(on_lost: () => void): Promise<boolean> {
  return hold({ steal: true }, on_lost);
}

/**
 * A copy that lost the lock holds stale records in memory: it takes over by loading afresh, and the
 * new page steals the lock before it reads anything.
 */
export function take_over_by_reloading(): void {
  try {
    sessionStorage.setItem(TAKE_OVER_KEY, '1');
  } catch {
    // without a session store the reloaded page simply asks again
  }
  location.reload();
}

function take_over_requested(): boolean {
  try {
    if (sessionStorage.getItem(TAKE_OVER_KEY) !== '1') return false;
    sessionStorage.removeItem(TAKE_OVER_KEY);
    return true;
  } catch {
    return false;
  }
}
