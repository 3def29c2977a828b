// The "Ticket Sales Report" document.
import type { Commission, Expense, Transaction } from '../../store/types';
import type { SalesReportInput } from '../report-inputs';
import { entries_text, mode_summary_rows, payment_text, persons_text, tickets_text } from '../report-cells';
import { clean_pdf_text, format_amount, format_date_time } from '../report-text';
import { ReportPage, STYLES } from './pdf-page';

function persons_heading(member_mode: string | undefined): string {
  if (member_mode === 'adult_child') return 'Adults/Children';
  if (member_mode === 'male_female_child') return 'M/F/Child';
  return 'Members';
}

function* transaction_rows(list: Transaction[], mode: string | undefined, sym: string) {
  for (const t of list) {
    yield [t.ticket_number, format_date_time(t.transaction_date), persons_text(t, mode), payment_text(t), format_amount(sym, t.total_amount)];
  }
}

function* commission_rows(list: Commission[], sym: string) {
  for (const c of list) yield [c.person_name, c.phone, c.date, format_amount(sym, c.amount)];
}

function* expense_rows(list: Expense[], sym: string) {
  for (const e of list) yield [e.description, e.category || '-', e.date, format_amount(sym, e.amount)];
}

export function build_sales_pdf(input: SalesReportInput): Uint8Array {
  const { totals, extras, daily_rows, transactions, member_mode } = input;
  const sym = clean_pdf_text(input.currency_symbol);
  const amount = (n: number) => format_amount(sym, n);
  const page = new ReportPage();
  page.title_block('Ticket Sales Report', input.period_label, input.stamp);

  page.section_heading('Summary');
  page.y = 53;
  page.style(STYLES.summary);
  page.summary_row('Total Transactions', String(totals.total_transactions));
  for (const [label, value] of mode_summary_rows(totals, member_mode)) page.summary_row(label, String(value));
  page.summary_row('Total Revenue', amount(totals.total_revenue));
  page.summary_row(`Cash (${tickets_text(totals.cash_count)})`, amount(totals.cash_revenue));
  page.summary_row(`UPI  (${tickets_text(totals.upi_count)})`, amount(totals.upi_revenue));
  if (extras.totalCommissions > 0 || extras.totalExpenses > 0) {
    page.summary_row(`Commission (${entries_text(extras.commissions.length)})`, `-${amount(extras.totalCommissions)}`);
    page.summary_row(`Expenses   (${entries_text(extras.expenses.length)})`, `-${amount(extras.totalExpenses)}`);
    page.summary_row('Net Revenue', amount(extras.netRevenue));
  }
  page.y += 6;

  if (daily_rows.length > 0) {
    page.table({
      heading: daily_rows.length === 1 ? 'Day Summary' : 'Daily Analysis',
      columns: [
        { title: 'Date', x: 37 }, { title: 'Tickets', x: 82 }, { title: 'Members', x: 128 }, { title: `Revenue (${sym})`, x: 173 },
      ],
      body: STYLES.body,
      rows: daily_rows.map((r) => [r.label, String(r.count), String(r.members), amount(r.revenue)]),
    });
    page.y += 6;
  }

  if (transactions.length > 0) {
    page.break_after(240);
    page.table({
      heading: 'All Transactions',
      columns: [
        { title: 'Ticket No.', x: 33 }, { title: 'Date & Time', x: 74 }, { title: persons_heading(member_mode), x: 113 },
        { title: 'Payment', x: 146 }, { title: `Amount (${sym})`, x: 179 },
      ],
      body: STYLES.entries,
      rows: transaction_rows(transactions, member_mode, sym),
    });
    page.y += 4;
  }

  if (extras.commissions.length > 0) {
    page.break_after(240);
    page.table({
      heading: 'Commissions',
      columns: [{ title: 'Person', x: 30 }, { title: 'Phone', x: 85 }, { title: 'Date', x: 140 }, { title: `Amount (${sym})`, x: 183 }],
      body: STYLES.entries,
      rows: commission_rows(extras.commissions, sym),
      total: { label: 'Total Commission', amount: amount(extras.totalCommissions) },
    });
    page.y += 12;
  }

  if (extras.expenses.length > 0) {
    page.break_after(230);
    page.table({
      heading: 'Expenses',
      columns: [{ title: 'Description', x: 37 }, { title: 'Category', x: 82 }, { title: 'Date', x: 128 }, { title: `Amount (${sym})`, x: 173 }],
      body: STYLES.entries,
      rows: expense_rows(extras.expenses, sym),
      total: { label: 'Total Expenses', amount: amount(extras.totalExpenses) },
    });
    page.y += 12;
  }
  return page.bytes();
}
