// Sheets of the commission ledger and expenses spreadsheets.
import { group_commissions_by_person, group_expenses_by_category } from '../groupings';
import type { CommissionReportInput, ExpensesReportInput } from '../report-inputs';
import { clean_pdf_text, round2 } from '../report-text';
import { sum_amounts } from '../sales-totals';
import type { WorkbookSheet } from './workbook';

export function commission_sheets(input: CommissionReportInput): WorkbookSheet[] {
  const sym = clean_pdf_text(input.currency_symbol);
  const grand_total = round2(sum_amounts(input.commissions));
  return [
    {
      name: 'Ledger',
      rows: [
        ['Commission Ledger'],
        [`Period: ${input.period_label}`],
        [input.stamp],
        [],
        ['Person', 'Phone', 'Entries', `Total (${sym})`],
        ...group_commissions_by_person(input.commissions).map((p) => [p.name, p.phone, p.entries.length, round2(p.total)]),
        [],
        ['Grand Total', '', '', grand_total],
      ],
    },
    {
      name: 'All Entries',
      rows: [
        ['Person', 'Phone', 'Date', 'Notes', `Amount (${sym})`],
        ...input.commissions.map((c) => [c.person_name, c.phone, c.date, c.notes ?? '', round2(c.amount)]),
        [],
        ['Total', '', '', '', grand_total],
      ],
    },
  ];
}

export function expenses_sheets(input: ExpensesReportInput): WorkbookSheet[] {
  const sym = clean_pdf_text(input.currency_symbol);
  const grand_total = round2(sum_amounts(input.expenses));
  return [
    {
      name: 'Summary',
      rows: [
        ['Expenses Report'],
        [`Period: ${input.period_label}`],
        [input.stamp],
        [],
        ['Category', `Total (${sym})`],
        ...group_expenses_by_category(input.expenses).map((c) => [c.category, round2(c.total)]),
        [],
        ['Grand Total', grand_total],
      ],
    },
    {
      name: 'All Entries',
      rows: [
        ['Description', 'Category', 'Date', 'Notes', `Amount (${sym})`],
        ...input.expenses.map((e) => [e.description, e.category ?? '', e.date, e.notes ?? '', round2(e.amount)]),
        [],
        ['Total', '', '', '', grand_total],
      ],
    },
  ];
}
