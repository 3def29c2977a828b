// The shared records and their operations. Every change goes through write_value.
import { local_store, local_store_committed, revert_to_committed, type DeferredValue } from './local-store';
import { copy_json } from './json-copy';
import { new_uuid } from './ids';
import { next_task } from '../next-task';
import { apply_list_change, type ListChange } from './list-change';
import { save_mirror_now } from './mirror';
import { note_list_held, open_list_off_thread, open_stored_list_off_thread, seal_list_change } from './records-worker';
import { hold_value_elsewhere, notify_storage_change, read_value, value_passphrase, value_passphrases, write_sealed_value, write_value } from './values';
import type { Commission, DayClose, Expense, NewCommission, NewDayClose, NewExpense, NewTransaction, TicketSettings, Transaction } from './types';

export const SETTINGS_KEY = 'zq_ticket_settings';
export const TRANSACTIONS_KEY = 'zq_ticket_transactions';
export const COMMISSIONS_KEY = 'zq_commissions';
export const EXPENSES_KEY = 'zq_expenses';
export const SERIAL_PREFIX = 'zq_serial_';
export const DAY_CLOSES_KEY = 'zq_day_closes';

const started_at = new Date().toISOString();

const DEFAULT_SETTINGS: Readonly<TicketSettings> = Object.freeze({
  id: 'local',
  member_price: 100,
  adult_price: 100,
  child_price: 50,
  male_price: 100,
  female_price: 100,
  member_mode: 'members',
  currency: 'INR',
  currency_symbol: '₹',
  header_top: 'Welcome to',
  header_title: 'QORV Entry',
  header_bottom: 'Seamless Entry Management',
  ticket_title: 'Entry Ticket',
  ticket_subtitle: '',
  logo_url: null,
  primary_color: '#8B5E3C',
  secondary_color: '#E07B39',
  accent_color: '#2A9D8F',
  background_color: '#ffffff',
  text_color: '#3D2C2E',
  font_family: 'Nunito, Arial, sans-serif',
  footer_text: 'Thank you for visiting!',
  show_date_time: true,
  show_ticket_number: true,
  tickets_per_row: 2,
  created_at: started_at,
  updated_at: started_at,
});

// Parsed JSON per key, reused while the value text is unchanged. List records are frozen, so a
// list read hands out a shallow copy of the list (free to change) that shares the records themselves.
const parsed_cache = new Map<string, { text: string; value: unknown }>();

export function forget_parsed_records(): void {
  parsed_cache.clear();
  held_lists.clear();
}

/**
 * Each list as the page holds it, valid while the store holds the same entry under the same
 * passphrase. The records worker keeps its own copy and writes the stored text from the changes.
 */
interface HeldList {
  held: string | DeferredValue;
  passphrase: string;
  value: readonly unknown[];
}
const held_lists = new Map<string, HeldList>();

const NOT_JSON = Symbol('not json');

/** The parsed value of a key (shared; never hand it out), null when absent, NOT_JSON when unparsable. */
function read_parsed(key: string): unknown {
  const text = read_value(key);
  if (text === null) return null;
  const hit = parsed_cache.get(key);
  if (hit && hit.text === text) return hit.value;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    parsed_cache.delete(key);
    return NOT_JSON;
  }
  if (Array.isArray(value)) for (const record of value) freeze_deep(record);
  parsed_cache.set(key, { text, value });
  return value;
}

function freeze_deep<T>(value: T): T {
  if (value === null || typeof value !== 'object' || Object.isFrozen(value)) return value;
  for (const item of Object.values(value)) freeze_deep(item);
  return Object.freeze(value);
}

function write_parsed(key: string, value: unknown): void {
  if (Array.isArray(value)) for (const record of value) freeze_deep(record);
  const text = JSON.stringify(value);
  // Cached before the write so the reads its notification triggers find it.
  parsed_cache.set(key, { text, value });
  write_value(key, text);
}

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// ---- settings ------------------------------------------------------------------------------

