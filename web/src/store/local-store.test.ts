import { beforeEach, describe, expect, test } from 'vitest';
import { close_local_store_for_tests, local_store, local_store_settled, open_local_store } from './local-store';
import { reset_store_for_tests } from './testing';

beforeEach(reset_store_for_tests);

function later() {
  let resolve!: (text: string) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<string>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function reopened(): Promise<Array<[string, string]>> {
  await close_local_store_for_tests();
  await open_local_store();
  return local_store.entries();
}

// A deferred value stands for a text a worker is still producing.
describe('deferred values', () => {
  test.each([
    ['the worker answers', (w: ReturnType<typeof later>) => w.resolve('from worker'), 'from worker', 'from worker'],
    ['the worker fails', (w: ReturnType<typeof later>) => w.reject(new Error('gone')), 'produced', 'produced'],
  ])('when %s, the text is stored and persisted', async (_, answer, held, persisted) => {
    const work = later();
    const seen: string[] = [];
    local_store.set_deferred('zq_a', () => 'produced', work.promise, (t) => seen.push(t));
    expect(typeof local_store.peek('zq_a')).toBe('object');
    answer(work);
    await local_store_settled();
    expect(local_store.peek('zq_a')).toBe(held);
    expect(seen).toEqual([held]);
    expect(await reopened()).toEqual([['zq_a', persisted]]);
  });

  test('a read before the worker answers produces the text at once; the late answer is ignored', async () => {
    const work = later();
    local_store.set_deferred('zq_a', () => 'produced', work.promise, () => undefined);
    expect(local_store.get('zq_a')).toBe('produced');
    work.resolve('late');
    await local_store_settled();
    expect(await reopened()).toEqual([['zq_a', 'produced']]);
  });

  test('a newer write wins over an older deferred value', async () => {
    const work = later();
    local_store.set_deferred('zq_a', () => 'old', work.promise, () => undefined);
    local_store.set('zq_a', 'new');
    work.resolve('old from worker');
    await local_store_settled();
    expect(local_store.get('zq_a')).toBe('new');
    expect(await reopened()).toEqual([['zq_a', 'new']]);
  });
});
