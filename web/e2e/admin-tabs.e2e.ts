// The Reports, Backup and Messaging tabs of the admin console in real Chromium, browser mode:
// deletions and Clear All, backups taken, restored and deleted in the page's own storage, and
// messaging settings that are stored encrypted and left alone by a restore.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { LOCAL_DB_NAME, LOCAL_DB_STORE } from '../src/store/local-store';
import { COMMISSIONS_KEY, EXPENSES_KEY, TRANSACTIONS_KEY } from '../src/store/records';
import { use_app } from './support/app';
import { open_console as sign_in_to_console } from './support/console';
import { delete_all_idb, put_idb, read_idb } from './support/idb';

const app = use_app();
const exact = { exact: true };
const PASSWORD = 'tabs-admin-42';
const SECRET = 'sms-key-5e1f09c2';

const ymd = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
const days_ago = (n: number, hour = 11) => {
  const d = new Date();
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - n, hour, 0, 0);
};

function ticket(number: string, when: Date, amount: number, payment: 'cash' | 'upi') {
  return {
    ticket_number: number,
    transaction_date: when.toISOString(),
    member_count: amount / 100,
    member_price: 100,
    total_amount: amount,
    currency: 'INR',
    payment_method: payment,
    notes: null,
    id: crypto.randomUUID(),
    total_persons: amount / 100,
    created_at: when.toISOString(),
  };
}

/** Older records put straight into the page's store (plain JSON, as older installations kept them). */
async function seed(page: Page) {
  await page.goto(app().url('/contact'));
  await delete_all_idb(page);
  // The counter opens (and so creates) the local store before entries can be put into it.
  await page.goto(app().url('/'));
  await page.getByRole('button', { name: 'Increase Members count' }).waitFor();
  const put = (key: string, value: unknown) => put_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE, key, JSON.stringify(value));
  await put(TRANSACTIONS_KEY, [
    ticket('SEED-TODAY-2', days_ago(0, 10), 300, 'upi'),
    ticket('SEED-TODAY-1', days_ago(0, 9), 200, 'cash'),
    ticket('SEED-OLDER', days_ago(3), 100, 'cash'),
  ]);
  await put(COMMISSIONS_KEY, [
    { person_name: 'Ravi', phone: '9845012345', amount: 50, currency: 'INR', date: ymd(days_ago(0)), notes: null, id: crypto.randomUUID(), created_at: '' },
  ]);
  await put(EXPENSES_KEY, [
    { description: 'Tea', amount: 20, currency: 'INR', category: null, date: ymd(days_ago(0)), notes: null, id: crypto.randomUUID(), created_at: '' },
  ]);
}

async function open_console(page: Page) {
  await sign_in_to_console(page, app().url('/admin'), PASSWORD);
}

