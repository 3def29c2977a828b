// The counter in real Chromium against the served interface: issuing in each mode, what is stored,
// what the page shows afterwards and the ticket document handed to the print frame.
import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { LOCAL_DB_NAME, LOCAL_DB_STORE, local_store } from '../src/store/local-store';
import { SETTINGS_KEY, TRANSACTIONS_KEY } from '../src/store/records';
import type { TicketSettings, Transaction } from '../src/store/types';
import { DEVICE_ID_KEY, decrypt_value } from '../src/store/values';
import { use_app } from './support/app';
import { printed, watch_printing } from './support/printing';

const app = use_app();

type Entries = Record<string, string>;

/** Every entry of the page's local store as written through to its IndexedDB. */
function stored_entries(page: Page): Promise<Entries> {
  return page.evaluate(
    ([name, store]) =>
      new Promise<Record<string, string>>((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onerror = () => reject(open.error ?? new Error('IndexedDB request failed'));
        open.onsuccess = () => {
          const tx = open.result.transaction(store, 'readonly');
          const keys = tx.objectStore(store).getAllKeys();
          const values = tx.objectStore(store).getAll();
          tx.oncomplete = () => {
            const out: Record<string, string> = {};
            keys.result.forEach((k, i) => (out[k as string] = String(values.result[i])));
            open.result.close();
            resolve(out);
          };
        };
      }),
    [LOCAL_DB_NAME, LOCAL_DB_STORE] as const,
  );
}

/** Writes one raw entry into the page's local-store database (read by the store on the next page open). */
function put_entry(page: Page, key: string, value: string): Promise<void> {
  return page.evaluate(
    ([name, store, k, v]) =>
      new Promise<void>((resolve, reject) => {
        const open = indexedDB.open(name);
        open.onerror = () => reject(open.error ?? new Error('IndexedDB request failed'));
        open.onsuccess = () => {
          const tx = open.result.transaction(store, 'readwrite');
          tx.objectStore(store).put(v, k);
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error ?? new Error('IndexedDB request failed'));
        };
      }),
    [LOCAL_DB_NAME, LOCAL_DB_STORE, key, value] as const,
  );
}

/** Opens a stored value with the page's own device passphrase, as the store would. */
function open_value(entries: Entries, key: string): unknown {
  const raw = entries[key];
  if (raw === undefined) return undefined;
  local_store.set(DEVICE_ID_KEY, entries[DEVICE_ID_KEY] ?? '');
  const text = decrypt_value(raw);
  expect(text, `${key} opens with the device passphrase`).not.toBeNull();
  return JSON.parse(text!);
}

async function stored_transactions(page: Page, count: number): Promise<Transaction[]> {
  // Writes reach IndexedDB a moment after the click.
  await expect
    .poll(async () => ((open_value(await stored_entries(page), TRANSACTIONS_KEY) as Transaction[] | undefined) ?? []).length, {
      timeout: 5000,
    })
    .toBe(count);
  return open_value(await stored_entries(page), TRANSACTIONS_KEY) as Transaction[];
}

/** Opens the counter with these settings stored, as an admin would have saved them. */
async function open_counter(settings: Partial<TicketSettings>): Promise<Page> {
  const { page } = app();
  await page.goto(app().url('/'));
  await page.getByRole('button', { name: 'Reload settings from saved configuration' }).waitFor();
  // The store takes a plain JSON value as an older record and encrypts it on first read.
  await put_entry(page, SETTINGS_KEY, JSON.stringify(settings));
  await page.reload();
  await page.getByRole('button', { name: 'Reload settings from saved configuration' }).waitFor();
  await watch_printing(page);
  return page;
}


