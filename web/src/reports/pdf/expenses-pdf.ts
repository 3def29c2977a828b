// The "Expenses Report" document.
import type { ExpensesReportInput } from '../report-inputs';
import { group_expenses_by_category } from '../groupings';
import { clean_pdf_text, format_amount } from '../report-text';
import { sum_amounts } from '../sales-totals';
import { ReportPage, STYLES } from './pdf-page';

export function build_expenses_pdf(input: ExpensesReportInput): Uint8Array {
  const { expenses } = input;
  const sym = clean_pdf_text(input.currency_symbol);
  const amount = (n: number) => format_amount(sym, n);
  const categories = group_expenses_by_category(expenses);
  const grand_total = amount(sum_amounts(expenses));
  const page = new ReportPage();
  page.title_block('Expenses Report', input.period_label, input.stamp);

  if (categories.length > 1) {
    page.table({
      heading: 'By Category',
      columns: [{ title: 'Category', x: 65 }, { title: `Amount (${sym})`, x: 150 }],
      body: STYLES.body,
      rows: categories.map((c) => [c.category, amount(c.total)]),
      total: { label: 'Total', amount: grand_total },
    });
    page.y += 14;
  }

  if (expenses.length > 0) {
    page.break_after(240);
    page.table({
      heading: 'All Expense Entries',
      columns: [
        { title: 'Description', x: 37 }, { title: 'Category', x: 82 }, { title: 'Date', x: 120 }, { title: 'Notes', x: 155 },
        { title: `Amount (${sym})`, x: 185 },
      ],
      body: STYLES.entries,
      rows: expenses.map((e) => [e.description, e.category || '-', e.date, e.notes || '-', amount(e.amount)]),
      total: { label: 'Total Expenses', amount: grand_total },
    });
  }
  return page.bytes();
}
