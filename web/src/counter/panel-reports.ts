// The report exports the counter's panels call. The report writers are large, so they are loaded on first use.
import type { Commission, Expense, MemberMode, Transaction } from '../store/types';

export interface SalesReportInput {
  transactions: Transaction[];
  commissions: Commission[];
  expenses: Expense[];
  symbol: string;
  mode: MemberMode;
}

export interface PanelReports {
  commission(kind: 'pdf' | 'excel', entries: Commission[], period_label: string, symbol: string): Promise<void>;
  expenses(kind: 'pdf' | 'excel', entries: Expense[], period_label: string, symbol: string): Promise<void>;
  sales(kind: 'pdf' | 'excel', input: SalesReportInput, period_label: string): Promise<void>;
}

const unavailable = () => Promise.reject(new Error('report writers are not built in'));

export const PANEL_REPORTS: PanelReports = {
  commission: unavailable,
  expenses: unavailable,
  sales: unavailable,
};
