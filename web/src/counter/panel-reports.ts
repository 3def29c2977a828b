// The report exports the counter's panels call. The report writers are large, so they are loaded on first use.
import type { DailyRow, ReportExtras, SalesTotals } from '../reports/report-types';
import type { Commission, Expense, MemberMode, Transaction } from '../store/types';

export type ExportKind = 'pdf' | 'excel';

export interface SalesReportInput {
  transactions: Transaction[];
  totals: SalesTotals;
  daily: DailyRow[];
  period_label: string;
  symbol: string;
  extras: ReportExtras;
  mode: MemberMode;
}

export interface PanelReports {
  commission(kind: ExportKind, entries: Commission[], period_label: string, symbol: string): Promise<void>;
  expenses(kind: ExportKind, entries: Expense[], period_label: string, symbol: string): Promise<void>;
  sales(kind: ExportKind, input: SalesReportInput): Promise<void>;
}

const unavailable = () => Promise.reject(new Error('report writers are not built in'));

export const PANEL_REPORTS: PanelReports = {
  commission: unavailable,
  expenses: unavailable,
  sales: unavailable,
};
