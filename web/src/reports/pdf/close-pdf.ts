// The "Day Close" document: one close's recorded figures on an A4 page.
import { close_categories, close_clock_note, close_ticket_range, format_close_moment } from '../day-close';
import { entries_text, tickets_text } from '../report-cells';
import { clean_pdf_text, format_amount } from '../report-text';
import type { DayClose } from '../../store/types';
import { ReportPage, STYLES } from './pdf-page';

export function build_close_pdf(close: DayClose, stamp: string): Uint8Array {
  const sym = clean_pdf_text(close.currency_symbol);
  const amount = (n: number) => format_amount(sym, n);
  const page = new ReportPage();
  page.title_block(`Day Close #${close.number}`, `${format_close_moment(close.covers_from)} to ${format_close_moment(close.closed_at)}`, stamp);

  const clock_note = close_clock_note(close);
  if (clock_note) {
    // Under the period it qualifies, wrapped to the page.
    page.style(STYLES.summary);
    const lines = page.doc.splitTextToSize(clean_pdf_text(clock_note), 170) as string[];
    page.doc.text(lines, 105, page.y - 5, { align: 'center' });
    page.y += lines.length * 5;
  }
  page.section_heading('Summary');
  page.y += 7;
  page.style(STYLES.summary);
  page.summary_row('Closed', format_close_moment(close.closed_at));
  page.summary_row('Tickets', close_ticket_range(close).replace('–', '-'));
  page.summary_row('Total Transactions', String(close.ticket_count));
  for (const [label, count] of close_categories(close)) page.summary_row(label === 'Members' ? 'Total Members' : label, String(count));
  page.summary_row('Total Revenue', amount(close.total_revenue));
  page.summary_row(`Cash (${tickets_text(close.cash_count)})`, amount(close.cash_revenue));
  page.summary_row(`UPI  (${tickets_text(close.upi_count)})`, amount(close.upi_revenue));
  page.summary_row(`Commission (${entries_text(close.commission_count)})`, `-${amount(close.total_commissions)}`);
  page.summary_row(`Expenses   (${entries_text(close.expense_count)})`, `-${amount(close.total_expenses)}`);
  page.summary_row('Net Revenue', amount(close.net_revenue));
  return page.bytes();
}
