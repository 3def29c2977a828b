// Values under the value cipher, the storage-change notification and the device identifier.
import { BUILD } from '../build-settings';
import { invoke, is_desktop } from '../host/host';
import { base64_to_bytes, bytes_to_base64 } from './base64';
import { CIPHER_TEXT_PREFIX, decrypt_text, encrypt_text } from './cipher';
import { new_uuid } from './ids';
import { local_store, type DeferredValue, type WrittenElsewhere } from './local-store';
import { seal_in_worker, WORKER_MIN_CHARS } from './sealer';
import { VALUE_TAG } from './value-cipher';
import { save_mirror_now, schedule_mirror_save } from './mirror';

export const DEVICE_ID_KEY = 'zq__device_mid';
export const ORPHAN_PREFIX = 'zq__orphan_';
export const STORAGE_CHANGE_EVENT = 'zq-storage-change';
const TAG = VALUE_TAG;

export interface StorageChangeDetail {
  key?: string;
}

// ---- passphrases -------------------------------------------------------------------------

const encoder = new TextEncoder();
const lenient_decoder = new TextDecoder('utf-8');

function xor_with_key(bytes: Uint8Array): Uint8Array {
  const key = encoder.encode(BUILD.device_id_scramble_key);
  const out = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; i++) out[i] = bytes[i]! ^ key[i % key.length]!;
  return out;
}

export function scramble_device_id(text: string): string {
  return bytes_to_base64(xor_with_key(encoder.encode(text)));
}

export function unscramble_device_id(text: string): string {
  const bytes = base64_to_bytes(text);
  return bytes ? lenient_decoder.decode(xor_with_key(bytes)) : '';
}

export function device_passphrase(device_id: string): string {
  return BUILD.device_passphrase_prefix + device_id.replaceAll('-', '').slice(0, 24);
}

function stored_device_id(): string {
  const raw = local_store.get(DEVICE_ID_KEY);
  return raw ? unscramble_device_id(raw) : '';
}

export function value_passphrase(): string {
  const id = stored_device_id();
  return id ? device_passphrase(id) : BUILD.default_value_passphrase;
}

// ---- value cipher ------------------------------------------------------------------------

function open_with(stored: string, passphrase: string): string | null {
  const text = decrypt_text(stored, passphrase);
  return text !== null && text.startsWith(TAG) ? text.slice(TAG.length) : null;
}

export function encrypt_value(text: string): string {
  return encrypt_text(TAG + text, value_passphrase());
}

/** The passphrases a value is tried under, in order: the current one, then the default. */
export function value_passphrases(current = value_passphrase()): string[] {
  return current === BUILD.default_value_passphrase ? [current] : [current, BUILD.default_value_passphrase];
}

function decrypt_under(stored: string, current: string): string | null {
  const value = open_with(stored, current);
  if (value !== null || current === BUILD.default_value_passphrase) return value;
  return open_with(stored, BUILD.default_value_passphrase);
}

export function decrypt_value(stored: string): string | null {
  return decrypt_under(stored, value_passphrase());
}

// Stored text → value, so unchanged values are not decrypted again. A hit needs the same stored
// text and the same passphrase, which is exactly what a fresh decryption depends on.
interface CachedValue {
  raw: string | DeferredValue;
  passphrase: string;
  value: string;
}
const value_cache = new Map<string, CachedValue>();

export function forget_cached_values(): void {
  value_cache.clear();
}

