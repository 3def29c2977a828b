// The figures of a day close: every record made since the previous close, summed as Today's Summary
// sums it. Lists are newest first whatever the clock said, so the records above the newest one an
// earlier close counted or saw are the new ones. Closes that kept no ids, and the first close (from
// the local midnight of its day), go by the records' times.
import type { CloseBoundary, Commission, DayClose, Expense, MemberMode, NewDayClose, Transaction } from '../store/types';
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

/** What a later close needs of an earlier one. */
export type EarlierClose = Pick<DayClose, 'number' | 'closed_at'> & Partial<Pick<DayClose, 'record_ids' | 'newest_ids'>>;

type ListName = keyof CloseLists;
const LIST_NAMES: readonly ListName[] = ['transactions', 'commissions', 'expenses'];

/** Where a close's period starts: a millisecond after the previous close, or the local midnight of its day for the first. */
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

interface AnyRecord {
  id?: unknown;
  transaction_date?: unknown;
  created_at?: unknown;
  date?: unknown;
}

/** The moment the time rule goes by. */
function record_moment(name: ListName, record: AnyRecord): number {
  if (name !== 'transactions') return entry_moment(record);
  return typeof record.transaction_date === 'string' ? Date.parse(record.transaction_date) : Number.NaN;
}

/** The clock's reading when the record was made; NaN when the record holds none. */
function clock_reading(name: ListName, record: AnyRecord): number {
  const text = name === 'transactions' ? record.transaction_date : record.created_at;
  return typeof text === 'string' ? Date.parse(text) : Number.NaN;
}

const is_record = (value: unknown): value is AnyRecord => value !== null && typeof value === 'object';
const id_of = (record: AnyRecord): string | null => (typeof record.id === 'string' ? record.id : null);

const within = (at: number, start: number, end: number) => at >= start && at <= end;

function has_ids(close: EarlierClose): boolean {
  return Array.isArray(close.record_ids);
}

/** Every id a close counted or saw as its lists' newest. */
function seen_by(close: EarlierClose): string[] {
  const seen = [...(close.record_ids ?? [])];
  for (const name of LIST_NAMES) {
    const newest = close.newest_ids?.[name];
    if (typeof newest === 'string') seen.push(newest);
  }
  return seen;
}

/** How many closes are tried one by one before the list's own ids are gathered to find the one. */
const CLOSES_TRIED_FIRST = 3;

/**
 * Where a list's new records end: the place of its newest record an earlier close counted or saw,
 * or -1. Records are in creation order, so that close is the newest with any of its records still
 * in the list. The latest closes are tried first, so the usual walk stops within the last shift
 * without gathering a year of ids.
 */
function stop_finder(with_ids: readonly EarlierClose[]): (list: readonly unknown[]) => number {
  const sets = new Map<EarlierClose, Set<string>>();
  const seen_set = (close: EarlierClose) => {
    let set = sets.get(close);
    if (!set) sets.set(close, (set = new Set(seen_by(close))));
    return set;
  };
  const first_seen = (list: readonly unknown[], seen: ReadonlySet<string>) =>
    list.findIndex((r) => {
      const id = is_record(r) ? id_of(r) : null;
      return id !== null && seen.has(id);
    });
  return (list) => {
    if (list.length === 0) return -1;
    for (const close of with_ids.slice(0, CLOSES_TRIED_FIRST)) {
      const stop = first_seen(list, seen_set(close));
      if (stop >= 0) return stop;
    }
    if (with_ids.length <= CLOSES_TRIED_FIRST) return -1;
    // What the latest closes saw is all deleted: find the newest close something of which is left.
    const present = new Set(list.map((r) => (is_record(r) ? id_of(r) : null)));
    const close = with_ids.slice(CLOSES_TRIED_FIRST).find((c) => seen_by(c).some((id) => present.has(id)));
    return close ? first_seen(list, seen_set(close)) : -1;
  };
}

/** The records of one list a close takes after `latest`, newest first. */
function since_latest(
  name: ListName,
  list: readonly unknown[],
  latest: EarlierClose | null,
  find_stop: (list: readonly unknown[]) => number,
  start: number,
  end: number,
): AnyRecord[] {
  const by_time = (r: unknown) => is_record(r) && within(record_moment(name, r), start, end);
  // A record without an id cannot be told apart from one counted before, so its time decides.
  const new_or_timely = (r: unknown): r is AnyRecord => is_record(r) && (id_of(r) !== null || by_time(r));
  const stop = find_stop(list);
  if (stop >= 0) return list.slice(0, stop).filter(new_or_timely);
  // The list held nothing when the latest close was taken: all it holds now came since.
  if (latest && has_ids(latest) && latest.newest_ids?.[name] === null) return list.filter(new_or_timely);
  // No close before, one that kept no ids, or every record an earlier close saw has been deleted.
  return list.filter((r): r is AnyRecord => by_time(r));
}

