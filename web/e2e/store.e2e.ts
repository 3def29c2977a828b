// The store in real Chromium: records survive a reload, reach the browser-mode mirror, and come
// back from it when the local store's database is emptied.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { LOCAL_DB_NAME, LOCAL_DB_STORE, local_store } from '../src/store/local-store';
import { TRANSACTIONS_KEY } from '../src/store/records';
import { PERSIST_DB_NAME, PERSIST_KEY, PERSIST_STORE } from '../src/store/snapshot';
import type { Transaction } from '../src/store/types';
import { DEVICE_ID_KEY, decrypt_value } from '../src/store/values';
import { BUILD } from '../src/build-settings';
import { decrypt_text } from '../src/store/cipher';
import { use_app } from './support/app';
import { delete_all_idb, delete_idb, put_idb, read_idb } from './support/idb';
import { older_tickets } from './support/records';

const app = use_app();

const local_entries = (page: Page) => read_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE);

async function mirror_snapshot(page: Page): Promise<Record<string, string>> {
  const text = (await read_idb(page, PERSIST_DB_NAME, PERSIST_STORE))[PERSIST_KEY];
  return text ? (JSON.parse(text) as Record<string, string>) : {};
}

/** The transactions as the page's store would read them, with its own device passphrase. */
function transactions_in(entries: Record<string, string>): Transaction[] {
  if (!entries[TRANSACTIONS_KEY]) return [];
  local_store.set(DEVICE_ID_KEY, entries[DEVICE_ID_KEY] ?? '');
  return JSON.parse(decrypt_value(entries[TRANSACTIONS_KEY]) ?? '[]') as Transaction[];
}

async function open_counter(page: Page) {
  await page.goto(app().url('/'));
  await page.getByRole('button', { name: 'Increase Members count' }).waitFor();
}

async function issue_one(page: Page) {
  await page.getByRole('button', { name: 'Increase Members count' }).click();
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  const print = page.getByRole('dialog', { name: 'Confirm & Print' }).getByRole('button', { name: /^Confirm and print ticket/ });
  await print.click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

const numbers = async (page: Page) => transactions_in(await local_entries(page)).map((t) => t.ticket_number);

describe('store persistence in the browser', () => {
  it('keeps records over a reload and restores them from the mirror after the local store is emptied', async () => {
    const { page } = app();
    await page.goto(app().url('/contact'));
    await delete_all_idb(page);

    await open_counter(page);
    await issue_one(page);
    await expect.poll(() => numbers(page), { timeout: 10_000 }).toHaveLength(1);
    const [first] = await numbers(page);
    expect(first).toMatch(/^\d{8}-QORV-001$/);

    // The mirror worker copies the local store into "gatewise-persist" as readable JSON.
    await expect
      .poll(async () => (await mirror_snapshot(page))[TRANSACTIONS_KEY] === (await local_entries(page))[TRANSACTIONS_KEY], { timeout: 10_000 })
      .toBe(true);
    const mirrored = await mirror_snapshot(page);
    expect(mirrored[DEVICE_ID_KEY]).toBe((await local_entries(page))[DEVICE_ID_KEY]);

    await page.reload();
    await page.getByRole('button', { name: 'Increase Members count' }).waitFor();
    expect(await numbers(page)).toEqual([first]);

    await delete_idb(page, LOCAL_DB_NAME);
    await open_counter(page);
    await expect.poll(() => numbers(page), { timeout: 10_000 }).toEqual([first]);
    const restored = await local_entries(page);
    expect(restored[DEVICE_ID_KEY]).toBe(mirrored[DEVICE_ID_KEY]);

    // The day's serial came back too, so numbering continues.
    await issue_one(page);
    await expect.poll(() => numbers(page), { timeout: 10_000 }).toHaveLength(2);
    expect((await numbers(page))[0]).toBe(first!.replace(/001$/, '002'));
  });

  it('a large list is encrypted by the worker and reads back whole after a reload', async () => {
    const { page } = app();
    await page.goto(app().url('/contact'));
    await delete_all_idb(page);
    await open_counter(page);
    // 400 older records (well over the size the page encrypts itself), stored as plain JSON.
    const older = older_tickets(400);
    await put_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE, TRANSACTIONS_KEY, JSON.stringify(older));
    await page.reload();
    await page.getByRole('button', { name: 'Increase Members count' }).waitFor();
    await issue_one(page);
    await expect.poll(async () => (await local_entries(page))[TRANSACTIONS_KEY]?.startsWith('U2FsdGVkX1'), { timeout: 10_000 }).toBe(true);
    await expect.poll(() => numbers(page), { timeout: 10_000 }).toHaveLength(401);

    await page.reload();
    await page.getByRole('button', { name: 'Increase Members count' }).waitFor();
    const list = transactions_in(await local_entries(page));
    expect(list).toHaveLength(401);
    expect(list[0]!.ticket_number).toMatch(/^\d{8}-QORV-001$/);
    expect(list.slice(1)).toEqual(older);
  });

  it('desktop mode: the worker-built, encrypted snapshot reaches save_db whole', async () => {
    const { browser } = app();
    // One tab writes at a time: the first one leaves the counter.
    await app().page.goto(app().url('/contact'));
    const page = await browser.context.newPage();
    // A stand-in host bridge that keeps what save_db receives; the page is in desktop mode.
    await page.addInitScript(() => {
      const w = window as unknown as { saved: string[]; qorvHost: unknown };
      w.saved = [];
      w.qorvHost = {
        invoke: async (name: string, args: { data?: string }) => {
          if (name === 'save_db') w.saved.push(args.data ?? '');
          if (name === 'paths_configured') return true;
          if (name === 'get_machine_id') return 'e2e-machine-0001';
          if (name === 'list_backup_files') return [];
          return null;
        },
      };
    });
    await page.goto(app().url('/contact'));
    await delete_all_idb(page);
    await open_counter(page);
    // About 1.5 MB of older records, so the snapshot travels from the worker in several pieces.
    const older = Array.from({ length: 4000 }, (_, i) => ({ ticket_number: `20240101-QORV-${i}`, member_count: 1, total_amount: 100, id: `id-${i}`, notes: 'n'.repeat(300) }));
    await put_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE, TRANSACTIONS_KEY, JSON.stringify(older));
    await page.reload();
    await page.getByRole('button', { name: 'Increase Members count' }).waitFor();
    await issue_one(page);

    const last_saved = () => page.evaluate(() => (window as unknown as { saved: string[] }).saved.at(-1) ?? '');
    const saved_list = async () => {
      const text = decrypt_text(await last_saved(), BUILD.db_passphrase);
      return text ? transactions_in(JSON.parse(text) as Record<string, string>) : [];
    };
    await expect.poll(async () => (await saved_list()).length, { timeout: 15_000 }).toBe(4001);
    expect((await last_saved()).length).toBeGreaterThan(2 * 1024 * 1024);
    expect((await saved_list()).slice(1)).toEqual(older);
    await page.close();
  });
});
