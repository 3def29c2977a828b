// The report exports the counter's panels call, loaded on first use so the counter opens without them.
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

const exports_module = () => import('../reports/export-reports');

export const PANEL_REPORTS: PanelReports = {
  async commission(kind, entries, period_label, symbol) {
    const m = await exports_module();
    await (kind === 'pdf' ? m.export_commission_pdf : m.export_commission_xlsx)(entries, period_label, symbol);
  },
  async expenses(kind, entries, period_label, symbol) {
    const m = await exports_module();
    await (kind === 'pdf' ? m.export_expenses_pdf : m.export_expenses_xlsx)(entries, period_label, symbol);
  },
  async sales(kind, r) {
    const m = await exports_module();
    await (kind === 'pdf' ? m.export_sales_pdf : m.export_sales_xlsx)(r.transactions, r.totals, r.daily, r.period_label, r.symbol, r.extras, r.mode);
  },
};
