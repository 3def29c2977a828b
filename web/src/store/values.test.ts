import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { BUILD } from '../build-settings';
import { decrypt_text, encrypt_text } from './cipher';
import { local_store } from './local-store';
import { install_fake_host, reset_store_for_tests } from './testing';
import {
  acquire_device_id,
  DEVICE_ID_KEY,
  read_value,
  scramble_device_id,
  STORAGE_CHANGE_EVENT,
  subscribe_storage_change,
  unscramble_device_id,
  value_passphrase,
  write_value,
} from './values';

beforeEach(reset_store_for_tests);
afterEach(() => {
  delete window.qorvHost;
  vi.restoreAllMocks();
});

const opens_under = (key: string, passphrase: string) => decrypt_text(local_store.get(key) ?? '', passphrase);

describe('values', () => {
  test('write then read returns the text; the same text twice is stored differently', () => {
    for (const text of ['{"a":1}', '', 'plain ₹ text', '42']) {
      write_value('zq_k', text);
      const first = local_store.get('zq_k');
      write_value('zq_k', text);
      expect(local_store.get('zq_k')).not.toBe(first);
      expect(read_value('zq_k')).toBe(text);
    }
  });

  test('a raw empty text or an absent key reads as none', () => {
    local_store.set('zq_empty', '');
    expect(read_value('zq_empty')).toBeNull();
    expect(read_value('zq_absent')).toBeNull();
  });

  test.each([['{"member_price":5}'], ['[1,2]'], ['17'], ['"quoted"'], ['true'], ['null']])(
    'older plain JSON %s reads unchanged, is encrypted in place, and raises no notification',
    (raw) => {
      const seen = vi.fn();
      subscribe_storage_change(seen);
      local_store.set('zq_old', raw);
      expect(read_value('zq_old')).toBe(raw);
      expect(local_store.get('zq_old')).toMatch(/^U2FsdGVkX1/);
      expect(read_value('zq_old')).toBe(raw);
      expect(seen).not.toHaveBeenCalled();
    },
  );

  test('text that is neither cipher text nor JSON is removed', () => {
    local_store.set('zq_bad', 'abc');
    expect(read_value('zq_bad')).toBeNull();
    expect(local_store.get('zq_bad')).toBeNull();
  });

  test('cipher text no passphrase opens is kept aside, never destroyed', () => {
    const foreign = encrypt_text('ZQ1:["from another device"]', 'some other passphrase');
    local_store.set('zq_ticket_transactions', foreign);
    expect(read_value('zq_ticket_transactions')).toBeNull();
    expect(local_store.get('zq_ticket_transactions')).toBeNull();
    expect(local_store.get('zq__orphan_zq_ticket_transactions')).toBe(foreign);
    // A second orphan of the same key does not overwrite the first.
    local_store.set('zq_ticket_transactions', `${foreign.slice(0, -4)}AAA=`);
    read_value('zq_ticket_transactions');
    expect(local_store.keys().filter((k) => k.startsWith('zq__orphan_zq_ticket_transactions'))).toHaveLength(2);
  });

  test('passphrase: default without an identifier; device passphrase after; old values still read', () => {
    write_value('zq_a', 'under default');
    expect(opens_under('zq_a', BUILD.default_value_passphrase)).toBe('ZQ1:under default');

    local_store.set(DEVICE_ID_KEY, scramble_device_id('0123abcd-4567-89ef-0123-456789abcdef'));
    const device = `${BUILD.device_passphrase_prefix}0123abcd456789ef01234567`;
    expect(value_passphrase()).toBe(device);
    expect(read_value('zq_a')).toBe('under default');
    expect(opens_under('zq_a', BUILD.default_value_passphrase)).toBe('ZQ1:under default'); // reading never re-encrypts
    write_value('zq_b', 'under device');
    expect(opens_under('zq_b', device)).toBe('ZQ1:under device');
  });

  test.each([
    ['short identifier is used whole', 'ab-cd', `ab${''}cd`],
    ['exactly 24 characters', 'x'.repeat(24), 'x'.repeat(24)],
    ['longer is cut to 24', `${'y'.repeat(20)}-${'z'.repeat(10)}`, `${'y'.repeat(20)}zzzz`],
  ])('device passphrase: %s', (_, id, tail) => {
    local_store.set(DEVICE_ID_KEY, scramble_device_id(id));
    expect(value_passphrase()).toBe(BUILD.device_passphrase_prefix + tail);
  });

  test.each([['not base64 at all!'], ['']])('an identifier value %j behaves as absent', (raw) => {
    local_store.set(DEVICE_ID_KEY, raw);
    expect(unscramble_device_id(raw)).toBe('');
    expect(value_passphrase()).toBe(BUILD.default_value_passphrase);
  });

  test('scrambling round-trips and is not the identifier in clear', () => {
    const id = 'e3b0c442-98fc-1c14-9afb-f4c8996fb924';
    expect(atob(scramble_device_id(id))).not.toContain('e3b0');
    expect(unscramble_device_id(scramble_device_id(id))).toBe(id);
  });

  test('a changed stored value is decrypted afresh (no stale read)', () => {
    write_value('zq_c', 'one');
    expect(read_value('zq_c')).toBe('one');
    local_store.set('zq_c', encrypt_text('ZQ1:two', value_passphrase()));
    expect(read_value('zq_c')).toBe('two');
    // The same stored text under another identifier no longer opens.
    local_store.set(DEVICE_ID_KEY, scramble_device_id('some-device'));
    write_value('zq_d', 'device value');
    local_store.set(DEVICE_ID_KEY, scramble_device_id('other-device'));
    expect(read_value('zq_d')).toBeNull();
  });

  test('notifications: synchronous, with the key on the window event, and unsubscribing stops them', () => {
    const calls: string[] = [];
    const keys: Array<string | undefined> = [];
    window.addEventListener(STORAGE_CHANGE_EVENT, (e) => keys.push((e as CustomEvent<{ key?: string }>).detail.key));
    const unsubscribe = subscribe_storage_change(() => calls.push(read_value('zq_n') ?? 'none'));
    write_value('zq_n', 'first');
    expect(calls).toEqual(['first']);
    unsubscribe();
    write_value('zq_n', 'second');
    expect(calls).toEqual(['first']);
    expect(keys).toEqual(['zq_n', 'zq_n']);
  });
});