/** Status lines clear themselves after 3 s; on a busy machine a test may look later, so record every one shown. */
async function record_statuses(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { statuses?: string[] };
    if (w.statuses) return;
    w.statuses = [];
    new MutationObserver(() => {
      for (const node of document.querySelectorAll('[role="status"], [role="alert"]')) {
        const text = node.textContent ?? '';
        if (text && !w.statuses!.includes(text)) w.statuses!.push(text);
      }
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
}
const statuses = (page: Page) => page.evaluate(() => (window as unknown as { statuses?: string[] }).statuses ?? []);
const shown = (page: Page, pattern: RegExp) =>
  expect.poll(async () => (await statuses(page)).find((t) => pattern.test(t)) ?? '', { timeout: 30_000 }).toMatch(pattern);

const tab = (page: Page, name: string) => page.getByRole('tab', { name });
const panel = (page: Page, name: string) => page.getByRole('tabpanel', { name });

async function issue_one(page: Page): Promise<void> {
  await page.goto(app().url('/'));
  await page.getByRole('button', { name: 'Increase Members count' }).click();
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  await page.getByRole('dialog', { name: 'Confirm & Print' }).getByRole('button', { name: /^Confirm and print ticket/ }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  await page.waitForTimeout(600);
}

describe('admin console tabs in the browser', () => {
  it('Reports: a deleted row stays deleted; Clear All empties every period and numbering continues', async () => {
    const { page } = app();
    await seed(page);
    await open_console(page);
    await tab(page, 'Reports').click();
    const reports = panel(page, 'Reports');
    await reports.getByRole('heading', { name: 'All Transactions (2)' }).waitFor();
    await reports.getByRole('group', { name: 'Report period' }).getByRole('button', { name: 'This Week' }).click();
    await reports.getByRole('heading', { name: 'All Transactions (3)' }).waitFor();
    await expect.poll(() => reports.getByRole('group', { name: 'Net Revenue' }).textContent()).toContain('₹530.00');

    await reports.getByRole('button', { name: 'Delete transaction SEED-TODAY-1' }).click();
    await reports.getByRole('heading', { name: 'All Transactions (2)' }).waitFor();
    await page.waitForTimeout(700); // the mirror's debounce
    await page.reload();
    await tab(page, 'Reports').click();
    await panel(page, 'Reports').getByRole('group', { name: 'Report period' }).getByRole('button', { name: 'This Week' }).click();
    const rows = panel(page, 'Reports').getByRole('table', { name: /^All Transactions/ }).getByRole('row');
    await expect.poll(() => rows.allTextContents()).toEqual([
      expect.stringContaining('Ticket No.'),
      expect.stringContaining('SEED-TODAY-2'),
      expect.stringContaining('SEED-OLDER'),
      expect.stringContaining('Totals'),
    ]);

    // A ticket of today, then Clear All on "Today": the older day goes too.
    await issue_one(page);
    await open_console(page);
    await tab(page, 'Reports').click();
    const again = panel(page, 'Reports');
    const first = (await again.getByRole('table', { name: /^All Transactions/ }).getByRole('row').nth(1).textContent()) ?? '';
    const issued = /\d{8}-QORV-\d{3}/.exec(first)?.[0];
    expect(issued).toBeDefined();
    await again.getByRole('button', { name: 'Clear All' }).click();
    await again.getByRole('button', { name: 'No', exact: true }).click();
    await again.getByRole('button', { name: 'Clear All' }).click();
    await again.getByText('Delete all?').waitFor();
    await again.getByRole('button', { name: 'Yes', exact: true }).click();
    await again.getByText('No transactions').waitFor();
    await expect.poll(() => again.getByRole('button', { name: 'Clear All' }).isDisabled()).toBe(true);
    await again.getByRole('group', { name: 'Report period' }).getByRole('button', { name: 'This Year' }).click();
    await again.getByRole('heading', { name: 'All Transactions (0)' }).waitFor();
    await again.getByRole('heading', { name: '🤝 All Commission Entries (1)' }).waitFor();
    await expect.poll(async () => (await read_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE))[TRANSACTIONS_KEY]).toBeUndefined();

    await issue_one(page);
    await open_console(page);
    await tab(page, 'Reports').click();
    const next = (await panel(page, 'Reports').getByRole('table', { name: /^All Transactions/ }).getByRole('row').nth(1).textContent()) ?? '';
    const serial = Number(issued!.slice(-3));
    expect(next).toContain(issued!.replace(/\d{3}$/, String(serial + 1).padStart(3, '0')));
  });

  it('Backup: backup now, restore with its question, delete; no storage card in browser mode', async () => {
    const { page } = app();
    await open_console(page);
    await tab(page, 'Backup').click();
    const backup = panel(page, 'Backup');
    await backup.getByRole('heading', { name: /^Saved Backups \(\d+\)$/ }).waitFor();
    expect(await backup.getByRole('heading', { name: 'Storage Locations' }).count()).toBe(0);

    // The backup holds the current member price; a saved change to 175 follows it.
    await record_statuses(page);
    await backup.getByRole('button', { name: 'Backup Now' }).click();
    await shown(page, /^Backup created — \d+ backup\(s\) stored\.$/);
    const stored = Number(/— (\d+)/.exec((await statuses(page)).find((t) => t.startsWith('Backup created'))!)![1]);
    await backup.getByRole('heading', { name: `Saved Backups (${stored})` }).waitFor();
    const latest = backup.getByRole('listitem').first();
    await latest.getByText('Latest').waitFor();
    const latest_label = await latest.getAttribute('aria-label');
    // A backup is named to the second; the ones that follow (the restore, a reload) must not share its name.
    await page.waitForTimeout(1100);

    await tab(page, 'Prices').click();
    const price = panel(page, 'Prices').getByLabel('🎟️ Member — ₹', exact);
    const before = await price.inputValue();
    await price.fill('175');
    await panel(page, 'Prices').getByRole('button', { name: 'Save Settings' }).click();

    await tab(page, 'Backup').click();
    await latest.getByRole('button', { name: 'Restore' }).click();
    await latest.getByText('Overwrite current data?').waitFor();
    await latest.getByRole('button', { name: 'Cancel' }).click();
    expect(await backup.getByText('Overwrite current data?').count()).toBe(0);
    await tab(page, 'Prices').click();
    expect(await price.inputValue()).toBe('175');

    await tab(page, 'Backup').click();
    await latest.getByRole('button', { name: 'Restore' }).click();
    await latest.getByRole('button', { name: 'Yes, Restore' }).click();
    await shown(page, /^Data restored successfully\.$/);
    await tab(page, 'Prices').click();
    expect(await price.inputValue()).toBe(before);
    await page.reload();
    await tab(page, 'Prices').click();
    expect(await panel(page, 'Prices').getByLabel('🎟️ Member — ₹', exact).inputValue()).toBe(before);

    await tab(page, 'Backup').click();
    const list = panel(page, 'Backup');
    const count = await list.getByRole('listitem').count();
    await list.getByRole('button', { name: `Delete backup ${latest_label}` }).click();
    await list.getByRole('heading', { name: `Saved Backups (${count - 1})` }).waitFor();
    expect(await list.getByRole('listitem', { name: latest_label! }).count()).toBe(0);
    await page.waitForTimeout(200);
    await page.reload();
    await tab(page, 'Backup').click();
    await panel(page, 'Backup').getByRole('heading', { name: /^Saved Backups/ }).waitFor();
    expect(await panel(page, 'Backup').getByRole('listitem', { name: latest_label! }).count()).toBe(0);
  });

  it('Messaging: saved encrypted, the secret never shown back, and left alone by a restore', async () => {
    const { page } = app();
    await open_console(page);
    await tab(page, 'Messaging').click();
    const sms = panel(page, 'Messaging').getByRole('region', { name: /^SMS \(DLT\)/ });
    await sms.getByLabel('Provider').selectOption('msg91');
    await sms.getByLabel('API Key', exact).fill(SECRET);
    await sms.getByLabel('Sender ID (6-char DLT)').fill('qorvent');
    await sms.getByRole('button', { name: 'Save SMS Config' }).click();
    await sms.getByRole('button', { name: 'Saved', exact: true }).waitFor();
    await expect.poll(async () => (await read_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE)).zq_msg_sms ?? '').toMatch(/^U2FsdGVkX1/);
    expect(JSON.stringify(await read_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE))).not.toContain(SECRET);

    // A backup taken now, then another sender ID saved; restoring the backup keeps the later one.
    await tab(page, 'Backup').click();
    await record_statuses(page);
    await panel(page, 'Backup').getByRole('button', { name: 'Backup Now' }).click();
    await shown(page, /^Backup created/);
    await tab(page, 'Messaging').click();
    await sms.getByLabel('Sender ID (6-char DLT)').fill('LATERS');
    await sms.getByRole('button', { name: /Save SMS Config|Saved/ }).click();
    await tab(page, 'Backup').click();
    const latest = panel(page, 'Backup').getByRole('listitem').first();
    await latest.getByRole('button', { name: 'Restore' }).click();
    await latest.getByRole('button', { name: 'Yes, Restore' }).click();
    await shown(page, /^Data restored successfully\.$/);

    await page.waitForTimeout(700);
    await page.reload();
    await tab(page, 'Messaging').click();
    const after = panel(page, 'Messaging').getByRole('region', { name: /^SMS \(DLT\)/ });
    expect(await after.getByLabel('Provider').inputValue()).toBe('msg91');
    expect(await after.getByLabel('Sender ID (6-char DLT)').inputValue()).toBe('LATERS');
    const key = after.getByLabel('API Key', exact);
    expect(await key.inputValue()).toBe('');
    expect(await key.getAttribute('placeholder')).toBe('Saved — type to replace');
    expect(await page.content()).not.toContain(SECRET);
  });
});
