// The console's transactions grouped by local calendar day, built once per list. A period change
// then adds up the days inside it instead of reading a year of timestamps again: reading local
// dates is the costly part, and the Reports tab must change period within one short task.
import { daily_breakdown } from '../../reports/daily-breakdown';
import { filter_transactions_by_period, period_bounds } from '../../reports/period-bounds';
import type { DailyRow, SalesTotals } from '../../reports/report-types';
import { compute_sales_totals } from '../../reports/sales-totals';
import type { Transaction } from '../../store/types';
import type { PeriodChoice } from './report-view';

const DAY_MS = 86_400_000;
const OFFSET_BUCKET_MS = 900_000; // time-zone offsets change on quarter hours at the finest

export interface DayGroup {
  /** Local midnight of the day, in ms. */
  midnight: number;
  year: number;
  /** 0-based, as Date has it. */
  month: number;
  day: number;
  /** The day's transactions in store order. */
  transactions: Transaction[];
  /** `compute_sales_totals` of the day, without a symbol. */
  totals: SalesTotals;
}

export interface ReportIndex {
  list: readonly Transaction[];
  /** Ascending by day. */
  days: DayGroup[];
  /** The dated transactions are newest first, so days concatenated newest first keep store order. */
  newest_first: boolean;
}

/** Local day number of an instant; the zone's offset is looked up once per quarter hour. */
function day_reader() {
  const offsets = new Map<number, number>();
  return (ms: number): number => {
    const bucket = Math.floor(ms / OFFSET_BUCKET_MS);
    let offset = offsets.get(bucket);
    if (offset === undefined) {
      offset = new Date(ms).getTimezoneOffset() * 60_000;
      offsets.set(bucket, offset);
    }
    return Math.floor((ms - offset) / DAY_MS);
  };
}

/** Groups transactions by local day, a stretch of the list at a time. */
function index_builder(list: readonly Transaction[]) {
  const local_day = day_reader();
  const groups = new Map<number, Transaction[]>();
  let newest_first = true;
  let previous = Infinity;
  return {
    add(from: number, to: number): void {
      for (let i = from; i < to; i++) {
        const t = list[i]!;
        const ms = Date.parse(t.transaction_date);
        if (Number.isNaN(ms)) continue; // outside every period
        if (ms > previous) newest_first = false;
        previous = ms;
        const day = local_day(ms);
        const group = groups.get(day);
        if (group) group.push(t);
        else groups.set(day, [t]);
      }
    },
    keys: (): number[] => [...groups.keys()].sort((a, b) => a - b),
    day(key: number): DayGroup {
      const transactions = groups.get(key)!;
      const first = new Date(transactions[0]!.transaction_date);
      const [year, month, day] = [first.getFullYear(), first.getMonth(), first.getDate()];
      return { midnight: new Date(year, month, day).getTime(), year, month, day, transactions, totals: compute_sales_totals(transactions, '') };
    },
    index: (days: DayGroup[]): ReportIndex => ({ list, days, newest_first }),
  };
}

export function build_report_index(list: readonly Transaction[]): ReportIndex {
  const builder = index_builder(list);
  builder.add(0, list.length);
  return builder.index(builder.keys().map((key) => builder.day(key)));
}

/**
 * The same index built `slice` transactions (and days) at a time, awaiting `pause` between
 * slices so the page stays responsive; null once `job.cancelled` is set.
 */
export async function build_report_index_in_slices(
  list: readonly Transaction[],
  pause: () => Promise<void>,
  slice: number,
  job: { cancelled: boolean } = { cancelled: false },
): Promise<ReportIndex | null> {
  const builder = index_builder(list);
  for (let from = 0; from < list.length; from += slice) {
    builder.add(from, Math.min(list.length, from + slice));
    await pause();
    if (job.cancelled) return null;
  }
  const keys = builder.keys();
  const days: DayGroup[] = [];
  // A day's totals cost about as much as reading its tickets did.
  let since_pause = 0;
  for (const key of keys) {
    const day = builder.day(key);
    days.push(day);
    since_pause += day.transactions.length;
    if (since_pause >= slice) {
      since_pause = 0;
      await pause();
      if (job.cancelled) return null;
    }
  }
  return builder.index(days);
}

function add_totals(sum: SalesTotals, part: SalesTotals): void {
  for (const key of Object.keys(part) as Array<keyof SalesTotals>) {
    if (key !== 'currency_symbol') sum[key] += part[key];
  }
}

export interface PeriodSales {
  transactions: Transaction[];
  totals: SalesTotals;
  rows: DailyRow[];
  days: DayGroup[];
}

// Row labels come from daily_breakdown itself, asked about one ticket of the day or month.
const day_labels = new WeakMap<DayGroup, string>();
function label_of(group: DayGroup, period: string): string {
  if (period === 'year') return daily_breakdown([group.transactions[0]!], 'year')[0]!.label;
  let label = day_labels.get(group);
  if (label === undefined) {
    label = daily_breakdown([group.transactions[0]!], 'today')[0]!.label;
    day_labels.set(group, label);
  }
  return label;
}

/** The period's transactions, totals and breakdown rows, as the report functions give them. */
export function period_sales(index: ReportIndex, choice: PeriodChoice, currency_symbol: string, now: Date = new Date()): PeriodSales {
  const { start, end } = period_bounds(choice.period, choice.from, choice.to, now);
  const days = index.days.filter((g) => g.midnight >= start && g.midnight < end);
  const totals = compute_sales_totals([], currency_symbol);
  for (const g of days) add_totals(totals, g.totals);

  let transactions: Transaction[];
  if (index.newest_first) {
    // One native copy of the days' lists instead of a year of single pushes.
    transactions = ([] as Transaction[]).concat(...days.map((g) => g.transactions).reverse());
  } else {
    transactions = filter_transactions_by_period(index.list, choice.period, choice.from, choice.to, now);
  }

  const rows: DailyRow[] = [];
  let last_month = '';
  for (const g of days) {
    const month = `${g.year}-${g.month}`;
    if (choice.period === 'year' && month === last_month) {
      const row = rows[rows.length - 1]!;
      row.count += g.totals.total_transactions;
      row.members += g.totals.total_members;
      row.revenue += g.totals.total_revenue;
      continue;
    }
    last_month = month;
    rows.push({ label: label_of(g, choice.period), count: g.totals.total_transactions, members: g.totals.total_members, revenue: g.totals.total_revenue });
  }
  return { transactions, totals, rows, days };
}