export function get_settings(): TicketSettings {
  const stored = read_parsed(SETTINGS_KEY);
  return { ...DEFAULT_SETTINGS, ...(is_object(stored) ? copy_json(stored) : {}) };
}

export function update_settings(changes: Partial<TicketSettings> = {}): TicketSettings {
  const next = { ...get_settings(), ...changes, updated_at: new Date().toISOString() };
  write_parsed(SETTINGS_KEY, copy_json(next));
  return next;
}

// ---- lists ---------------------------------------------------------------------------------

function shared_list<T>(key: string): T[] {
  const held = local_store.peek(key);
  if (held === null) return [];
  const hit = held_lists.get(key);
  if (hit && hit.held === held && hit.passphrase === value_passphrase()) return hit.value as T[];
  const value = read_parsed(key);
  const list = Array.isArray(value) ? (value as T[]) : [];
  const now = local_store.peek(key);
  if (now !== null) held_lists.set(key, { held: now, passphrase: value_passphrase(), value: list });
  return list;
}

/**
 * Applies the change to the page's list and lets the records worker produce the stored text from
 * its own copy; false when there is no worker (the caller writes the list itself).
 */
function change_off_thread(key: string, change: ListChange): boolean {
  const list = shared_list<unknown>(key);
  const passphrase = value_passphrase();
  const held = local_store.peek(key);
  const sealing = seal_list_change(key, held, () => local_store.get(key), change, passphrase, value_passphrases(passphrase));
  if (!sealing) return false;
  const next = apply_list_change(list, change);
  // Held before the notification, so the readers it wakes find the new list.
  hold_list(key, next, passphrase, (on_produced) => write_sealed_value(key, () => JSON.stringify(next), sealing, passphrase, on_produced));
  notify_storage_change(key);
  return true;
}

/**
 * The page holds `value` as the list under the entry `make_entry` sets, whose stored text the records
 * worker has. Should the text be produced on the page after all, the list cache and the worker's
 * step follow it. Null when no entry was set.
 */
function hold_list(key: string, value: readonly unknown[], passphrase: string, make_entry: (on_produced: (raw: string) => void) => DeferredValue | null): DeferredValue | null {
  const entry = make_entry((raw) => {
    const cached = held_lists.get(key);
    if (cached?.held === entry) cached.held = raw;
    note_list_held(key, raw, entry ?? undefined);
  });
  if (!entry) return null;
  note_list_held(key, entry);
  held_lists.set(key, { held: entry, passphrase, value });
  return entry;
}

function get_list<T>(key: string): T[] {
  return shared_list<T>(key).slice();
}

function add_to_list<T extends object>(key: string, record: T): T {
  const stored = freeze_deep(copy_json(record));
  if (change_off_thread(key, { op: 'add', record: stored })) return record;
  const list = shared_list<T>(key);
  const hit = parsed_cache.get(key);
  if (list.length > 0 && hit?.value === list) {
    // Prepending to the cached text gives the same list as serialising it again, without walking it.
    const text = `[${JSON.stringify(stored)},${hit.text.slice(hit.text.indexOf('[') + 1)}`;
    const value = [stored, ...list];
    parsed_cache.set(key, { text, value });
    write_value(key, text);
  } else {
    write_parsed(key, [stored, ...list]);
  }
  return record;
}

function delete_from_list(key: string, id: string): void {
  if (change_off_thread(key, { op: 'delete', id })) return;
  write_parsed(key, shared_list<{ id?: unknown }>(key).filter((r) => r?.id !== id));
}

/** Puts `record` in place of the list's record with the same id. */
export function replace_in_list<T extends { id: string }>(key: string, record: T): T {
  const stored = freeze_deep(copy_json(record));
  const change: ListChange = { op: 'replace', record: stored };
  if (!change_off_thread(key, change)) write_parsed(key, apply_list_change(shared_list<T>(key), change));
  return record;
}

// ---- start-up ------------------------------------------------------------------------------

