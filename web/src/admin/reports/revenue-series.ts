// Cash and UPI revenue per day (per month for a year, or for ranges too long to read day by day).
import type { DayGroup } from './report-index';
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

/** One bar per day with sales, or per month for a year and for ranges too long to read day by day. */
export function revenue_series(days: readonly DayGroup[], period: Period): RevenueSeries {
  const by_month = period === 'year' || days.length > MAX_DAY_BARS;
  const points: RevenuePoint[] = [];
  let last = '';
  for (const g of days) {
    const key = by_month ? `${g.year}-${String(g.month + 1).padStart(2, '0')}` : `${g.year}-${String(g.month + 1).padStart(2, '0')}-${String(g.day).padStart(2, '0')}`;
    if (key === last) {
      const point = points[points.length - 1]!;
      point.cash += g.totals.cash_revenue;
      point.upi += g.totals.upi_revenue;
      continue;
    }
    last = key;
    const first = new Date(g.year, g.month, by_month ? 1 : g.day);
    points.push({
      key,
      label: (by_month ? short_month : short_day).format(first),
      full_label: (by_month ? long_month : long_day).format(first),
      cash: g.totals.cash_revenue,
      upi: g.totals.upi_revenue,
    });
  }
  return { by_month, points };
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
