// The panels around the counter in real Chromium against the served interface: a commission and an
// expense entered, tickets in both payment methods, the summary following them, and the six reports
// downloaded and read back with pdftotext and openpyxl.
import { readFile } from 'node:fs/promises';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { pdf_pages } from '../src/reports/pdf/read-pdf';
import { read_xlsx } from '../src/reports/xlsx/read-xlsx';
import { use_app } from './support/app';

const app = use_app();

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

async function issue(page: Page, payment: 'Cash' | 'UPI', members: number) {
  for (let i = 0; i < members; i++) await page.getByRole('button', { name: 'Increase Members count' }).click();
  await page.getByRole('button', { name: `Pay by ${payment}` }).click();
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  await page.getByRole('button', { name: /^Confirm and print ticket/ }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

/** Clicks an export button and returns the downloaded file's name and bytes. */
async function download(page: Page, click: () => Promise<void>): Promise<{ name: string; bytes: Uint8Array }> {
  const [file] = await Promise.all([page.waitForEvent('download'), click()]);
  const path = await file.path();
  return { name: file.suggestedFilename(), bytes: new Uint8Array(await readFile(path)) };
}

/** Label → value of every figure of the summary, in page order. */
const figures = (page: Page) =>
  page.locator('.today-summary dt').evaluateAll((dts) => dts.map((dt) => [dt.textContent, dt.nextElementSibling?.textContent]));

describe('counter panels in the browser', () => {
  let page: Page;

  beforeAll(async () => {
    page = app().page;
    await page.goto(app().url('/'));
    await page.getByRole('heading', { name: "Today's Summary" }).waitFor();
  });

  it('shows an empty day without report buttons', async () => {
    expect(await page.getByText('No tickets yet today — generate a ticket to enable report downloads.').isVisible()).toBe(true);
    expect(await page.locator('.today-summary').getByRole('button', { name: 'PDF' }).count()).toBe(0);
  });

  it('takes a commission and an expense, and the summary nets them at once', async () => {
    const commission = page.getByRole('region', { name: 'Commission' });
    await commission.getByRole('button', { name: 'Expand commission section' }).click();
    await commission.getByPlaceholder("Person's name *").fill('Ravi Kumar');
    await commission.getByPlaceholder('Phone number * (10 digits)').pressSequentially('98765-4321');
    expect(await commission.getByText('Must be exactly 10 digits').isVisible()).toBe(true);
    await commission.getByPlaceholder('Phone number * (10 digits)').pressSequentially('0');
    await commission.getByPlaceholder('Amount (₹)').fill('150');
    await commission.getByPlaceholder('Notes (optional)').fill('Bus group');
    await page.keyboard.press('Enter');
    await expect.poll(() => commission.getByRole('button', { name: /commission section$/ }).textContent()).toContain('Today: ₹150.00 · 1 entry');

    const expenses = page.getByRole('region', { name: 'Expenses' });
    await expenses.getByRole('button', { name: 'Expand expenses section' }).click();
    await expenses.getByPlaceholder('Description *').fill('Tea for staff');
    await expenses.getByPlaceholder('Category (optional)').fill('Refreshments');
    await expenses.getByPlaceholder('Amount (₹) *').fill('0');
    expect(await expenses.getByText('Enter an amount greater than 0').isVisible()).toBe(true);
    await expenses.getByPlaceholder('Amount (₹) *').fill('49.5');
    await expenses.getByRole('button', { name: 'Add expense' }).click();
    expect(await expenses.getByRole('listitem').innerText()).toMatch(/Tea for staff\s+Refreshments\s+₹49\.50/);

    expect(await figures(page)).toEqual([
      ['Tickets', '0'],
      ['Members', '0'],
      ['Revenue', '₹0.00'],
      ['💵 Cash', '₹0.00'],
      ['📱 UPI', '₹0.00'],
      ['🤝 Commission', '-₹150.00'],
      ['💸 Expenses', '-₹49.50'],
      ['Net Revenue', '₹-199.50'],
    ]);
    expect(await page.locator('.today-chip-net dd').evaluate((e) => getComputedStyle(e).color)).toBe('rgb(239, 68, 68)');
  });

  it('follows tickets in both payment methods without Refresh', async () => {
    await issue(page, 'Cash', 2);
    await issue(page, 'UPI', 3);
    await expect.poll(() => figures(page)).toEqual([
      ['Tickets', '2'],
      ['Members', '5'],
      ['Revenue', '₹500.00'],
      ['💵 Cash', '₹200.00'],
      ['📱 UPI', '₹300.00'],
      ['🤝 Commission', '-₹150.00'],
      ['💸 Expenses', '-₹49.50'],
      ['Net Revenue', '₹300.50'],
    ]);
    expect(await page.getByText("Export today's report:").isVisible()).toBe(true);
  });

  it('downloads the day\'s sales report as PDF and XLSX', async () => {
    const summary = page.locator('.today-summary');
    const pdf = await download(page, () => summary.getByRole('button', { name: 'PDF' }).click());
    expect(pdf.name).toBe(`ticket-report-${today()}.pdf`);
    const text = pdf_pages(pdf.bytes).join('\n');
    expect(text).toContain('Period: Today');
    expect(text).toMatch(/Cash \(1 ticket\)\s+Rs\.200\.00/);
    expect(text).toMatch(/Net Revenue\s+Rs\.300\.50/);
    expect(text).toContain('Day Summary');
    expect(text).toContain('Ravi Kumar');
    expect(text).toContain('Tea for staff');
    await expect.poll(() => summary.getByRole('button', { name: 'PDF' }).isEnabled()).toBe(true);

    const xlsx = await download(page, () => summary.getByRole('button', { name: 'Excel' }).click());
    expect(xlsx.name).toBe(`ticket-report-${today()}.xlsx`);
    const sheets = read_xlsx(xlsx.bytes);
    expect(sheets.map((s) => s.name)).toEqual(['Summary', 'Transactions', 'Commissions', 'Expenses']);
    const summary_rows = sheets[0]!.rows;
    expect(summary_rows).toContainEqual(['Total Revenue (Rs.)', 500]);
    expect(summary_rows).toContainEqual(['UPI Revenue (Rs.)', 300]);
    expect(summary_rows).toContainEqual(['Net Revenue (Rs.)', 300.5]);
    expect(sheets[1]!.rows.slice(1).map((r) => r[3])).toEqual(['UPI', 'CASH']);
  });

  it('downloads the commission ledger and the expenses report in both formats', async () => {
    const commission = page.getByRole('region', { name: 'Commission' });
    const ledger_pdf = await download(page, () => commission.getByRole('button', { name: 'PDF' }).click());
    expect(ledger_pdf.name).toBe(`commission-ledger-${today()}.pdf`);
    const ledger_text = pdf_pages(ledger_pdf.bytes).join('\n');
    expect(ledger_text).toContain('Commission Ledger');
    expect(ledger_text).toMatch(/Ravi Kumar\s+9876543210\s+1\s+Rs\.150\.00/);
    await expect.poll(() => commission.getByRole('button', { name: 'Excel' }).isEnabled()).toBe(true);
    const ledger_xlsx = await download(page, () => commission.getByRole('button', { name: 'Excel' }).click());
    expect(ledger_xlsx.name).toBe(`commission-ledger-${today()}.xlsx`);
    const ledger = read_xlsx(ledger_xlsx.bytes);
    expect(ledger.map((s) => s.name)).toEqual(['Ledger', 'All Entries']);
    expect(ledger[1]!.rows[1]).toEqual(['Ravi Kumar', '9876543210', today(), 'Bus group', 150]);

    const expenses = page.getByRole('region', { name: 'Expenses' });
    const exp_pdf = await download(page, () => expenses.getByRole('button', { name: 'PDF' }).click());
    expect(exp_pdf.name).toBe(`expenses-report-${today()}.pdf`);
    expect(pdf_pages(exp_pdf.bytes).join('\n')).toMatch(/Tea for staff\s+Refreshments\s+\S+\s+-\s+Rs\.49\.50/);
    await expect.poll(() => expenses.getByRole('button', { name: 'Excel' }).isEnabled()).toBe(true);
    const exp_xlsx = await download(page, () => expenses.getByRole('button', { name: 'Excel' }).click());
    expect(exp_xlsx.name).toBe(`expenses-report-${today()}.xlsx`);
    const book = read_xlsx(exp_xlsx.bytes);
    expect(book.map((s) => s.name)).toEqual(['Summary', 'All Entries']);
    // An empty text cell reads back as nothing.
    expect(book[1]!.rows[1]).toEqual(['Tea for staff', 'Refreshments', today(), null, 49.5]);
  });

  it('fills a new commission from the suggestion of an earlier one', async () => {
    const commission = page.getByRole('region', { name: 'Commission' });
    const name = commission.getByRole('combobox', { name: "Person's name" });
    await name.click();
    await name.pressSequentially('rav');
    await page.keyboard.press('Enter');
    expect(await commission.getByPlaceholder('Phone number * (10 digits)').inputValue()).toBe('9876543210');
    expect(await commission.getByPlaceholder('Amount (₹)').inputValue()).toBe('150');
    await page.keyboard.press('Enter');
    await expect.poll(() => commission.getByRole('button', { name: /commission section$/ }).textContent()).toContain('Today: ₹300.00 · 2 entries');
    await expect.poll(() => page.locator('.today-chip-net dd').textContent()).toBe('₹150.50');
  });
});