export const LIST_KEYS: readonly string[] = [TRANSACTIONS_KEY, COMMISSIONS_KEY, EXPENSES_KEY, DAY_CLOSES_KEY];

/** Gives the page's thread back to input and painting between slices of work. */
function yield_to_page(): Promise<void> {
  const scheduler = (globalThis as { scheduler?: { yield?: () => Promise<void> } }).scheduler;
  return scheduler?.yield ? scheduler.yield() : next_task();
}

/**
 * Takes over the list's slices one by one, giving the page's thread back between them; null when
 * one does not parse (the list is then read as before, which sets an unreadable one aside).
 */
async function take_slices(slices: readonly string[]): Promise<unknown[] | null> {
  const value: unknown[] = [];
  for (const slice of slices) {
    let records: unknown[];
    try {
      records = JSON.parse(slice) as unknown[];
    } catch {
      return null;
    }
    for (const record of records) value.push(freeze_deep(record));
    await yield_to_page();
  }
  return value;
}

/**
 * Has the records worker decrypt and parse every stored list and takes them over slice by slice, so
 * neither start-up nor the first ticket opens a whole list on the page's thread. A list the local
 * store left in its database is read there by the worker, so its text never comes to the page. A
 * list the worker cannot open is left to the first read, which sets it aside as before.
 */
export async function open_lists_off_thread(): Promise<void> {
  const passphrase = value_passphrase();
  // Asked all at once: the worker reads and opens the next list while the page takes over one.
  const unread = LIST_KEYS.filter((key) => local_store.is_unread(key));
  const openings = unread.map((key) => open_stored_list_off_thread(key, value_passphrases(passphrase)));
  for (const [i, key] of unread.entries()) {
    const slices = await openings[i];
    const value = slices && (await take_slices(slices));
    // Its stored text stays in the database, where the worker read it.
    const entry =
      value && value_passphrase() === passphrase
        ? hold_list(key, value, passphrase, (on_produced) => hold_value_elsewhere(key, () => JSON.stringify(value), passphrase, on_produced))
        : null;
    // Not opened there (no worker, no passphrase opens it) or changed meanwhile: the page reads it.
    if (!entry) await local_store.read_unread([key]);
  }
  for (const key of LIST_KEYS) {
    const passphrase = value_passphrase();
    const held = local_store.peek(key);
    if (typeof held !== 'string') continue;
    const slices = await open_list_off_thread(key, held, value_passphrases(passphrase));
    const value = slices && (await take_slices(slices));
    if (!value) continue;
    if (local_store.peek(key) === held && value_passphrase() === passphrase) held_lists.set(key, { held, passphrase, value });
  }
}

/**
 * The stored lists themselves, shared with the parse cache instead of copied: for views that only
 * read them (a year of transactions takes longer to copy than a frame lasts). Never change them.
 */
export function peek_transactions(): readonly Readonly<Transaction>[] {
  return shared_list<Transaction>(TRANSACTIONS_KEY);
}

export function peek_commissions(): readonly Readonly<Commission>[] {
  return shared_list<Commission>(COMMISSIONS_KEY);
}

export function peek_expenses(): readonly Readonly<Expense>[] {
  return shared_list<Expense>(EXPENSES_KEY);
}

export function get_transactions(): Transaction[] {
  return get_list<Transaction>(TRANSACTIONS_KEY);
}

export function add_transaction(fields: NewTransaction): Transaction {
  const record: Transaction = { ...fields, id: new_uuid(), total_persons: fields.member_count, created_at: new Date().toISOString() };
  return add_to_list(TRANSACTIONS_KEY, record);
}

export function delete_transaction(id: string): void {
  delete_from_list(TRANSACTIONS_KEY, id);
}

/**
 * Adds a reprint time to the transaction of that identifier and returns the new record, or null
 * when no transaction has it. The record is replaced, not changed: stored records are shared and frozen.
 */
