// What each report document is built from. Plain data, so it can be handed to a worker.
import type { Commission, Expense, Transaction } from '../store/types';
import type { DailyRow, ReportExtras, SalesTotals } from './report-types';

export interface SalesReportInput {
  transactions: Transaction[];
  totals: SalesTotals;
  daily_rows: DailyRow[];
  period_label: string;
  currency_symbol: string;
  extras: ReportExtras;
  member_mode: string | undefined; // a MemberMode, or whatever was stored
  /** The generation stamp, taken when the report was asked for. */
  stamp: string;
}

export interface CommissionReportInput {
  commissions: Commission[];
  period_label: string;
  currency_symbol: string;
  stamp: string;
}

export interface ExpensesReportInput {
  expenses: Expense[];
  period_label: string;
  currency_symbol: string;
  stamp: string;
}

export type ReportRequest =
  | { kind: 'sales'; input: SalesReportInput }
  | { kind: 'commission'; input: CommissionReportInput }
  | { kind: 'expenses'; input: ExpensesReportInput };

export type ReportFormat = 'pdf' | 'xlsx';

export const REPORT_BASE_NAMES = {
  sales: 'ticket-report',
  commission: 'commission-ledger',
  expenses: 'expenses-report',
} as const;
