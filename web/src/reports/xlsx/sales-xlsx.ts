// Sheets of the ticket sales spreadsheet.
import type { SalesReportInput } from '../report-inputs';
import { mode_summary_rows, payment_text } from '../report-cells';
import { clean_pdf_text, round2, format_date_time } from '../report-text';
import { count_of } from '../sales-totals';
import type { SheetCell, WorkbookSheet } from './workbook';

function transaction_sheet(input: SalesReportInput, sym: string): WorkbookSheet {
  const when = (iso: string) => format_date_time(iso);
  const rows: SheetCell[][] = [];
  switch (input.member_mode) {
    case 'adult_child':
      rows.push(['Ticket No.', 'Date & Time', 'Adults', 'Children', 'Payment', `Total (${sym})`]);
      for (const t of input.transactions) {
        rows.push([t.ticket_number, when(t.transaction_date), count_of(t.adult_count), count_of(t.child_count), payment_text(t), round2(t.total_amount)]);
      }
      break;
    case 'male_female_child':
      rows.push(['Ticket No.', 'Date & Time', 'Male', 'Female', 'Children', 'Payment', `Total (${sym})`]);
      for (const t of input.transactions) {
        rows.push([
          t.ticket_number, when(t.transaction_date), count_of(t.male_count), count_of(t.female_count), count_of(t.child_count),
          payment_text(t), round2(t.total_amount),
        ]);
      }
      break;
    default:
      rows.push(['Ticket No.', 'Date & Time', 'Members', 'Payment', `Price/Member (${sym})`, `Total (${sym})`]);
      for (const t of input.transactions) {
        rows.push([t.ticket_number, when(t.transaction_date), count_of(t.member_count), payment_text(t), round2(t.member_price), round2(t.total_amount)]);
      }
  }
  return { name: 'Transactions', rows };
}

export function sales_sheets(input: SalesReportInput): WorkbookSheet[] {
  const { totals, extras, daily_rows } = input;
  const sym = clean_pdf_text(input.currency_symbol);
  // Summary values are written as computed; only list cells are rounded.
  const summary: SheetCell[][] = [
    ['Ticket Sales Report'],
    [`Period: ${input.period_label}`],
    [input.stamp],
    [],
    ['Metric', 'Value'],
    ['Total Transactions', totals.total_transactions],
    ...mode_summary_rows(totals, input.member_mode),
    [`Total Revenue (${sym})`, totals.total_revenue],
    [`Cash Revenue (${sym})`, totals.cash_revenue],
    ['Cash Tickets', totals.cash_count],
    [`UPI Revenue (${sym})`, totals.upi_revenue],
    ['UPI Tickets', totals.upi_count],
    [],
    [`Total Commission (${sym})`, extras.totalCommissions],
    [`Total Expenses (${sym})`, extras.totalExpenses],
    [`Net Revenue (${sym})`, extras.netRevenue],
  ];
  const sheets: WorkbookSheet[] = [{ name: 'Summary', rows: summary }];
  // A single day is already the summary; the sheet appears from two rows on.
  if (daily_rows.length >= 2) {
    sheets.push({
      name: 'Daily Breakdown',
      rows: [['Date', 'Tickets', 'Members', `Revenue (${sym})`], ...daily_rows.map((r) => [r.label, r.count, r.members, round2(r.revenue)])],
    });
  }
  sheets.push(transaction_sheet(input, sym));
  if (extras.commissions.length > 0) {
    sheets.push({
      name: 'Commissions',
      rows: [
        ['Person', 'Phone', 'Date', 'Notes', `Amount (${sym})`],
        ...extras.commissions.map((c) => [c.person_name, c.phone, c.date, c.notes ?? '', round2(c.amount)]),
        ['Total', '', '', '', round2(extras.totalCommissions)],
      ],
    });
  }
  if (extras.expenses.length > 0) {
    sheets.push({
      name: 'Expenses',
      rows: [
        ['Description', 'Category', 'Date', 'Notes', `Amount (${sym})`],
        ...extras.expenses.map((e) => [e.description, e.category ?? '', e.date, e.notes ?? '', round2(e.amount)]),
        ['Total', '', '', '', round2(extras.totalExpenses)],
      ],
    });
  }
  return sheets;
}
