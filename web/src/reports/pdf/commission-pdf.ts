// The "Commission Ledger" document.
import type { CommissionReportInput } from '../report-inputs';
import { group_commissions_by_person } from '../groupings';
import { clean_pdf_text, format_amount } from '../report-text';
import { sum_amounts } from '../sales-totals';
import { ReportPage, STYLES } from './pdf-page';

export function build_commission_pdf(input: CommissionReportInput): Uint8Array {
  const { commissions } = input;
  const sym = clean_pdf_text(input.currency_symbol);
  const amount = (n: number) => format_amount(sym, n);
  const persons = group_commissions_by_person(commissions);
  const grand_total = amount(sum_amounts(commissions));
  const page = new ReportPage();
  page.title_block('Commission Ledger', input.period_label, input.stamp);

  // Drawn also without commissions: the heading, the header band and a grand total of 0.00.
  page.table({
    heading: 'Per-Person Summary',
    columns: [{ title: 'Person', x: 35 }, { title: 'Phone', x: 90 }, { title: 'Entries', x: 135 }, { title: `Total (${sym})`, x: 178 }],
    body: STYLES.body,
    rows: persons.map((p) => [p.name, p.phone, String(p.entries.length), amount(p.total)]),
    total: { label: 'Grand Total', amount: grand_total },
  });
  page.y += 14;

  if (commissions.length > 0) {
    page.break_after(240);
    page.table({
      heading: 'All Commission Entries',
      columns: [
        { title: 'Person', x: 30 }, { title: 'Phone', x: 75 }, { title: 'Date', x: 120 }, { title: 'Notes', x: 155 },
        { title: `Amount (${sym})`, x: 186 },
      ],
      body: STYLES.entries,
      rows: commissions.map((c) => [c.person_name, c.phone, c.date, c.notes || '-', amount(c.amount)]),
      total: { label: 'Total Commission', amount: grand_total },
    });
  }
  return page.bytes();
}