function is_json(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

/** Moves an unopenable cipher text aside instead of destroying it, so it can still be recovered. */
function set_aside(key: string, raw: string): void {
  let target = ORPHAN_PREFIX + key;
  if (local_store.has(target)) target += `_${Date.now()}`;
  try {
    local_store.set(target, raw);
    local_store.remove(key);
    schedule_mirror_save();
  } catch (error) {
    console.warn('[store] could not set aside an unreadable value', key, error);
  }
}

export function read_value(key: string): string | null {
  const held = local_store.peek(key);
  if (!held) return null;
  const passphrase = value_passphrase();
  const hit = value_cache.get(key);
  if (hit && hit.raw === held && hit.passphrase === passphrase) return hit.value;
  const raw = typeof held === 'string' ? held : local_store.get(key)!;

  const value = decrypt_under(raw, passphrase);
  if (value !== null) {
    value_cache.set(key, { raw, passphrase, value });
    return value;
  }
  value_cache.delete(key);
  if (is_json(raw)) {
    // An older unencrypted value: encrypt it in place.
    try {
      local_store.set(key, encrypt_value(raw));
    } catch (error) {
      console.warn('[store] could not encrypt an older value', key, error);
    }
    return raw;
  }
  if (raw.startsWith(CIPHER_TEXT_PREFIX)) set_aside(key, raw);
  else local_store.remove(key);
  return null;
}

/** `encrypt_value` done by the worker where there is one (large values); the passphrase is taken now. */
export function encrypt_value_off_thread(text: string): Promise<string> {
  const passphrase = value_passphrase();
  const plain = TAG + text;
  const sealing = text.length >= WORKER_MIN_CHARS ? seal_in_worker(plain, passphrase) : null;
  return sealing ? sealing.catch(() => encrypt_text(plain, passphrase)) : Promise.resolve(encrypt_text(plain, passphrase));
}

export function write_value(key: string, text: string): void {
  const passphrase = value_passphrase();
  const plain = TAG + text;
  const sealing = text.length >= WORKER_MIN_CHARS ? seal_in_worker(plain, passphrase) : null;
  if (sealing) {
    // Large values are encrypted by the worker; until it answers, a read of the raw key encrypts on the spot.
    const entry = local_store.set_deferred(key, () => encrypt_text(plain, passphrase), sealing, (raw) => {
      const cached = value_cache.get(key);
      if (cached?.raw === entry) cached.raw = raw;
    });
    value_cache.set(key, { raw: entry, passphrase, value: text });
  } else {
    const raw = encrypt_text(plain, passphrase);
    local_store.set(key, raw);
    value_cache.set(key, { raw, passphrase, value: text });
  }
  schedule_mirror_save();
  notify_storage_change(key);
}

/**
 * Sets a value whose stored text `sealing` delivers under `passphrase`, or keeps to write it itself
 * (the records worker); should the stored text be needed here, it is produced from `text()`. The
 * caller notifies.
 */
export function write_sealed_value(
  key: string,
  text: () => string,
  sealing: Promise<string | WrittenElsewhere>,
  passphrase: string,
  on_stored: (raw: string) => void,
): DeferredValue {
  value_cache.delete(key);
  const entry = local_store.set_deferred(key, () => encrypt_text(TAG + text(), passphrase), sealing, on_stored);
  schedule_mirror_save();
  return entry;
}

/**
 * Takes a value left in the database as read by someone else (the records worker), who holds it; if
 * the page needs its stored text, it is produced from `text()` under `passphrase` and handed to
 * `on_produced`. Null when the entry is no longer unread.
 */
export function hold_value_elsewhere(key: string, text: () => string, passphrase: string, on_produced: (raw: string) => void): DeferredValue | null {
  return local_store.hold_elsewhere(key, () => {
    const raw = encrypt_text(TAG + text(), passphrase);
    on_produced(raw);
    return raw;
  });
}

// ---- notification ------------------------------------------------------------------------

const subscribers = new Set<() => void>();

export function notify_storage_change(key?: string): void {
  if (typeof window !== 'undefined' && typeof CustomEvent !== 'undefined') {
    window.dispatchEvent(new CustomEvent<StorageChangeDetail>(STORAGE_CHANGE_EVENT, { detail: key === undefined ? {} : { key } }));
  }
  for (const callback of [...subscribers]) callback();
}

/** Registers the callback for every notification; call the returned function to unregister. */
export function subscribe_storage_change(callback: () => void): () => void {
  const entry = () => callback();
  subscribers.add(entry);
  return () => {
    subscribers.delete(entry);
  };
}

// ---- device identifier -------------------------------------------------------------------

/**
 * Before another identifier is stored, every value that only the old device passphrase opens is
 * re-encrypted under the new one, so a changed machine identifier does not make the records unreadable.
 */
function rekey_values(new_id: string): void {
  const old_id = stored_device_id();
  if (!old_id) return; // values under the default passphrase stay readable through the fallback
  const old_pass = device_passphrase(old_id);
  const new_pass = device_passphrase(new_id);
  if (old_pass === new_pass) return;
  for (const [key, raw] of local_store.entries()) {
    if (key === DEVICE_ID_KEY || !key.startsWith('zq') || !raw.startsWith(CIPHER_TEXT_PREFIX)) continue;
    const text = decrypt_text(raw, old_pass);
    if (text === null || !text.startsWith(TAG)) continue;
    local_store.set(key, encrypt_text(text, new_pass));
  }
  value_cache.clear();
}

/** Never fails: a store that refuses the write keeps the previous identifier and passphrase. */
async function store_device_id(id: string): Promise<void> {
  try {
    // Re-keying rewrites every value, the local backups left in the database included.
    if (stored_device_id() !== id) await local_store.read_unread();
    rekey_values(id);
    local_store.set(DEVICE_ID_KEY, scramble_device_id(id));
  } catch (error) {
    console.warn('Could not store the device identifier:', error);
  }
}

export async function acquire_device_id(): Promise<string> {
  if (is_desktop()) {
    try {
      const id = await invoke('get_machine_id');
      if (typeof id === 'string' && id !== '') {
        await store_device_id(id);
        schedule_mirror_save();
        return id;
      }
    } catch (error) {
      console.warn('Could not get the machine identifier from the host:', error);
    }
  }
  // No native mobile shell exists for this build, so its device service is never asked.
  const existing = stored_device_id();
  if (existing) return existing;
  const id = new_uuid();
  await store_device_id(id);
  await save_mirror_now();
  return id;
}
