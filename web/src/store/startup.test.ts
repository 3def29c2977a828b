import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { close_local_store_for_tests, local_store } from './local-store';
import { hold_until_written, start_store } from './startup';
import { persist_snapshot, write_persist_db } from './snapshot';
import { reset_store_for_tests } from './testing';
import { DEVICE_ID_KEY, scramble_device_id, unscramble_device_id } from './values';

beforeEach(reset_store_for_tests);
afterEach(reset_store_for_tests);

test('start-up opens the store, restores the mirror before taking an identifier, and runs once', async () => {
  local_store.set('zq_local', 'on disk');
  await close_local_store_for_tests();
  await write_persist_db(persist_snapshot([[DEVICE_ID_KEY, scramble_device_id('from-the-mirror')], ['zq_local', 'older']]));

  const first = start_store();
  expect(start_store()).toBe(first);
  await first;
  expect(local_store.get('zq_local')).toBe('on disk');
  expect(unscramble_device_id(local_store.get(DEVICE_ID_KEY)!)).toBe('from-the-mirror');
});

test('a browser tab going away asks first while a change waits for the lists, and not once it is written', async () => {
  await start_store();
  const asks = () => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };
  await vi.waitFor(() => expect(asks()).toBe(false));
  let written = () => undefined as void;
  const change = new Promise<void>((resolve) => (written = resolve));
  hold_until_written(change);
  expect(asks()).toBe(true);
  written();
  await change;
  await Promise.resolve();
  expect(asks()).toBe(false);
});
