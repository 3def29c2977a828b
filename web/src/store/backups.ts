// Encrypted backups: files through the host in desktop mode, local keys in browser mode, plus a
// local backup in the store whenever the page is hidden or unloads.
import { invoke, is_desktop } from '../host/host';
import { get_credentials } from './credentials';
import { LOCAL_BACKUP_PREFIX } from './database-entries';
import { local_store } from './local-store';
import { save_mirror_now } from './mirror';
import {
  COMMISSIONS_KEY,
  DAY_CLOSES_KEY,
  EXPENSES_KEY,
  get_commissions,
  get_day_closes,
  get_expenses,
  get_settings,
  get_transactions,
  SETTINGS_KEY,
  TRANSACTIONS_KEY,
} from './records';
import { CREDENTIALS_KEY } from './credentials';
import type { DayClose } from './types';
import { decrypt_value, encrypt_value, encrypt_value_off_thread, value_passphrase, write_value } from './values';
import { seal_snapshot_off_thread, write_snapshot_off_thread } from './records-worker';
import type { SnapshotPart } from './list-keeper';
import { backups_made, backups_to_remove, note_backup_made } from './backup-retention';

export { LOCAL_BACKUP_PREFIX } from './database-entries';
export const BACKUP_INTERVAL_MS = 300_000;
/** The names create_backup gives its files. */
const APP_BACKUP_NAME = /^backup_\d+\.bak$/;

export interface BackupEntry {
  /** File name in desktop mode, local-store key in browser mode. */
  key: string;
  /** ISO-8601 UTC time taken from the name. */
  timestamp: string;
  /** That time for display, as in 14-Dec-2025, 01:05:09 pm. */
  label: string;
}

/** The lists a backup holds: its member's name, the stored list and its reader. */
const BACKUP_LISTS: Array<[name: string, key: string, read: () => unknown[]]> = [
  ['transactions', TRANSACTIONS_KEY, get_transactions],
  ['commissions', COMMISSIONS_KEY, get_commissions],
  ['expenses', EXPENSES_KEY, get_expenses],
  ['day_closes', DAY_CLOSES_KEY, get_day_closes],
];

/** A backup's members in order, each as its JSON text or as the stored list it holds. */
function snapshot_parts(): SnapshotPart[] {
  const parts: SnapshotPart[] = [];
  const text = (name: string, value: unknown) => {
    const json = JSON.stringify(value);
    // As JSON.stringify of the whole object, a member without a JSON form is left out.
    if (json !== undefined) parts.push([name, json]);
  };
  text('timestamp', new Date().toISOString());
  text('settings', get_settings());
  for (const [name, key] of BACKUP_LISTS) parts.push([name, { list: key }]);
  text('credentials', get_credentials());
  return parts;
}

function list_json(key: string): string {
  const read = BACKUP_LISTS.find(([, list]) => list === key)?.[2];
  return JSON.stringify(read ? read() : []);
}

function snapshot_text(): string {
  const members = snapshot_parts().map(([name, part]) => `${JSON.stringify(name)}:${typeof part === 'string' ? part : list_json(part.list)}`);
  return `{${members.join(',')}}`;
}

/**
 * Puts a snapshot of the records under `key` in the store's database, built, sealed and written by
 * the records worker from its own copies of the lists: on the page a year's records took over a
 * second. False, having written nothing, when the worker cannot. The caller notes the entry.
 */
async function write_snapshot_in_worker(key: string): Promise<boolean> {
  if (local_store.is_suspended()) return false;
  try {
    return await write_snapshot_off_thread(key, snapshot_parts(), value_passphrase(), list_json);
  } catch {
    return false;
  }
}

/** A snapshot of the records sealed by the records worker from its own lists; null when it cannot. */
async function seal_snapshot_in_worker(): Promise<string | null> {
  try {
    return await seal_snapshot_off_thread(snapshot_parts(), value_passphrase(), list_json);
  } catch {
    return null;
  }
}

