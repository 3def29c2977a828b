// Closing the day in real Chromium against the served interface: two closes in one day (the second
// covers only the later ticket), the closes in the admin Reports tab, a close saved as PDF and read
// back with pdftotext, and a covered ticket whose deletion asks first and leaves the close as recorded.
import { readFile } from 'node:fs/promises';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { pdf_pages } from '../src/reports/pdf/read-pdf';
import { use_app } from './support/app';
import { open_console as sign_in_to_console } from './support/console';

const app = use_app();

const compact_today = () => {
  const d = new Date();
  return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}`;
};
const dashed_today = () => `${compact_today().slice(0, 4)}-${compact_today().slice(4, 6)}-${compact_today().slice(6)}`;
const ticket_no = (n: number) => `${compact_today()}-QORV-${String(n).padStart(3, '0')}`;

async function issue(page: Page, payment: 'Cash' | 'UPI', members: number) {
  for (let i = 0; i < members; i++) await page.getByRole('button', { name: 'Increase Members count' }).click();
  await page.getByRole('button', { name: `Pay by ${payment}` }).click();
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  await page.getByRole('button', { name: /^Confirm and print ticket/ }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

async function close_day(page: Page, number: number) {
  await page.locator('.today-summary').getByRole('button', { name: 'Close Day' }).click();
  const dialog = page.getByRole('dialog', { name: `Close Day #${number}?` });
  await dialog.waitFor();
  const shown = await dialog.locator('dl').innerText();
  await dialog.getByRole('button', { name: 'Close Day' }).click();
  await dialog.waitFor({ state: 'detached' });
  return shown;
}

async function open_reports(page: Page) {
  await sign_in_to_console(page, app().url('/admin'), 'close-admin-42');
  await page.getByRole('tab', { name: 'Reports' }).click();
  return page.getByRole('tabpanel', { name: 'Reports' });
}

/** Each close row as its number, ticket cell, revenue and net. */
const close_rows = (page: Page) =>
  page
    .getByRole('table', { name: /Day Closes/ })
    .locator('tbody tr')
    .evaluateAll((rows) => rows.map((r) => [0, 2, 3, 6].map((i) => r.children[i]?.textContent ?? '')));

describe('closing the day in the browser', () => {
  let page: Page;

  beforeAll(async () => {
    page = app().page;
    await page.goto(app().url('/'));
    await page.getByRole('heading', { name: "Today's Summary" }).waitFor();
  });

  it('records two closes in a day, the second covering only the later ticket', async () => {
    await issue(page, 'Cash', 2);
    await issue(page, 'UPI', 3);
    const first = await close_day(page, 1);
    expect(first).toMatch(new RegExp(`Tickets\\s+2 \\(${ticket_no(1)} – ${ticket_no(2)}\\)`));
    expect(first).toMatch(/Net Revenue\s+₹500\.00/);
    await expect.poll(() => page.getByRole('status').filter({ hasText: 'Day Close' }).textContent()).toBe('Day Close #1 recorded and sent to the printer.');

    await issue(page, 'Cash', 1);
    const second = await close_day(page, 2);
    expect(second).toMatch(new RegExp(`Tickets\\s+1 \\(${ticket_no(3)}\\)`));
    expect(second).toMatch(/Revenue\s+₹100\.00/);
    // The day's summary still counts every ticket of the day.
    expect(await page.locator('.today-summary dt', { hasText: 'Tickets' }).locator('+ dd').textContent()).toBe('3');
    await page.waitForTimeout(700); // the mirror's debounce
  });

  it('lists both closes in the Reports tab and saves one as a PDF', async () => {
    const reports = await open_reports(page);
    await reports.getByRole('heading', { name: '🔒 Day Closes (2)' }).waitFor();
    expect(await close_rows(page)).toEqual([
      ['#2', `1${ticket_no(3)}`, '₹100.00', '₹100.00'],
      ['#1', `2${ticket_no(1)} – ${ticket_no(2)}`, '₹500.00', '₹500.00'],
    ]);

    const [file] = await Promise.all([page.waitForEvent('download'), reports.getByRole('button', { name: 'Save Day Close #1 as PDF' }).click()]);
    expect(file.suggestedFilename()).toBe(`day-close-1-${dashed_today()}.pdf`);
    const text = pdf_pages(new Uint8Array(await readFile(await file.path()))).join('\n');
    expect(text).toContain('Day Close #1');
    expect(text).toMatch(new RegExp(`Tickets\\s+${ticket_no(1)} - ${ticket_no(2)}`));
    expect(text).toMatch(/Total Members\s+5/);
    expect(text).toMatch(/Cash \(1 ticket\)\s+Rs\.200\.00/);
    expect(text).toMatch(/UPI\s+\(1 ticket\)\s+Rs\.300\.00/);
    expect(text).toMatch(/Net Revenue\s+Rs\.500\.00/);
  });

  it('asks before deleting a covered ticket, and the close keeps its figures after a reload', async () => {
    const reports = page.getByRole('tabpanel', { name: 'Reports' });
    await reports.getByRole('button', { name: `Delete transaction ${ticket_no(2)}` }).click();
    const question = reports.getByRole('group', { name: `Delete ticket ${ticket_no(2)} of Day Close #1?` });
    expect(await question.textContent()).toContain(`Ticket ${ticket_no(2)} is part of Day Close #1. Delete it anyway?`);
    await question.getByRole('button', { name: 'Keep' }).click();
    await reports.getByRole('heading', { name: 'All Transactions (3)' }).waitFor();

    await reports.getByRole('button', { name: `Delete transaction ${ticket_no(2)}` }).click();
    await question.getByRole('button', { name: 'Delete' }).click();
    await reports.getByRole('heading', { name: 'All Transactions (2)' }).waitFor();
    await page.waitForTimeout(700);

    await page.reload();
    await page.getByRole('tab', { name: 'Reports' }).click();
    await page.getByRole('tabpanel', { name: 'Reports' }).getByRole('heading', { name: 'All Transactions (2)' }).waitFor();
    expect(await close_rows(page)).toEqual([
      ['#2', `1${ticket_no(3)}`, '₹100.00', '₹100.00'],
      ['#1', `2${ticket_no(1)} – ${ticket_no(2)}`, '₹500.00', '₹500.00'],
    ]);
  });
});
