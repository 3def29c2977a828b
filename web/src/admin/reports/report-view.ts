// What the Reports tab shows for a period: pure derivations from the console's lists and settings.
import { group_commissions_by_person } from '../../reports/groupings';
import { filter_dated_by_period } from '../../reports/period-bounds';
import { build_report_extras } from '../../reports/report-extras';
import { format_amount } from '../../reports/report-text';
import type { PersonTotal, ReportExtras, SalesTotals } from '../../reports/report-types';
import type { Commission, Expense, MemberMode } from '../../store/types';
import { period_sales, type PeriodSales, type ReportIndex } from './report-index';

export type Period = 'today' | 'week' | 'month' | 'year' | 'custom';

export const PERIODS: ReadonlyArray<readonly [Period, string]> = [
  ['today', 'Today'],
  ['week', 'This Week'],
  ['month', 'This Month'],
  ['year', 'This Year'],
  ['custom', 'Custom'],
];

export interface PeriodChoice {
  period: Period;
  /** YYYY-MM-DD or empty; used only for a custom period. */
  from: string;
  to: string;
}

export const INITIAL_CHOICE: PeriodChoice = { period: 'today', from: '', to: '' };

export interface SalesView extends PeriodSales {
  period_label: string;
  member_mode: MemberMode;
}

export interface LedgerView {
  commissions: Commission[];
  expenses: Expense[];
  extras: ReportExtras;
  persons: PersonTotal[];
}

export function period_label(period: Period): string {
  return PERIODS.find(([value]) => value === period)?.[1] ?? 'Custom';
}

export function derive_sales(
  index: ReportIndex,
  choice: PeriodChoice,
  currency_symbol: string,
  member_mode: MemberMode | undefined,
  now: Date = new Date(),
): SalesView {
  return { ...period_sales(index, choice, currency_symbol, now), period_label: period_label(choice.period), member_mode: member_mode ?? 'members' };
}

export function derive_ledgers(
  commissions_all: readonly Commission[],
  expenses_all: readonly Expense[],
  choice: PeriodChoice,
  total_revenue: number,
  now: Date = new Date(),
): LedgerView {
  const commissions = filter_dated_by_period(commissions_all, choice.period, choice.from, choice.to, now);
  const expenses = filter_dated_by_period(expenses_all, choice.period, choice.from, choice.to, now);
  return {
    commissions,
    expenses,
    extras: build_report_extras(commissions, expenses, total_revenue),
    persons: group_commissions_by_person(commissions),
  };
}

// ---- texts --------------------------------------------------------------------------------

/** The settings' symbol directly followed by the amount with two decimals (a minus sign after the symbol). */
export const money = (symbol: string, amount: number): string => format_amount(symbol, amount);

export const tickets_text = (count: number): string => `${count} ${count === 1 ? 'ticket' : 'tickets'}`;

export const entries_text = (count: number): string => `${count} ${count === 1 ? 'entry' : 'entries'}`;

export function analysis_title(period: Period, row_count: number): { title: string; count: string } {
  const title = period === 'year' ? 'Monthly Analysis' : row_count === 1 ? 'Day Summary' : 'Daily Analysis';
  return { title, count: `(${row_count} ${period === 'year' ? 'months' : 'days'})` };
}

export interface StatCard {
  label: string;
  value: number;
}

/** The count cards between "Transactions" and "Total Revenue", by person-category mode. */
export function count_cards(totals: SalesTotals, mode: string): StatCard[] {
  const cards: StatCard[] = [{ label: 'Transactions', value: totals.total_transactions }];
  switch (mode) {
    case 'adult_child':
      cards.push({ label: 'Adults', value: totals.total_adults }, { label: 'Children', value: totals.total_children });
      break;
    case 'male_female_child':
      cards.push(
        { label: 'Male', value: totals.total_males },
        { label: 'Female', value: totals.total_females },
        { label: 'Children', value: totals.total_children },
      );
      break;
    default:
      cards.push({ label: 'Total Members', value: totals.total_members });
  }
  return cards;
}