const local_backup_time = (key: string) => leading_number(key.slice(LOCAL_BACKUP_PREFIX.length));
const backup_file_time = (name: string) => leading_number(name.replace('backup_', '').replace('.bak', ''));

/** Notes the local backup just made and prunes the others down to the retention. */
function prune_local_backups(just_made: string): void {
  note_backup_made(just_made);
  const keys = local_store.keys().filter((k) => k.startsWith(LOCAL_BACKUP_PREFIX));
  for (const key of backups_to_remove(keys, just_made, backups_made(), local_backup_time)) local_store.remove(key);
}

export async function create_backup(): Promise<void> {
  const ms = Date.now();
  if (is_desktop()) {
    // Sealed by the worker where it can: on the page, a year's records held the counter for a few
    // hundred milliseconds every five minutes.
    const blob = (await seal_snapshot_in_worker()) ?? (await encrypt_value_off_thread(snapshot_text()));
    const filename = `backup_${ms}.bak`;
    await invoke('save_backup_file', { filename, data: blob });
    note_backup_made(filename);
    // Only names this app gives are pruned: a shared folder may hold other people's .bak files.
    const names = (await invoke('list_backup_files')).filter((name) => APP_BACKUP_NAME.test(name));
    for (const name of backups_to_remove(names, filename, backups_made(), backup_file_time)) await invoke('delete_backup_file', { filename: name });
    return;
  }
  const key = LOCAL_BACKUP_PREFIX + ms;
  if (await write_snapshot_in_worker(key)) local_store.note_written_elsewhere(key);
  else local_store.set(key, await encrypt_value_off_thread(snapshot_text()));
  prune_local_backups(key);
}

/**
 * `create_local_backup` for a page that stays up (hidden): made by the records worker where it can.
 * Resolves once the backup is in the store, with the count of store versions its entries took.
 */
async function create_local_backup_in_worker(): Promise<number> {
  const key = LOCAL_BACKUP_PREFIX + Date.now();
  const written = await write_snapshot_in_worker(key);
  const before = local_store.version();
  if (written) {
    local_store.note_written_elsewhere(key);
    prune_local_backups(key);
  } else {
    create_local_backup();
  }
  return local_store.version() - before;
}

export function create_local_backup(): void {
  try {
    const key = LOCAL_BACKUP_PREFIX + Date.now();
    local_store.set(key, encrypt_value(snapshot_text()));
    prune_local_backups(key);
  } catch {
    // a full store must not disturb closing or hiding the window
  }
}

// Made on first use: the page's first formatter loads the locale's data (some 30 ms), which
// start-up need not wait for.
let label_format: Intl.DateTimeFormat | null = null;
const label_formatter = () =>
  (label_format ??= new Intl.DateTimeFormat('en-IN', {
    day: '2-digit',
    month: 'short',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
    hour12: true,
  }));

export function backup_label(ms: number): string {
  const parts: Record<string, string> = {};
  for (const part of label_formatter().formatToParts(new Date(ms))) parts[part.type] = part.value;
  const hour = (parts.hour ?? '').padStart(2, '0');
  return `${parts.day}-${parts.month}-${parts.year}, ${hour}:${parts.minute}:${parts.second} ${(parts.dayPeriod ?? '').toLowerCase()}`;
}

function entry(key: string, ms: number): BackupEntry {
  const time = Number.isFinite(ms) && Math.abs(ms) <= 8.64e15 ? ms : 0;
  return { key, timestamp: new Date(time).toISOString(), label: backup_label(time) };
}

function leading_number(text: string): number {
  const digits = /^\d+/.exec(text);
  return digits ? Number(digits[0]) : 0;
}

export async function list_backups(): Promise<BackupEntry[]> {
  if (is_desktop()) {
    const names = await invoke('list_backup_files');
    return names.map((name) => entry(name, backup_file_time(name)));
  }
  return local_store
    .keys()
    .filter((k) => k.startsWith(LOCAL_BACKUP_PREFIX))
    .sort()
    .reverse()
    .map((key) => entry(key, local_backup_time(key)));
}

