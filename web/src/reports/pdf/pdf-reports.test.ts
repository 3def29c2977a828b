// @vitest-environment node
// The three PDF documents read back with poppler's pdftotext.
import { describe, expect, it } from 'vitest';
import type { Commission, Expense, MemberMode, Transaction } from '../../store/types';
import { daily_breakdown } from '../daily-breakdown';
import { build_report_extras } from '../report-extras';
import type { SalesReportInput } from '../report-inputs';
import { compute_sales_totals } from '../sales-totals';
import { local_iso, make_commission, make_expense, make_transaction } from '../testing-records';
import { build_commission_pdf } from './commission-pdf';
import { build_expenses_pdf } from './expenses-pdf';
import { pdf_drawn_strings, pdf_pages, pdf_words, type Word } from './read-pdf';
import { build_sales_pdf } from './sales-pdf';

const STAMP = 'Generated: 07/12/2025, 2:30:00\u202Fpm';

function sales_input(
  transactions: Transaction[],
  options: { commissions?: Commission[]; expenses?: Expense[]; mode?: MemberMode; period?: string } = {},
): SalesReportInput {
  const totals = compute_sales_totals(transactions, '₹');
  return {
    transactions,
    totals,
    daily_rows: daily_breakdown(transactions, options.period ?? 'week'),
    period_label: 'This Week',
    currency_symbol: '₹',
    extras: build_report_extras(options.commissions ?? [], options.expenses ?? [], totals.total_revenue),
    member_mode: options.mode ?? 'members',
    stamp: STAMP,
  };
}

const ticket = (day: number, fields: Partial<Transaction> = {}) =>
  make_transaction({ transaction_date: local_iso(2025, 12, day, 10), ...fields });

const centre_x = (w: Word) => (w.x_min + w.x_max) / 2;
const centre_y = (w: Word) => (w.y_min + w.y_max) / 2;
const word = (words: Word[], text: string, page = 1) => {
  const found = words.find((w) => w.text === text && w.page === page);
  if (!found) throw new Error(`no word ${text} on page ${page}`);
  return found;
};

