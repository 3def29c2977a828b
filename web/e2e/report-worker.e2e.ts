// A sales report of more tickets than one hand-over part, made by the report worker in Chromium
// (the production bundle of bench/reports/), saved through a stand-in host and read back.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { build_reports_page } from '../../bench/reports.bench.mjs';
import { serve_folder } from '../../bench/support.mjs';
import { launch_browser, type Browser } from './support/browser';

const N = 1234;

/** What the reports page offers the test (bench/reports/main.ts). */
interface ReportPage {
  __bench: {
    run(format: 'pdf' | 'xlsx', n: number): Promise<{ rows_in: number }>;
    last_saved(): Record<string, string | undefined>;
  };
}
let dir: string;
let server: { url: string; close(): Promise<void> };
let browser: Browser;
let page: Page;

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'qorv-report-page-'));
  await build_reports_page(dir);
  server = await serve_folder(dir);
  browser = await launch_browser();
  page = browser.page;
  await page.goto(server.url);
  await page.waitForFunction(() => document.title === 'ready');
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  rmSync(dir, { recursive: true, force: true });
});

/** The saved file and how many of the page's tickets fell in this year (the report's period). */
async function saved_report(format: 'pdf' | 'xlsx'): Promise<{ name: string; file: string; count: number }> {
  const { rows_in } = await page.evaluate(([f, n]) => (window as unknown as ReportPage).__bench.run(f, n), [format, N] as const);
  expect(rows_in).toBeGreaterThan(500);
  const saved = await page.evaluate(() => (window as unknown as ReportPage).__bench.last_saved());
  const file = join(dir, saved.defaultName!);
  writeFileSync(file, Buffer.from(saved.dataB64!, 'base64'));
  expect(saved.filterExt).toBe(format);
  return { name: saved.defaultName!, file, count: rows_in };
}

it('lists every ticket of the PDF in the order given', async () => {
  const { name, file, count } = await saved_report('pdf');
  expect(name).toMatch(/^ticket-report-\d{4}-\d{2}-\d{2}\.pdf$/);
  const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
  const numbers = [...text.matchAll(/20250131-QORV-(\d{5})/g)].map((m) => Number(m[1]));
  expect(numbers).toEqual(Array.from({ length: count }, (_, i) => i));
  expect(text).toContain('Daily Analysis');
  expect(text).toMatch(/Commission \(\d+ entries\)/);
});

it('lists every ticket of the workbook in the order given', async () => {
  const { file, count } = await saved_report('xlsx');
  const python = process.env.QORV_PYTHON ?? '/usr/bin/python3';
  const script = 'import sys,openpyxl\nwb=openpyxl.load_workbook(sys.argv[1])\nprint(",".join(wb.sheetnames))\nfor r in wb["Transactions"].iter_rows(min_row=2,values_only=True): print(r[0])';
  const [sheets, ...numbers] = execFileSync(python, ['-W', 'ignore', '-c', script, file], { encoding: 'utf8' }).trim().split('\n');
  expect(sheets).toBe('Summary,Daily Breakdown,Transactions,Commissions,Expenses');
  expect(numbers.map((n) => Number(n.slice(-5)))).toEqual(Array.from({ length: count }, (_, i) => i));
});