export function record_reprint(id: string, at: string): Transaction | null {
  const old = shared_list<Transaction>(TRANSACTIONS_KEY).find((t) => t?.id === id);
  if (!old) return null;
  const earlier = Array.isArray(old.reprinted_at) ? old.reprinted_at : [];
  return replace_in_list(TRANSACTIONS_KEY, { ...old, reprinted_at: [...earlier, at] });
}

/** Undoes, in memory, a reprint whose write storage refused, so every reader sees what disk holds. */
export function take_back_reprint(): void {
  revert_to_committed([TRANSACTIONS_KEY]);
  notify_storage_change(TRANSACTIONS_KEY);
}

export function get_commissions(): Commission[] {
  return get_list<Commission>(COMMISSIONS_KEY);
}

export function add_commission(fields: NewCommission): Commission {
  return add_to_list(COMMISSIONS_KEY, { ...fields, id: new_uuid(), created_at: new Date().toISOString() });
}

export function delete_commission(id: string): void {
  delete_from_list(COMMISSIONS_KEY, id);
}

export function get_expenses(): Expense[] {
  return get_list<Expense>(EXPENSES_KEY);
}

export function add_expense(fields: NewExpense): Expense {
  return add_to_list(EXPENSES_KEY, { ...fields, id: new_uuid(), created_at: new Date().toISOString() });
}

export function delete_expense(id: string): void {
  delete_from_list(EXPENSES_KEY, id);
}

// ---- day closes ----------------------------------------------------------------------------
// Append-only: a close records what was counted at its moment, so there is no update or delete.

export function get_day_closes(): DayClose[] {
  return get_list<DayClose>(DAY_CLOSES_KEY);
}

/** Stores a close numbered one above the highest number so far, at the head of the list. */
export function add_day_close(figures: NewDayClose): DayClose {
  const highest = shared_list<Partial<DayClose>>(DAY_CLOSES_KEY).reduce((n, c) => Math.max(n, Number.isInteger(c?.number) ? c.number! : 0), 0);
  return add_to_list(DAY_CLOSES_KEY, { id: new_uuid(), number: highest + 1, ...figures });
}

// ---- whole-list resets ---------------------------------------------------------------------
// Removals are saved to the mirror at once: a debounced save lost at close would let the next
// start's restore bring the removed keys back.

export function clear_transactions(): void {
  local_store.remove(TRANSACTIONS_KEY);
  void save_mirror_now();
  notify_storage_change(TRANSACTIONS_KEY);
}

export function reset_transactions_and_numbering(): void {
  local_store.remove(TRANSACTIONS_KEY);
  for (const key of local_store.keys()) if (key.startsWith(SERIAL_PREFIX)) local_store.remove(key);
  void save_mirror_now();
  notify_storage_change();
}

// ---- ticket numbers ------------------------------------------------------------------------

function local_date_compact(now: Date): string {
  const y = String(now.getFullYear()).padStart(4, '0');
  const m = String(now.getMonth() + 1).padStart(2, '0');
  const d = String(now.getDate()).padStart(2, '0');
  return `${y}${m}${d}`;
}

export function next_ticket_number(): string {
  const date = local_date_compact(new Date());
  const key = SERIAL_PREFIX + date;
  const last = Number.parseInt(read_value(key) ?? '0', 10);
  const next = (Number.isFinite(last) && last > 0 ? last : 0) + 1;
  write_value(key, String(next));
  return `${date}-QORV-${String(next).padStart(3, '0')}`;
}

/** Resolves once every record written so far is on disk; rejects when storage refused it. */
export function records_committed(): Promise<void> {
  return local_store_committed();
}

/**
 * Undoes, in memory, a ticket whose write storage refused: the transaction list and that day's
 * serial go back to what storage holds, so the mirror and every reader see the same as a restart.
 */
export function take_back_ticket(ticket_number: string): void {
  revert_to_committed([TRANSACTIONS_KEY, SERIAL_PREFIX + ticket_number.slice(0, 8)]);
  notify_storage_change();
}