describe('Ticket Sales Report', () => {
  it('has a title block, the summary and a Day Summary for one day without extras', () => {
    const bytes = build_sales_pdf(sales_input([ticket(7), ticket(7, { payment_method: 'upi' }), ticket(7, { payment_method: 'upi' })]));
    const [page1, ...rest] = pdf_pages(bytes);
    expect(rest).toEqual([]);
    expect(page1).toMatch(/Ticket Sales Report\s+Period: This Week\s+Generated: 07\/12\/2025, 2:30:00 pm/);
    expect(page1).toMatch(/Total Transactions\s+3\n\s*Total Members\s+3\n\s*Total Revenue\s+Rs\.300\.00/);
    expect(page1).toMatch(/Cash \(1 ticket\)\s+Rs\.100\.00/);
    expect(page1).toMatch(/UPI \(2 tickets\)\s+Rs\.200\.00/);
    expect(page1).toContain('Day Summary');
    expect(page1).toMatch(/Date\s+Tickets\s+Members\s+Revenue \(Rs\.\)/);
    expect(page1).toMatch(/Ticket No\.\s+Date & Time\s+Members\s+Payment\s+Amount \(Rs\.\)/);
    for (const absent of ['Commission (', 'Expenses', 'Net Revenue', 'Commissions', 'Daily Analysis']) {
      expect(page1).not.toContain(absent);
    }
    // Labels with runs of spaces are drawn as written.
    expect(pdf_drawn_strings(bytes)).toContain('UPI  (2 tickets)');
  });

  it('adds deductions, net revenue and the commission and expense tables', () => {
    const commissions = [make_commission({ date: '2025-12-07', person_name: 'राम', amount: 500 })];
    const expenses = [
      make_expense({ date: '2025-12-07', description: 'Tea', category: null, amount: 20 }),
      make_expense({ date: '2025-12-06', description: 'Bulbs', category: 'Repairs', amount: 30 }),
    ];
    const bytes = build_sales_pdf(sales_input([ticket(7), ticket(6, { payment_method: undefined as never }), ticket(6)], { commissions, expenses }));
    const text = pdf_pages(bytes).join('\f');
    expect(text).toMatch(/Cash \(3 tickets\)\s+Rs\.300\.00/);
    expect(text).toMatch(/Commission \(1 entry\)\s+-Rs\.500\.00/);
    expect(text).toMatch(/Expenses \(2 entries\)\s+-Rs\.50\.00/);
    expect(text).toMatch(/Net Revenue\s+Rs\.-250\.00/);
    expect(text).toContain('Daily Analysis');
    expect(text).toMatch(/Person\s+Phone\s+Date\s+Amount \(Rs\.\)\n\s*\?\?\? \s+9876543210\s+2025-12-07\s+Rs\.500\.00/);
    expect(text).toMatch(/Total Commission\s+Rs\.500\.00/);
    expect(text).toMatch(/Tea\s+-\s+2025-12-07\s+Rs\.20\.00/);
    expect(text).toMatch(/Total Expenses\s+Rs\.50\.00/);
    expect(pdf_drawn_strings(bytes)).toEqual(expect.arrayContaining(['Expenses   (2 entries)']));
  });

  it.each([
    ['adult_child', { adult_count: 2, child_count: 1 }, 'Adults/Children', '2+1', ['Total Adults', 'Total Children', 'Total Persons']],
    ['male_female_child', { male_count: 1, female_count: 2 }, 'M/F/Child', '1/2/0', ['Total Males', 'Total Females', 'Total Children', 'Total Persons']],
  ] as const)('in %s mode shows its persons column and summary rows', (mode, counts, heading, cell, rows) => {
    const text = pdf_pages(build_sales_pdf(sales_input([ticket(7, { member_count: 3, ...counts })], { mode })))[0]!;
    expect(text).toContain(heading);
    expect(text).toMatch(new RegExp(`07/12/2025\\s+10:00\\s+${cell.replaceAll('+', '\\+')}\\s+CASH`));
    for (const row of rows) expect(text).toContain(row);
    expect(text).not.toContain('Total Members');
  });

  it('lays out the title, summary and bands where they belong and breaks pages without a header', () => {
    const list = Array.from({ length: 60 }, (_, i) => ticket(7, { ticket_number: `T-${String(i).padStart(3, '0')}` }));
    const bytes = build_sales_pdf(sales_input(list, { commissions: [make_commission({ date: '2025-12-07' })] }));
    const pages = pdf_pages(bytes);
    const words = pdf_words(bytes);
    expect((word(words, 'Ticket').x_min + word(words, 'Report').x_max) / 2).toBeCloseTo(105, 0);
    expect(word(words, 'Summary').x_min).toBeCloseTo(14, 0);
    expect(word(words, 'Transactions').x_max).toBeLessThan(word(words, '60').x_min);
    expect(word(words, '60').x_max).toBeCloseTo(196, 0);
    // Page 1 holds rows while their top is at most 270 mm; the next row opens page 2 at 20 mm.
    const first_rows = words.filter((w) => w.page === 1 && w.text.startsWith('T-'));
    const last_on_1 = first_rows.at(-1)!;
    expect(centre_y(last_on_1) - 3.5).toBeLessThanOrEqual(270.5);
    expect(centre_y(last_on_1) - 3.5).toBeGreaterThan(263);
    const next = words.find((w) => w.page === 2 && w.text.startsWith('T-'))!;
    expect(Number(next.text.slice(2))).toBe(first_rows.length);
    expect(centre_y(next)).toBeCloseTo(23.5, 0);
    expect(centre_x(next)).toBeCloseTo(33, 0);
    expect(pages[1]).not.toContain('Ticket No.');
    // The commission table's total band: label at 18 mm, amount ending at 196 mm.
    const band_label = word(words, 'Total', pages.length);
    const band_amount = words.filter((w) => w.page === pages.length && w.text === 'Rs.100.00').at(-1)!;
    expect(band_label.x_min).toBeCloseTo(18, 0);
    expect(band_amount.x_max).toBeCloseTo(196, 0);
    expect(centre_y(band_amount)).toBeCloseTo(centre_y(band_label), 1);
  });
});

