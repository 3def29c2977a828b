// @vitest-environment node
// The three workbooks written and read back with openpyxl.
import { describe, expect, it } from 'vitest';
import type { Commission, Expense, MemberMode, Transaction } from '../../store/types';
import { daily_breakdown } from '../daily-breakdown';
import { build_report_extras } from '../report-extras';
import { compute_sales_totals } from '../sales-totals';
import { local_iso, make_commission, make_expense, make_transaction } from '../testing-records';
import { commission_sheets, expenses_sheets } from './ledger-xlsx';
import { read_xlsx, type ReadSheet } from './read-xlsx';
import { sales_sheets } from './sales-xlsx';
import { write_workbook } from './workbook';

const STAMP = 'Generated: 7/12/2025, 2:30:00 pm';

async function sales_workbook(
  transactions: Transaction[],
  options: { commissions?: Commission[]; expenses?: Expense[]; mode?: MemberMode } = {},
): Promise<ReadSheet[]> {
  const totals = compute_sales_totals(transactions, '₹');
  const sheets = sales_sheets({
    transactions,
    totals,
    daily_rows: daily_breakdown(transactions, 'week'),
    period_label: 'This Week',
    currency_symbol: '₹',
    extras: build_report_extras(options.commissions ?? [], options.expenses ?? [], totals.total_revenue),
    member_mode: options.mode ?? 'members',
    stamp: STAMP,
  });
  return read_xlsx(await write_workbook(sheets));
}

const sheet = (book: ReadSheet[], name: string) => book.find((s) => s.name === name)!.rows;
const ticket = (day: number, fields: Partial<Transaction> = {}) =>
  make_transaction({ transaction_date: local_iso(2025, 12, day, 9, 5), ...fields });

describe('ticket sales spreadsheet', () => {
  it('with no transactions has a zero summary and a Transactions sheet with its header only', async () => {
    const book = await sales_workbook([]);
    expect(book.map((s) => s.name)).toEqual(['Summary', 'Transactions']);
    expect(sheet(book, 'Summary')).toEqual([
      ['Ticket Sales Report'], ['Period: This Week'], [STAMP], [],
      ['Metric', 'Value'], ['Total Transactions', 0], ['Total Members', 0],
      ['Total Revenue (Rs.)', 0], ['Cash Revenue (Rs.)', 0], ['Cash Tickets', 0], ['UPI Revenue (Rs.)', 0], ['UPI Tickets', 0], [],
      ['Total Commission (Rs.)', 0], ['Total Expenses (Rs.)', 0], ['Net Revenue (Rs.)', 0],
    ]);
    expect(sheet(book, 'Transactions')).toEqual([['Ticket No.', 'Date & Time', 'Members', 'Payment', 'Price/Member (Rs.)', 'Total (Rs.)']]);
  });

  it('for a single day has no Daily Breakdown sheet', async () => {
    const book = await sales_workbook([ticket(7), ticket(7)]);
    expect(book.map((s) => s.name)).toEqual(['Summary', 'Transactions']);
  });

  it('writes every sheet in order, rounding list amounts and keeping summary values unrounded', async () => {
    const commissions = [make_commission({ date: '2025-12-07', person_name: 'राम', amount: 10.006, notes: null })];
    const expenses = [make_expense({ date: '2025-12-06', description: 'Tea', category: null, amount: 0.333, notes: 'urn' })];
    const list = [
      ticket(7, { member_count: 3, member_price: 33.3333, total_amount: 99.9999, payment_method: 'upi' }),
      ticket(6, { payment_method: undefined as never }),
    ];
    const book = await sales_workbook(list, { commissions, expenses });
    expect(book.map((s) => s.name)).toEqual(['Summary', 'Daily Breakdown', 'Transactions', 'Commissions', 'Expenses']);
    const summary = sheet(book, 'Summary');
    expect(summary.slice(7)).toEqual([
      ['Total Revenue (Rs.)', 199.9999], ['Cash Revenue (Rs.)', 100], ['Cash Tickets', 1],
      ['UPI Revenue (Rs.)', 99.9999], ['UPI Tickets', 1], [],
      ['Total Commission (Rs.)', 10.006], ['Total Expenses (Rs.)', 0.333], ['Net Revenue (Rs.)', 199.9999 - 10.006 - 0.333],
    ]);
    expect(sheet(book, 'Daily Breakdown')).toEqual([
      ['Date', 'Tickets', 'Members', 'Revenue (Rs.)'], ['Sat, 06 Dec', 1, 1, 100], ['Sun, 07 Dec', 1, 3, 100],
    ]);
    expect(sheet(book, 'Transactions').slice(1)).toEqual([
      [list[0]!.ticket_number, '07/12/2025  09:05', 3, 'UPI', 33.33, 100],
      [list[1]!.ticket_number, '06/12/2025  09:05', 1, 'CASH', 100, 100],
    ]);
    // Names stay as typed; only the symbol in headings is cleaned. No empty row before the totals here.
    expect(sheet(book, 'Commissions')).toEqual([
      ['Person', 'Phone', 'Date', 'Notes', 'Amount (Rs.)'], ['राम', '9876543210', '2025-12-07', null, 10.01], ['Total', null, null, null, 10.01],
    ]);
    expect(sheet(book, 'Expenses')).toEqual([
      ['Description', 'Category', 'Date', 'Notes', 'Amount (Rs.)'], ['Tea', null, '2025-12-06', 'urn', 0.33], ['Total', null, null, null, 0.33],
    ]);
  });

  it.each([
    ['adult_child', { adult_count: 2, child_count: 1 }, ['Ticket No.', 'Date & Time', 'Adults', 'Children', 'Payment', 'Total (Rs.)'], [2, 1], ['Total Adults', 'Total Children', 'Total Persons']],
    ['male_female_child', { male_count: 1, female_count: 2 }, ['Ticket No.', 'Date & Time', 'Male', 'Female', 'Children', 'Payment', 'Total (Rs.)'], [1, 2, 0], ['Total Males', 'Total Females', 'Total Children', 'Total Persons']],
  ] as const)('in %s mode has one column per category', async (mode, counts, header, cells, labels) => {
    const book = await sales_workbook([ticket(7, { member_count: 3, ...counts })], { mode });
    const rows = sheet(book, 'Transactions');
    expect(rows[0]).toEqual(header);
    expect(rows[1]!.slice(2, 2 + cells.length)).toEqual(cells);
    expect(sheet(book, 'Summary').slice(6, 6 + labels.length).map((r) => r[0])).toEqual(labels);
  });
});

