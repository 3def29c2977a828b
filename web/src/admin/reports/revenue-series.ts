// Cash and UPI revenue per day (per month for a year, or for ranges too long to read day by day).
import { is_cash, count_of } from '../../reports/sales-totals';
import type { Transaction } from '../../store/types';
import type { Period } from './report-view';

export interface RevenuePoint {
  /** YYYY-MM-DD, or YYYY-MM per month. */
  key: string;
  /** Short axis label: "07 Dec", or "Dec 2025" per month. */
  label: string;
  /** Long label for tooltips and the figures table: "Sun, 07 Dec 2025", or "December 2025". */
  full_label: string;
  cash: number;
  upi: number;
}

export interface RevenueSeries {
  by_month: boolean;
  points: RevenuePoint[];
}

/** Beyond this many days a custom range is drawn per month; a bar per day would be too thin to read. */
export const MAX_DAY_BARS = 400;

const short_day = new Intl.DateTimeFormat('en-IN', { day: '2-digit', month: 'short' });
const long_day = new Intl.DateTimeFormat('en-IN', { weekday: 'short', day: '2-digit', month: 'short', year: 'numeric' });
const short_month = new Intl.DateTimeFormat('en-IN', { month: 'short', year: 'numeric' });
const long_month = new Intl.DateTimeFormat('en-IN', { month: 'long', year: 'numeric' });

const pad2 = (n: number) => String(n).padStart(2, '0');

interface Group {
  year: number;
  month: number;
  day: number;
  cash: number;
  upi: number;
}

/** Only days and months with sales get a bar, as in the analysis table. */
export function revenue_series(transactions: readonly Transaction[], period: Period): RevenueSeries {
  const days = new Map<string, Group>();
  for (const t of transactions) {
    const when = new Date(t.transaction_date);
    if (Number.isNaN(when.getTime())) continue;
    const key = `${when.getFullYear()}-${pad2(when.getMonth() + 1)}-${pad2(when.getDate())}`;
    let group = days.get(key);
    if (!group) {
      group = { year: when.getFullYear(), month: when.getMonth(), day: when.getDate(), cash: 0, upi: 0 };
      days.set(key, group);
    }
    if (is_cash(t)) group.cash += count_of(t.total_amount);
    else group.upi += count_of(t.total_amount);
  }
  const by_month = period === 'year' || days.size > MAX_DAY_BARS;
  const groups = by_month ? merge_months(days) : days;
  const points = [...groups.keys()].sort().map((key) => {
    const g = groups.get(key)!;
    const first = new Date(g.year, g.month, by_month ? 1 : g.day);
    return {
      key,
      label: (by_month ? short_month : short_day).format(first),
      full_label: (by_month ? long_month : long_day).format(first),
      cash: g.cash,
      upi: g.upi,
    };
  });
  return { by_month, points };
}

function merge_months(days: Map<string, Group>): Map<string, Group> {
  const months = new Map<string, Group>();
  for (const [key, g] of days) {
    const month_key = key.slice(0, 7);
    const m = months.get(month_key);
    if (m) {
      m.cash += g.cash;
      m.upi += g.upi;
    } else months.set(month_key, { ...g, day: 1 });
  }
  return months;
}

/** A rounded top for the value axis and its evenly spaced ticks (1, 2 or 5 times a power of ten). */
export function value_ticks(max: number, count = 4): number[] {
  if (!(max > 0)) return [0];
  const raw = max / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= raw) ?? 10 * power;
  const ticks: number[] = [];
  for (let v = 0; v < max + step - 1e-9; v += step) ticks.push(Math.round(v * 1e6) / 1e6);
  return ticks;
}