describe('Commission Ledger', () => {
  it('without commissions shows the per-person table, its band and a grand total of 0.00', () => {
    const [page, ...rest] = pdf_pages(build_commission_pdf({ commissions: [], period_label: 'Today', currency_symbol: '₹', stamp: STAMP }));
    expect(rest).toEqual([]);
    expect(page).toMatch(/Commission Ledger\s+Period: Today/);
    expect(page).toMatch(/Per-Person Summary\s+Person\s+Phone\s+Entries\s+Total \(Rs\.\)\s+Grand Total\s+Rs\.0\.00/);
    expect(page).not.toContain('All Commission Entries');
  });

  it('groups persons and lists every entry with "-" for missing notes', () => {
    const commissions = [
      make_commission({ date: '2025-12-07', person_name: 'Ravi', amount: 100, notes: 'Bus group' }),
      make_commission({ date: '2025-12-06', person_name: 'RAVI', amount: 50 }),
      make_commission({ date: '2025-12-06', person_name: 'Asha', phone: '9000000001', amount: 120 }),
    ];
    const text = pdf_pages(build_commission_pdf({ commissions, period_label: 'This Week', currency_symbol: '€', stamp: STAMP })).join('');
    expect(text).toMatch(/Ravi\s+9876543210\s+2\s+EUR150\.00\n\s*Asha\s+9000000001\s+1\s+EUR120\.00/);
    expect(text).toMatch(/Grand Total\s+EUR270\.00/);
    expect(text).toMatch(/All Commission Entries\s+Person\s+Phone\s+Date\s+Notes\s+Amount \(EUR\)/);
    expect(text).toMatch(/Ravi\s+9876543210\s+2025-12-07\s+Bus group\s+EUR100\.00/);
    expect(text).toMatch(/RAVI\s+9876543210\s+2025-12-06\s+-\s+EUR50\.00/);
    expect(text).toMatch(/Total Commission\s+EUR270\.00/);
  });
});

describe('Expenses Report', () => {
  const report = (expenses: Expense[]) =>
    pdf_pages(build_expenses_pdf({ expenses, period_label: 'This Month', currency_symbol: '₹', stamp: STAMP })).join('');

  it('with no expenses has only the title block', () => {
    expect(report([]).trim().split(/\n\s*/)).toEqual(['Expenses Report', 'Period: This Month', 'Generated: 07/12/2025, 2:30:00 pm']);
  });

  it('with one category has no By Category table', () => {
    const text = report([make_expense({ date: '2025-12-01', category: 'Food' }), make_expense({ date: '2025-12-02', category: 'Food' })]);
    expect(text).not.toContain('By Category');
    expect(text).toMatch(/All Expense Entries[\s\S]*Total Expenses\s+Rs\.100\.00/);
  });

  it('with several categories sums them, largest first, Uncategorised included', () => {
    const text = report([
      make_expense({ date: '2025-12-01', category: 'Food', amount: 40, notes: 'Lunch' }),
      make_expense({ date: '2025-12-02', category: null, amount: 75 }),
    ]);
    expect(text).toMatch(/By Category\s+Category\s+Amount \(Rs\.\)\s+Uncategorised\s+Rs\.75\.00\s+Food\s+Rs\.40\.00\s+Total\s+Rs\.115\.00/);
    expect(text).toMatch(/Tea\s+Food\s+2025-12-01\s+Lunch\s+Rs\.40\.00\n\s*Tea\s+-\s+2025-12-02\s+-\s+Rs\.75\.00/);
  });
});
