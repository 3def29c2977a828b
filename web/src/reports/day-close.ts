// The figures of a day close: everything recorded since the previous close (the first close starts
// at the local midnight of its day), summed as Today's Summary sums it.
import type { Commission, DayClose, Expense, MemberMode, NewDayClose, Transaction } from '../store/types';
import { round2 } from './report-text';
import { compute_sales_totals, sum_amounts } from './sales-totals';

export interface CloseLists {
  transactions: readonly Readonly<Transaction>[];
  commissions: readonly Readonly<Commission>[];
  expenses: readonly Readonly<Expense>[];
}

export interface CloseSettings {
  member_mode?: string; // a MemberMode, or whatever was stored
  currency: string;
  currency_symbol: string;
}

/** The closes' moments are milliseconds apart at least, so each record falls into one close only. */
export function close_start(previous: Pick<DayClose, 'closed_at'> | null, now: Date): number {
  const after_previous = previous ? Date.parse(previous.closed_at) + 1 : Number.NaN;
  if (Number.isFinite(after_previous)) return after_previous;
  return new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
}

/** When an entry was recorded; an entry without a readable `created_at` counts from the midnight of its date. */
function entry_moment(entry: { created_at?: unknown; date?: unknown }): number {
  const created = typeof entry.created_at === 'string' ? Date.parse(entry.created_at) : Number.NaN;
  if (Number.isFinite(created)) return created;
  const day = typeof entry.date === 'string' ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(entry.date) : null;
  return day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])).getTime() : Number.NaN;
}

const within = (at: number, start: number, end: number) => at >= start && at <= end;

const as_mode = (mode: unknown): MemberMode => (mode === 'adult_child' || mode === 'male_female_child' ? mode : 'members');

/** The figures of a close taken at `now`, after `previous` (the latest close so far, or null). */
export function compute_day_close(lists: CloseLists, previous: Pick<DayClose, 'closed_at'> | null, now: Date, settings: CloseSettings): NewDayClose {
  const start = close_start(previous, now);
  const end = now.getTime();
  const tickets = lists.transactions.filter((t) => t && within(Date.parse(t.transaction_date), start, end));
  const commissions = lists.commissions.filter((c) => c && within(entry_moment(c), start, end));
  const expenses = lists.expenses.filter((e) => e && within(entry_moment(e), start, end));
  const totals = compute_sales_totals(tickets, settings.currency_symbol);
  const total_commissions = round2(sum_amounts(commissions));
  const total_expenses = round2(sum_amounts(expenses));
  const by_time = [...tickets].sort((a, b) => Date.parse(a.transaction_date) - Date.parse(b.transaction_date));

  return {
    closed_at: now.toISOString(),
    covers_from: new Date(start).toISOString(),
    first_ticket: by_time[0]?.ticket_number ?? null,
    last_ticket: by_time[by_time.length - 1]?.ticket_number ?? null,
    member_mode: as_mode(settings.member_mode),
    currency: settings.currency,
    currency_symbol: settings.currency_symbol,
    ticket_count: totals.total_transactions,
    total_persons: totals.total_members,
    total_adults: totals.total_adults,
    total_children: totals.total_children,
    total_males: totals.total_males,
    total_females: totals.total_females,
    total_revenue: round2(totals.total_revenue),
    cash_revenue: round2(totals.cash_revenue),
    upi_revenue: round2(totals.upi_revenue),
    cash_count: totals.cash_count,
    upi_count: totals.upi_count,
    total_commissions,
    commission_count: commissions.length,
    total_expenses,
    expense_count: expenses.length,
    net_revenue: round2(totals.total_revenue - total_commissions - total_expenses),
  };
}

/** The latest close: the list is newest first, but the number decides. */
export function latest_close<T extends Pick<DayClose, 'number'>>(closes: readonly T[]): T | null {
  let latest: T | null = null;
  for (const c of closes) if (c && (latest === null || c.number > latest.number)) latest = c;
  return latest;
}

/** The close that covers a ticket, if any. */
export function close_covering<T extends Pick<DayClose, 'covers_from' | 'closed_at'>>(closes: readonly T[], ticket: Pick<Transaction, 'transaction_date'>): T | null {
  const at = Date.parse(ticket.transaction_date);
  if (!Number.isFinite(at)) return null;
  return closes.find((c) => c && within(at, Date.parse(c.covers_from), Date.parse(c.closed_at))) ?? null;
}

/** The person categories a close shows, by the mode it was taken in. */
export function close_categories(close: DayClose): [label: string, count: number][] {
  switch (close.member_mode) {
    case 'adult_child':
      return [
        ['Adults', close.total_adults],
        ['Children', close.total_children],
        ['Total Persons', close.total_persons],
      ];
    case 'male_female_child':
      return [
        ['Males', close.total_males],
        ['Females', close.total_females],
        ['Children', close.total_children],
        ['Total Persons', close.total_persons],
      ];
    default:
      return [['Members', close.total_persons]];
  }
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Local DD/MM/YYYY HH:MM:SS of a timestamp; two closes of one minute must still read apart. */
export function format_close_moment(timestamp: string): string {
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return '';
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()} ${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}`;
}

/** "20251207-QORV-001 – 20251207-QORV-014", or "No tickets". */
export function close_ticket_range(close: Pick<DayClose, 'first_ticket' | 'last_ticket'>): string {
  if (!close.first_ticket) return 'No tickets';
  return close.first_ticket === close.last_ticket ? close.first_ticket : `${close.first_ticket} – ${close.last_ticket}`;
}