async function issue(page: Page) {
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  const print = page.getByRole('dialog', { name: 'Confirm & Print' }).getByRole('button', { name: /^Confirm and print ticket/ });
  await expect.poll(() => print.evaluate((b) => b === document.activeElement)).toBe(true);
  await page.keyboard.press('Enter');
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

async function expect_reset_state(page: Page, labels: string[]) {
  for (const label of labels) {
    await expect.poll(() => page.getByRole('button', { name: new RegExp(`^${label} count: `) }).textContent()).toBe('0');
  }
  expect(await page.getByRole('button', { name: 'Reset all counts' }).count()).toBe(0);
  expect(await page.getByText('Select number of members to generate a ticket').isVisible()).toBe(true);
  expect(await page.getByRole('button', { name: 'Add at least one person to generate a ticket' }).isDisabled()).toBe(true);
}

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}`;
};

describe('issuing tickets in the browser', () => {
  beforeEach(async () => {
    const { page } = app();
    // Each test starts from an empty store: clear both databases on this origin.
    await page.goto(app().url('/contact'));
    await page.evaluate(async () => {
      for (const db of await indexedDB.databases()) {
        await new Promise((r) => {
          const req = indexedDB.deleteDatabase(db.name!);
          req.onsuccess = req.onerror = req.onblocked = r;
        });
      }
    });
  });

  it('adult_child with UPI: stores the transaction field by field, shows the banner and prints the ticket', async () => {
    const page = await open_counter({ member_mode: 'adult_child', adult_price: 100, child_price: 50, currency: 'INR', currency_symbol: '₹' });
    const before = Date.now();
    const inc = (label: string) => page.getByRole('button', { name: `Increase ${label} count` });
    await inc('Adults').click();
    await inc('Adults').click();
    await inc('Children').click();
    await page.getByRole('button', { name: 'Pay by UPI' }).click();
    const breakdown = page.locator('.breakdown-panel');
    expect(await breakdown.innerText()).toMatch(/2 × Adults\s+₹200\.00[\s\S]*1 × Child\s+₹50\.00[\s\S]*Total — 3 persons\s+₹250\.00/);

    await issue(page);

    const [t] = await stored_transactions(page, 1);
    expect(t).toStrictEqual({
      ticket_number: `${today()}-QORV-001`,
      transaction_date: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
      member_count: 3,
      member_price: 0,
      total_amount: 250,
      currency: 'INR',
      payment_method: 'upi',
      notes: null,
      adult_count: 2,
      adult_price: 100,
      child_count: 1,
      child_price: 50,
      id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/),
      total_persons: 3,
      created_at: expect.any(String),
    });
    expect(Date.parse(t!.transaction_date)).toBeGreaterThanOrEqual(before - 1000);

    expect(await page.getByRole('status').innerText()).toBe(`Ticket ${t!.ticket_number} printed & recorded.`);
    await expect_reset_state(page, ['Adults', 'Children']);
    expect(await page.getByRole('button', { name: 'Pay by UPI' }).getAttribute('aria-pressed')).toBe('true');

    await expect.poll(async () => (await printed(page)).length).toBe(1);
    const [ticket] = await printed(page);
    expect(ticket).toContain(t!.ticket_number);
    expect(ticket).toMatch(/class="pay-badge pay-upi"[^>]*>UPI</);
    expect(ticket).toContain('2 Adults × ₹100.00 = ₹200.00');
    expect(ticket).toContain('1 Child × ₹50.00 = ₹50.00');
    expect(ticket).toContain('Two Hundred Fifty Rupees Only');
  });

  it('members with cash: no category fields, and a second ticket takes the next number', async () => {
    const page = await open_counter({ member_mode: 'members', member_price: 19.99, currency: 'USD', currency_symbol: '$' });
    await page.getByRole('button', { name: /^Members count: 0/ }).click();
    await page.getByRole('textbox', { name: 'Members count' }).fill('7');
    await page.keyboard.press('Enter');
    expect(await page.locator('.breakdown-total').innerText()).toMatch(/Total — 7 persons\s+\$139\.93/);
    await issue(page);

    await page.getByRole('button', { name: 'Increase Members count' }).click();
    await issue(page);

    const [second, first] = await stored_transactions(page, 2);
    expect(first).toMatchObject({ member_count: 7, member_price: 19.99, total_amount: 7 * 19.99, currency: 'USD', payment_method: 'cash' });
    for (const field of ['adult_count', 'adult_price', 'child_count', 'child_price', 'male_count', 'male_price', 'female_count', 'female_price'])
      expect(first).not.toHaveProperty(field);
    expect(second!.ticket_number).toBe(`${today()}-QORV-002`);
    expect(await page.getByRole('status').innerText()).toContain(second!.ticket_number);
    await expect_reset_state(page, ['Members']);

    // The print frame follows the banner, after the next paint and the previous ticket's print.
    await expect.poll(async () => (await printed(page)).length).toBe(2);
    const tickets = await printed(page);
    expect(tickets[0]).toContain('7 Members × $19.99 = $139.93');
    expect(tickets[0]).toMatch(/class="pay-badge pay-cash"[^>]*>Cash</);
    // Only the newest ticket's frame stays in the page.
    expect(await page.locator('iframe[data-qorv-print-frame]').count()).toBeLessThanOrEqual(1);
  });

  it('male_female_child with only females: zero counts are still stored with their prices', async () => {
    const page = await open_counter({ member_mode: 'male_female_child', male_price: 120, female_price: 90, child_price: 40 });
    await page.getByRole('button', { name: 'Increase Female count' }).click();
    await page.getByRole('button', { name: 'Increase Female count' }).click();
    expect(await page.locator('.breakdown-lines').innerText()).toMatch(/^2 × Females\s+₹180\.00$/);
    await issue(page);

    const [t] = await stored_transactions(page, 1);
    expect(t).toMatchObject({
      member_count: 2,
      member_price: 0,
      total_amount: 180,
      male_count: 0,
      male_price: 120,
      female_count: 2,
      female_price: 90,
      child_count: 0,
      child_price: 40,
      payment_method: 'cash',
    });
    expect(t).not.toHaveProperty('adult_count');
    await expect_reset_state(page, ['Male', 'Female', 'Children']);
    // The print follows the ticket's write to disk.
    await expect.poll(async () => (await printed(page)).length).toBe(1);
    const [ticket] = await printed(page);
    expect(ticket).toContain('2 Females × ₹90.00 = ₹180.00');
    expect(ticket).not.toContain('Male ×');
  });

  it('cancels with Escape and a click outside the box without storing anything', async () => {
    const page = await open_counter({ member_mode: 'members' });
    await page.getByRole('button', { name: 'Increase Members count' }).click();
    await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
    await page.keyboard.press('Escape');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
    await page.mouse.click(5, 400);
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await page.getByRole('button', { name: /^Members count: / }).textContent()).toBe('1');
    expect(open_value(await stored_entries(page), TRANSACTIONS_KEY)).toBeUndefined();
    expect(await printed(page)).toEqual([]);
  });
});