const RESTORED_FIELDS: Array<[field: string, key: string]> = [
  ['settings', SETTINGS_KEY],
  ['transactions', TRANSACTIONS_KEY],
  ['commissions', COMMISSIONS_KEY],
  ['expenses', EXPENSES_KEY],
  ['credentials', CREDENTIALS_KEY],
];

export async function restore_backup(key: string): Promise<boolean> {
  try {
    const blob = is_desktop() ? await invoke('load_backup_file', { filename: key }) : await local_store.read(key);
    if (!blob) return false;
    const text = decrypt_value(blob);
    if (text === null) return false;
    const snapshot: unknown = JSON.parse(text);
    if (snapshot === null || typeof snapshot !== 'object' || Array.isArray(snapshot)) return false;
    for (const [field, store_key] of RESTORED_FIELDS) {
      const value = (snapshot as Record<string, unknown>)[field];
      if (value !== undefined && value !== null) write_value(store_key, JSON.stringify(value));
    }
    restore_day_closes((snapshot as Record<string, unknown>).day_closes);
    return true;
  } catch {
    return false;
  }
}

/**
 * Closes are never taken back: an older backup adds the closes it holds that the store lacks and
 * keeps every later one, so no close number is ever handed out twice.
 */
function restore_day_closes(value: unknown): void {
  if (!Array.isArray(value)) return;
  const current = get_day_closes();
  const known = new Set(current.map((c) => c?.id));
  const added = value.filter((c: unknown): c is DayClose => c !== null && typeof c === 'object' && !known.has((c as DayClose).id));
  if (added.length === 0) return;
  const merged = [...current, ...added].sort((a, b) => (Number(b?.number) || 0) - (Number(a?.number) || 0));
  write_value(DAY_CLOSES_KEY, JSON.stringify(merged));
}

export async function delete_backup(key: string): Promise<void> {
  if (is_desktop()) {
    await invoke('delete_backup_file', { filename: key });
    return;
  }
  local_store.remove(key);
  // Saved at once so the deleted backup does not come back from the mirror.
  await save_mirror_now();
}

// ---- schedule ------------------------------------------------------------------------------

function run_backup_in_background(): void {
  create_backup().catch((error: unknown) => console.error('Scheduled backup failed:', error));
}

/** Starts the automatic backups; returns a function that stops them. */
export function start_backup_schedule(): () => void {
  if (typeof window === 'undefined') return () => undefined;
  // A close both hides the page and unloads it; one local backup is enough when nothing changed between.
  let version_at_hide = -1;
  /** The hidden window's local backup while the worker makes it. */
  let hidden_backup: Promise<void> | null = null;
  const on_visibility = () => {
    if (document.visibilityState !== 'hidden') return;
    const made: Promise<void> = create_local_backup_in_worker()
      .then(
        (versions) => {
          // The backup's own entries are no change since the hide.
          version_at_hide += versions;
        },
        () => undefined,
      )
      .finally(() => {
        if (hidden_backup === made) hidden_backup = null;
      });
    hidden_backup = made;
    version_at_hide = local_store.version();
    run_backup_in_background();
  };
  const on_pagehide = () => {
    // A page going away cannot wait for the worker: the backup is made here unless it is already in.
    if (document.visibilityState === 'hidden' && hidden_backup === null && local_store.version() === version_at_hide) return;
    create_local_backup();
  };
  document.addEventListener('visibilitychange', on_visibility);
  window.addEventListener('pagehide', on_pagehide);
  const interval = setInterval(run_backup_in_background, BACKUP_INTERVAL_MS);
  return () => {
    document.removeEventListener('visibilitychange', on_visibility);
    window.removeEventListener('pagehide', on_pagehide);
    clearInterval(interval);
  };
}
