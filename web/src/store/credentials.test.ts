import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { BUILD } from '../build-settings';
import { get_credentials, has_default_credentials, is_signed_in, set_credentials, sign_in, sign_out, verify_password } from './credentials';
import { local_store, session_store } from './local-store';
import { reset_store_for_tests } from './testing';
import { read_value, write_value } from './values';

const stored_auth = () => JSON.parse(read_value('zq_admin_auth')!) as Record<string, string | undefined>;

beforeEach(reset_store_for_tests);
afterEach(() => vi.useRealTimers());

const DEFAULT = BUILD.default_admin_password;

/** A restart: the session store is emptied, the local store stays. */
const restart = () => sessionStorage.clear();

describe('credentials', () => {
  test('factory defaults sign in, count as default, and the sign-in writes nothing', async () => {
    expect(get_credentials()).toEqual({ username: 'admin', password: DEFAULT });
    expect(await has_default_credentials()).toBe(true);
    expect(await sign_in('admin', DEFAULT)).toBe(true);
    expect(local_store.keys()).toEqual([]);
    expect(session_store.get('zq_admin_session')).toBe('1');
  });

  test.each([
    ['wrong password', 'admin', `${DEFAULT}0`],
    ['user name differs in case', 'Admin', DEFAULT],
    ['password with a space', 'admin', ` ${DEFAULT}`],
  ])('sign-in fails on %s and changes nothing', async (_, user, password) => {
    expect(await sign_in(user, password, true)).toBe(false);
    expect(session_store.get('zq_admin_session')).toBeNull();
    expect(local_store.keys()).toEqual([]);
  });

  test('set_credentials stores a salted, parameterised hash, never the password', async () => {
    await set_credentials('owner', 'correct horse');
    const stored = stored_auth();
    expect(stored.password).toBeUndefined();
    expect(stored.password_hash).toMatch(/^pbkdf2-sha256\$600000\$[A-Za-z0-9+/]{43}=$/);
    expect(stored.password_salt).toMatch(/^[A-Za-z0-9+/]{22}==$/);
    expect(JSON.stringify(stored)).not.toContain('correct horse');
    expect(await verify_password('correct horse')).toBe(true);
    expect(await verify_password('correct horsE')).toBe(false);
    expect(await has_default_credentials()).toBe(false);
    expect(await sign_in('owner', 'correct horse')).toBe(true);
    // The same password set again gets a fresh salt.
    await set_credentials('owner', 'correct horse');
    expect(stored_auth().password_salt).not.toBe(stored.password_salt);
  });

  test('admin with the default password stored in the current form still counts as default', async () => {
    await set_credentials('admin', DEFAULT);
    expect(await has_default_credentials()).toBe(true);
  });

  test.each([
    ['older plain form', { username: 'boss', password: 'old-secret' }],
    ['hash with fewer iterations', null],
  ])('a record in the %s is rewritten in the current form on sign-in', async (_, record) => {
    if (record) write_value('zq_admin_auth', JSON.stringify(record));
    else {
      await set_credentials('boss', 'old-secret');
      const weaker = stored_auth();
      // Re-derive with 1000 iterations to stand for a record written by an earlier version.
      const key = await crypto.subtle.importKey('raw', new TextEncoder().encode('old-secret'), 'PBKDF2', false, ['deriveBits']);
      const salt = Uint8Array.from(atob(weaker.password_salt!), (c) => c.charCodeAt(0));
      const bits = new Uint8Array(await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations: 1000 }, key, 256));
      weaker.password_hash = `pbkdf2-sha256$1000$${btoa(String.fromCharCode(...bits))}`;
      write_value('zq_admin_auth', JSON.stringify(weaker));
    }
    expect(await sign_in('boss', 'old-secret')).toBe(true);
    const stored = stored_auth();
    expect(stored.password).toBeUndefined();
    expect(stored.password_hash).toMatch(/^pbkdf2-sha256\$600000\$/);
    expect(await sign_in('boss', 'old-secret')).toBe(true);
  });

  test('an unreadable stored record falls back to the defaults', async () => {
    write_value('zq_admin_auth', '{"no_username":true}');
    expect(await sign_in('admin', DEFAULT)).toBe(true);
  });
});

describe('session and remember token', () => {
  test('without remember the sign-in ends with the run; with it, it lasts 24 hours exactly', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_700_000_000_000);
    await sign_in('admin', DEFAULT);
    restart();
    expect(is_signed_in()).toBe(false);

    await sign_in('admin', DEFAULT, true);
    expect(JSON.parse(read_value('zq_admin_token')!)).toEqual({ expires: 1_700_000_000_000 + 86_400_000 });
    restart();
    vi.setSystemTime(1_700_000_000_000 + 86_399_999);
    expect(is_signed_in()).toBe(true);
    expect(session_store.get('zq_admin_session')).toBe('1');

    restart();
    vi.setSystemTime(1_700_000_000_000 + 86_400_000);
    expect(is_signed_in()).toBe(false);
    expect(local_store.get('zq_admin_token')).toBeNull();
  });

  test.each([['not json'], ['{"expires":"tomorrow"}'], ['null']])('an unparsable token %j counts as expired and is removed', (text) => {
    write_value('zq_admin_token', text);
    expect(is_signed_in()).toBe(false);
    expect(local_store.get('zq_admin_token')).toBeNull();
  });

  test('sign_out ends the session even with a remember token', async () => {
    await sign_in('admin', DEFAULT, true);
    sign_out();
    expect(is_signed_in()).toBe(false);
    expect(local_store.get('zq_admin_token')).toBeNull();
  });
});
