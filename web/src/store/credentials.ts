// Admin credentials, sign-in and the remembered sign-in.
// Password hashing uses the web view's native PBKDF2 (fast enough for 600,000 iterations), which
// is asynchronous: verify_password, set_credentials, sign_in and has_default_credentials return promises.
import { BUILD } from '../build-settings';
import { base64_to_bytes, bytes_to_base64 } from './base64';
import { local_store, session_store } from './local-store';
import { save_mirror_now } from './mirror';
import { read_value, write_value } from './values';
import type { AdminCredentials, RememberToken } from './types';

export const CREDENTIALS_KEY = 'zq_admin_auth';
export const TOKEN_KEY = 'zq_admin_token';
export const SESSION_KEY = 'zq_admin_session';
export const REMEMBER_MS = 86_400_000;

const HASH_ALGORITHM = 'pbkdf2-sha256';
export const HASH_ITERATIONS = 600_000;
const SALT_BYTES = 16;
const HASH_BYTES = 32;

function default_credentials(): AdminCredentials {
  return { username: 'admin', password: BUILD.default_admin_password };
}

/** The stored record, or null when absent or unreadable. */
function stored_credentials(): AdminCredentials | null {
  const text = read_value(CREDENTIALS_KEY);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (value !== null && typeof value === 'object' && !Array.isArray(value) && typeof (value as AdminCredentials).username === 'string') {
      return value as AdminCredentials;
    }
  } catch {
    // unreadable counts as absent
  }
  return null;
}

export function get_credentials(): AdminCredentials {
  return stored_credentials() ?? default_credentials();
}

async function pbkdf2(password: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as Uint8Array<ArrayBuffer>, iterations },
    key,
    HASH_BYTES * 8,
  );
  return new Uint8Array(bits);
}

function equal_bytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a[i]! ^ b[i]!;
  return diff === 0;
}

/** `password_hash` holds "pbkdf2-sha256$<iterations>$<Base64 hash>"; `password_salt` the Base64 salt. */
function parse_hash(hash: string): { iterations: number; digest: Uint8Array } | null {
  const [algorithm, count, encoded] = hash.split('$');
  const iterations = Number(count);
  if (algorithm !== HASH_ALGORITHM || !Number.isSafeInteger(iterations) || iterations < 1 || !encoded) return null;
  const digest = base64_to_bytes(encoded);
  return digest ? { iterations, digest } : null;
}

async function hashed_record(username: string, password: string): Promise<AdminCredentials> {
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const digest = await pbkdf2(password, salt, HASH_ITERATIONS);
  return {
    username,
    password_hash: `${HASH_ALGORITHM}$${HASH_ITERATIONS}$${bytes_to_base64(digest)}`,
    password_salt: bytes_to_base64(salt),
  };
}

async function matches(record: AdminCredentials, password: string): Promise<boolean> {
  if (typeof record.password_hash === 'string') {
    const parsed = parse_hash(record.password_hash);
    const salt = typeof record.password_salt === 'string' ? base64_to_bytes(record.password_salt) : null;
    if (!parsed || !salt) return false;
    return equal_bytes(await pbkdf2(password, salt, parsed.iterations), parsed.digest);
  }
  return typeof record.password === 'string' && record.password === password;
}

export function verify_password(password: string): Promise<boolean> {
  return matches(get_credentials(), password);
}

export async function set_credentials(username: string, password: string): Promise<void> {
  write_value(CREDENTIALS_KEY, JSON.stringify(await hashed_record(username, password)));
}

/** Older plain records and hashes made with fewer iterations are rewritten on a successful sign-in. */
function needs_rehash(record: AdminCredentials): boolean {
  if (typeof record.password_hash !== 'string') return true;
  const parsed = parse_hash(record.password_hash);
  return parsed === null || parsed.iterations < HASH_ITERATIONS;
}

export async function sign_in(username: string, password: string, remember = false): Promise<boolean> {
  const stored = stored_credentials();
  const record = stored ?? default_credentials();
  // The hash runs whatever the user name, so a wrong name takes as long as a wrong password.
  const password_ok = await matches(record, password);
  if (username !== record.username || !password_ok) return false;
  session_store.set(SESSION_KEY, '1');
  if (remember) {
    const token: RememberToken = { expires: Date.now() + REMEMBER_MS };
    write_value(TOKEN_KEY, JSON.stringify(token));
  }
  if (stored && needs_rehash(stored)) {
    write_value(CREDENTIALS_KEY, JSON.stringify(await hashed_record(stored.username, password)));
  }
  return true;
}

export function is_signed_in(): boolean {
  if (session_store.get(SESSION_KEY) === '1') return true;
  const text = read_value(TOKEN_KEY);
  if (text === null) return false;
  let expires: unknown;
  try {
    expires = (JSON.parse(text) as RememberToken | null)?.expires;
  } catch {
    expires = undefined;
  }
  if (typeof expires === 'number' && Date.now() < expires) {
    session_store.set(SESSION_KEY, '1');
    return true;
  }
  local_store.remove(TOKEN_KEY);
  void save_mirror_now();
  return false;
}

export function sign_out(): void {
  session_store.remove(SESSION_KEY);
  local_store.remove(TOKEN_KEY);
  // Saved at once: a sign-out lost with the debounce would be undone by the next start's restore.
  void save_mirror_now();
}

export async function has_default_credentials(): Promise<boolean> {
  const record = get_credentials();
  return record.username === 'admin' && (await matches(record, BUILD.default_admin_password));
}
