// The six export buttons of the Reports tab and the report calls behind them.
import type { MemberMode } from '../../store/types';
import type { Commission, Expense, Transaction } from '../../store/types';
import type { DailyRow, ReportExtras, SalesTotals } from '../../reports/report-types';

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

export async function export_sales(format: ExportFormat, report: SalesExport): Promise<void> {
  void format;
  void report;
  throw new Error('Report exports are not available yet');
}

export async function export_commissions(format: ExportFormat, commissions: Commission[], period_label: string, currency_symbol: string): Promise<void> {
  void [format, commissions, period_label, currency_symbol];
  throw new Error('Report exports are not available yet');
}

export async function export_expenses(format: ExportFormat, expenses: Expense[], period_label: string, currency_symbol: string): Promise<void> {
  void [format, expenses, period_label, currency_symbol];
  throw new Error('Report exports are not available yet');
}
