// Tickets are neither lost nor numbered twice: one tab writes at a time, and a ticket announced as
// recorded is on disk even when the page dies right after.
import { describe, expect, it, onTestFinished } from 'vitest';
import type { Page } from 'playwright-core';
import { LOCAL_DB_NAME, LOCAL_DB_STORE, local_store } from '../src/store/local-store';
import { SERIAL_PREFIX, TRANSACTIONS_KEY } from '../src/store/records';
import type { Transaction } from '../src/store/types';
import { DEVICE_ID_KEY, decrypt_value } from '../src/store/values';
import { use_app } from './support/app';
import { delete_all_idb, put_idb, read_idb } from './support/idb';
import { older_tickets } from './support/records';

const app = use_app();
// A page of the app's origin that is not the app itself, to look at its storage from outside.
const outside = () => app().url('/manifest.webmanifest');

const counter_ready = (page: Page) => page.getByRole('button', { name: 'Increase Members count' });
const elsewhere = (page: Page) => page.getByRole('heading', { name: 'QORV Entry is open in another window' });

async function stored(page: Page): Promise<{ numbers: string[]; serials: Record<string, string> }> {
  const entries = await read_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE);
  local_store.set(DEVICE_ID_KEY, entries[DEVICE_ID_KEY] ?? '');
  const list = entries[TRANSACTIONS_KEY] ? (JSON.parse(decrypt_value(entries[TRANSACTIONS_KEY]) ?? '[]') as Transaction[]) : [];
  const serials: Record<string, string> = {};
  for (const [key, raw] of Object.entries(entries)) if (key.startsWith(SERIAL_PREFIX)) serials[key] = decrypt_value(raw) ?? '';
  return { numbers: list.map((t) => t.ticket_number), serials };
}

/** Issues one ticket and answers its number once the banner shows it. */
async function issue_one(page: Page): Promise<string> {
  const banner = page.locator('.ticket-success-banner .ticket-number');
  const before = (await banner.count()) > 0 ? await banner.textContent() : null;
  await counter_ready(page).click();
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  await page.getByRole('dialog', { name: 'Confirm & Print' }).getByRole('button', { name: /^Confirm and print ticket/ }).click();
  await expect.poll(async () => ((await banner.count()) > 0 ? await banner.textContent() : before), { timeout: 20_000 }).not.toBe(before);
  return (await banner.textContent())!;
}

describe('one copy writes at a time', () => {
  it('two tabs opened together: one works, the other says so; taking over alternately numbers every ticket once', async () => {
    const { browser, page: blank } = app();
    await blank.goto(outside());
    await delete_all_idb(blank);
    const [a, b] = [await browser.context.newPage(), await browser.context.newPage()];
    onTestFinished(() => Promise.all([a.close(), b.close()]).then(() => undefined));
    await Promise.all([a.goto(app().url('/')), b.goto(app().url('/'))]);
    const shown = async (page: Page) => ((await counter_ready(page).count()) > 0 ? 'counter' : (await elsewhere(page).count()) > 0 ? 'elsewhere' : 'nothing');
    await expect.poll(async () => [await shown(a), await shown(b)].sort(), { timeout: 30_000 }).toEqual(['counter', 'elsewhere']);
    const [writer, other] = (await shown(a)) === 'counter' ? [a, b] : [b, a];
    await elsewhere(other).waitFor();
    // Only the writer made a device identifier, so its values stay readable.
    const device_id = (await read_idb(blank, LOCAL_DB_NAME, LOCAL_DB_STORE))[DEVICE_ID_KEY];
    expect(device_id).toBeTruthy();

    const issued: string[] = [];
    let [current, waiting] = [writer, other];
    for (let i = 0; i < 4; i++) {
      issued.push(await issue_one(current));
      await waiting.getByRole('button', { name: 'Use here' }).click();
      await counter_ready(waiting).waitFor({ timeout: 20_000 });
      await elsewhere(current).waitFor();
      [current, waiting] = [waiting, current];
    }
    expect(issued.map((n) => n.slice(-3))).toEqual(['001', '002', '003', '004']);
    const { numbers, serials } = await stored(blank);
    expect(numbers).toEqual([...issued].reverse());
    expect(Object.values(serials)).toEqual(['4']);
    expect((await read_idb(blank, LOCAL_DB_NAME, LOCAL_DB_STORE))[DEVICE_ID_KEY]).toBe(device_id);

    // Closing the working tab lets the waiting one carry on by itself.
    await current.close();
    await counter_ready(waiting).waitFor({ timeout: 20_000 });
  });
});

/** A fresh page whose store holds older tickets: a list the records worker encrypts. */
async function counter_over_older_tickets(count = 10_000): Promise<Page> {
  const { browser, page: blank } = app();
  await blank.goto(outside());
  await delete_all_idb(blank);
  const page = await browser.context.newPage();
  onTestFinished(() => page.close().catch(() => undefined));
  await page.goto(app().url('/'));
  await counter_ready(page).waitFor();
  const older = older_tickets(count);
  await put_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE, TRANSACTIONS_KEY, JSON.stringify(older));
  await page.reload();
  await counter_ready(page).waitFor();
  return page;
}

describe('a recorded ticket survives the page dying', () => {
  it('with a list the worker encrypts, the banner shows only once the number and the list are on disk together', async () => {
    const page = await counter_over_older_tickets();
    const number = await issue_one(page);
    const cdp = await app().browser.context.newCDPSession(page);
    const crashed = new Promise((resolve) => page.once('crash', resolve));
    void cdp.send('Page.crash').catch(() => undefined);
    await crashed;

    const { numbers, serials } = await stored(app().page);
    expect(numbers[0]).toBe(number);
    expect(numbers).toHaveLength(10_001);
    expect(Object.values(serials)).toEqual(['1']);
  });

  it('closing the tab while a burst of tickets is on its way to disk asks first, and nothing is lost', async () => {
    const page = await counter_over_older_tickets(30_000);
    for (let n = 0; n < 4; n++) {
      await counter_ready(page).click();
      await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
      await page.getByRole('dialog', { name: 'Confirm & Print' }).getByRole('button', { name: /^Confirm and print ticket/ }).click();
      await page.getByRole('dialog', { name: 'Confirm & Print' }).waitFor({ state: 'detached' });
    }
    const asked = new Promise<string>((resolve) =>
      page.once('dialog', (dialog) => {
        resolve(dialog.type());
        void dialog.dismiss();
      }),
    );
    await page.close({ runBeforeUnload: true });
    expect(await asked).toBe('beforeunload');
    // Staying on the page: once the last ticket is announced it is on disk, and the tab closes without asking.
    await expect.poll(() => page.locator('.ticket-success-banner .ticket-number').textContent(), { timeout: 60_000 }).toMatch(/-QORV-004$/);
    const closed = page.waitForEvent('close');
    await page.close({ runBeforeUnload: true });
    await closed;

    const { numbers, serials } = await stored(app().page);
    expect([numbers.length, Object.values(serials)]).toEqual([30_004, ['4']]);
  });
});
