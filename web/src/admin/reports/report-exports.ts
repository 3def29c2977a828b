// The six export buttons of the Reports tab and the report calls behind them. The report code is
// loaded on the first export, so the console opens without it.
import type { DailyRow, ReportExtras, SalesTotals } from '../../reports/report-types';
import type { Commission, Expense, MemberMode, Transaction } from '../../store/types';

export type ExportFormat = 'pdf' | 'xlsx';

export interface SalesExport {
  transactions: Transaction[];
  totals: SalesTotals;
  rows: DailyRow[];
  period_label: string;
  currency_symbol: string;
  extras: ReportExtras;
  member_mode: MemberMode;
}

const load = () => import('../../reports/export-reports');

export async function export_sales(format: ExportFormat, r: SalesExport): Promise<void> {
  const reports = await load();
  const run = format === 'pdf' ? reports.export_sales_pdf : reports.export_sales_xlsx;
  await run(r.transactions, r.totals, r.rows, r.period_label, r.currency_symbol, r.extras, r.member_mode);
}

export async function export_commissions(format: ExportFormat, commissions: Commission[], period_label: string, currency_symbol: string): Promise<void> {
  const reports = await load();
  await (format === 'pdf' ? reports.export_commission_pdf : reports.export_commission_xlsx)(commissions, period_label, currency_symbol);
}

export async function export_expenses(format: ExportFormat, expenses: Expense[], period_label: string, currency_symbol: string): Promise<void> {
  const reports = await load();
  await (format === 'pdf' ? reports.export_expenses_pdf : reports.export_expenses_xlsx)(expenses, period_label, currency_symbol);
}
