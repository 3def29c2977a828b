// Shapes shared by the report computations and the document builders.
import type { Commission, Expense } from '../store/types';

/** "today" | "week" | "month" | "year" | "custom"; any other text is treated as "custom". */
export type ReportPeriod = 'today' | 'week' | 'month' | 'year' | 'custom' | (string & {});

/** Start included, end excluded, both in milliseconds since 1970. */
export interface PeriodBounds {
  start: number;
  end: number;
}

export interface SalesTotals {
  total_transactions: number;
  total_persons: number;
  total_members: number;
  total_revenue: number;
  member_revenue: number;
  cash_revenue: number;
  upi_revenue: number;
  cash_count: number;
  upi_count: number;
  currency_symbol: string;
  total_adults: number;
  total_children: number;
  total_males: number;
  total_females: number;
}

export interface DailyRow {
  label: string;
  count: number;
  members: number;
  revenue: number;
}

export interface PersonTotal {
  name: string;
  phone: string;
  entries: Commission[];
  total: number;
}

export interface CategoryTotal {
  category: string;
  total: number;
}

/** What a sales report adds about the same period. */
export interface ReportExtras {
  commissions: Commission[];
  expenses: Expense[];
  totalCommissions: number;
  totalExpenses: number;
  netRevenue: number;
}
