// What the views call: each export builds its document off the page's thread and saves it.
// Each completes when the save has completed (or the fallback download has started).
import type { Commission, Expense, Transaction } from '../store/types';
import { generate_report } from './generate-report';
import { REPORT_BASE_NAMES, type ReportFormat, type ReportRequest } from './report-inputs';
import { generation_stamp, report_file_name } from './report-text';
import type { DailyRow, ReportExtras, SalesTotals } from './report-types';
import { save_report } from './save-report';

const FILTER_NAMES: Record<ReportFormat, string> = { pdf: 'PDF Document', xlsx: 'Excel Spreadsheet' };

async function export_report(format: ReportFormat, request: ReportRequest, now: Date): Promise<void> {
  const bytes = await generate_report(format, request);
  await save_report(bytes, report_file_name(REPORT_BASE_NAMES[request.kind], format, now), FILTER_NAMES[format], format);
}

function sales_export(format: ReportFormat) {
  return (
    transactions: Transaction[],
    totals: SalesTotals,
    daily_rows: DailyRow[],
    period_label: string,
    currency_symbol: string,
    extras: ReportExtras,
    member_mode: string | undefined, // a MemberMode, or whatever was stored
  ): Promise<void> => {
    const now = new Date();
    const input = { transactions, totals, daily_rows, period_label, currency_symbol, extras, member_mode: member_mode ?? 'members', stamp: generation_stamp(now) };
    return export_report(format, { kind: 'sales', input }, now);
  };
}

function commission_export(format: ReportFormat) {
  return (commissions: Commission[], period_label: string, currency_symbol: string): Promise<void> => {
    const now = new Date();
    return export_report(format, { kind: 'commission', input: { commissions, period_label, currency_symbol, stamp: generation_stamp(now) } }, now);
  };
}

function expenses_export(format: ReportFormat) {
  return (expenses: Expense[], period_label: string, currency_symbol: string): Promise<void> => {
    const now = new Date();
    return export_report(format, { kind: 'expenses', input: { expenses, period_label, currency_symbol, stamp: generation_stamp(now) } }, now);
  };
}

export const export_sales_pdf = sales_export('pdf');
export const export_sales_xlsx = sales_export('xlsx');
export const export_commission_pdf = commission_export('pdf');
export const export_commission_xlsx = commission_export('xlsx');
export const export_expenses_pdf = expenses_export('pdf');
export const export_expenses_xlsx = expenses_export('xlsx');