describe('commission ledger spreadsheet', () => {
  it('has Ledger and All Entries, each with an empty row before its total', async () => {
    const commissions = [
      make_commission({ date: '2025-12-07', person_name: 'Ravi', amount: 100.004, notes: 'Bus' }),
      make_commission({ date: '2025-12-06', person_name: 'RAVI', amount: 50 }),
      make_commission({ date: '2025-12-06', person_name: 'Asha', phone: '9000000001', amount: 200 }),
    ];
    const book = read_xlsx(await write_workbook(commission_sheets({ commissions, period_label: 'Today', currency_symbol: '€', stamp: STAMP })));
    expect(book).toEqual([
      {
        name: 'Ledger',
        rows: [
          ['Commission Ledger'], ['Period: Today'], [STAMP], [],
          ['Person', 'Phone', 'Entries', 'Total (EUR)'], ['Asha', '9000000001', 1, 200], ['Ravi', '9876543210', 2, 150], [],
          ['Grand Total', null, null, 350],
        ],
      },
      {
        name: 'All Entries',
        rows: [
          ['Person', 'Phone', 'Date', 'Notes', 'Amount (EUR)'],
          ['Ravi', '9876543210', '2025-12-07', 'Bus', 100], ['RAVI', '9876543210', '2025-12-06', null, 50], ['Asha', '9000000001', '2025-12-06', null, 200],
          [], ['Total', null, null, null, 350],
        ],
      },
    ]);
  });
});

describe('expenses spreadsheet', () => {
  it('sums categories, Uncategorised included, even when there is only one', async () => {
    const expenses = [make_expense({ date: '2025-12-07', description: 'Tea', amount: 12.345 })];
    const book = read_xlsx(await write_workbook(expenses_sheets({ expenses, period_label: 'Custom', currency_symbol: '₹', stamp: STAMP })));
    expect(book.map((s) => s.name)).toEqual(['Summary', 'All Entries']);
    expect(sheet(book, 'Summary')).toEqual([
      ['Expenses Report'], ['Period: Custom'], [STAMP], [], ['Category', 'Total (Rs.)'], ['Uncategorised', 12.35], [], ['Grand Total', 12.35],
    ]);
    expect(sheet(book, 'All Entries')).toEqual([
      ['Description', 'Category', 'Date', 'Notes', 'Amount (Rs.)'], ['Tea', null, '2025-12-07', null, 12.35], [], ['Total', null, null, null, 12.35],
    ]);
  });
});

describe('workbook writer', () => {
  it('keeps texts that XML must escape, drops characters XML cannot carry, and leaves an unwritable number empty', async () => {
    const book = read_xlsx(
      await write_workbook([
        { name: 'A & <B>', rows: [['Tea & "snacks" <hot>', ' padded ', 'bell\u0007ring', '₹ 5'], [], [Number.NaN, Infinity, 0, -1.5]] },
      ]),
    );
    expect(book).toEqual([{ name: 'A & <B>', rows: [['Tea & "snacks" <hot>', ' padded ', 'bellring', '₹ 5'], [], [null, null, 0, -1.5]] }]);
  });

  it('cuts a text to the 32,767 characters a spreadsheet cell holds, never inside a character', async () => {
    const rows = [['a'.repeat(40_000), 'x'.repeat(32_767), `${'b'.repeat(32_766)}😀c`, `${'d'.repeat(32_765)}😀e`]];
    const [read] = read_xlsx(await write_workbook([{ name: 'Notes', rows }]));
    expect(read!.rows[0]).toEqual(['a'.repeat(32_767), 'x'.repeat(32_767), 'b'.repeat(32_766), `${'d'.repeat(32_765)}😀`]);
  });
});