describe('acquire_device_id', () => {
  test('browser mode: invents a UUID once, saves the mirror at once, and keeps it', async () => {
    const id = await acquire_device_id();
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(unscramble_device_id(local_store.get(DEVICE_ID_KEY)!)).toBe(id);
    expect(await acquire_device_id()).toBe(id);
  });

  test('desktop mode: the host identifier wins; a failing host falls back to the stored one', async () => {
    const host = install_fake_host('host-machine-id');
    expect(await acquire_device_id()).toBe('host-machine-id');
    host.machine_id = new Error('no id');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(await acquire_device_id()).toBe('host-machine-id');
    expect(warn).toHaveBeenCalled();
  });

  test('a changed machine identifier re-encrypts the data instead of losing it', async () => {
    const host = install_fake_host('first-machine');
    await acquire_device_id();
    write_value('zq_ticket_transactions', '[{"id":"t1"}]');
    local_store.set('zq_backup_1700000000000', local_store.get('zq_ticket_transactions')!);
    local_store.set('zq_plain_default', encrypt_text('ZQ1:default', BUILD.default_value_passphrase));

    host.machine_id = 'second-machine';
    await acquire_device_id();
    expect(read_value('zq_ticket_transactions')).toBe('[{"id":"t1"}]');
    expect(opens_under('zq_backup_1700000000000', `${BUILD.device_passphrase_prefix}secondmachine`)).toBe('ZQ1:[{"id":"t1"}]');
    expect(read_value('zq_plain_default')).toBe('default');
    expect(local_store.keys().some((k) => k.startsWith('zq__orphan_'))).toBe(false);
  });
});
