// What a sales report adds about its period: the period's commissions and expenses and the net.
import type { Commission, Expense } from '../store/types';
import type { ReportExtras } from './report-types';
import { sum_amounts } from './sales-totals';

export function build_report_extras(
  commissions: Commission[],
  expenses: Expense[],
  total_revenue: number,
): ReportExtras {
  const totalCommissions = sum_amounts(commissions);
  const totalExpenses = sum_amounts(expenses);
  return { commissions, expenses, totalCommissions, totalExpenses, netRevenue: total_revenue - totalCommissions - totalExpenses };
}