const as_mode = (mode: unknown): MemberMode => (mode === 'adult_child' || mode === 'male_female_child' ? mode : 'members');

/** The newest record of each list that has an id. */
function newest_ids(lists: CloseLists): CloseBoundary {
  const newest = (list: readonly unknown[]) => {
    for (const r of list) if (is_record(r) && id_of(r) !== null) return id_of(r);
    return null;
  };
  return { transactions: newest(lists.transactions), commissions: newest(lists.commissions), expenses: newest(lists.expenses) };
}

/** The figures of a close taken at `now`, after the `earlier` closes (every close so far, in any order). */
export function compute_day_close(lists: CloseLists, earlier: readonly (EarlierClose | null)[], now: Date, settings: CloseSettings): NewDayClose {
  const closes = earlier.filter((c): c is EarlierClose => c !== null && typeof c === 'object' && Number.isFinite(c.number)).sort((a, b) => b.number - a.number);
  const latest = closes[0] ?? null;
  const start = close_start(latest, now);
  const end = now.getTime();
  const find_stop = stop_finder(closes.filter(has_ids));
  const taken = (name: ListName) => since_latest(name, lists[name], latest, find_stop, start, end);
  const tickets = taken('transactions') as Readonly<Transaction>[];
  const commissions = taken('commissions') as Readonly<Commission>[];
  const expenses = taken('expenses') as Readonly<Expense>[];

  const off_clock = (name: ListName, records: readonly AnyRecord[]) =>
    records.some((r) => {
      const at = clock_reading(name, r);
      return Number.isFinite(at) && !within(at, start, end);
    });
  const clock_changed =
    (latest !== null && end < Date.parse(latest.closed_at)) || off_clock('transactions', tickets) || off_clock('commissions', commissions) || off_clock('expenses', expenses);

  const totals = compute_sales_totals(tickets, settings.currency_symbol);
  const total_commissions = round2(sum_amounts(commissions));
  const total_expenses = round2(sum_amounts(expenses));
  const record_ids = [...tickets, ...commissions, ...expenses].map(id_of).filter((id): id is string => id !== null);

  return {
    closed_at: now.toISOString(),
    covers_from: new Date(start).toISOString(),
    // Newest first, so the first issued is the last one.
    first_ticket: tickets[tickets.length - 1]?.ticket_number ?? null,
    last_ticket: tickets[0]?.ticket_number ?? null,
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
    record_ids,
    newest_ids: newest_ids(lists),
    clock_changed,
  };
}

/** The latest close: the list is newest first, but the number decides. */
export function latest_close<T extends Pick<DayClose, 'number'>>(closes: readonly T[]): T | null {
  let latest: T | null = null;
  for (const c of closes) if (c && (latest === null || c.number > latest.number)) latest = c;
  return latest;
}

/** The close that covers a ticket, if any: by its id, or by its time for a close that kept no ids. */
export function close_covering<T extends Pick<DayClose, 'covers_from' | 'closed_at' | 'record_ids'>>(
  closes: readonly T[],
  ticket: Pick<Transaction, 'id' | 'transaction_date'>,
): T | null {
  const by_id = closes.find((c) => c && Array.isArray(c.record_ids) && c.record_ids.includes(ticket.id));
  if (by_id) return by_id;
  const at = Date.parse(ticket.transaction_date);
  if (!Number.isFinite(at)) return null;
  return closes.find((c) => c && !Array.isArray(c.record_ids) && within(at, Date.parse(c.covers_from), Date.parse(c.closed_at))) ?? null;
}

/** What a close says when the clock moved during its span, so its times read apart from its records; null otherwise. */
export function close_clock_note(close: Pick<DayClose, 'number' | 'clock_changed'>): string | null {
  if (close.clock_changed !== true) return null;
  const since = close.number > 1 ? `since Day Close #${close.number - 1}` : 'since the day began';
  return `The clock was changed during this period: this close counts every record made ${since}, whatever the times read.`;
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
