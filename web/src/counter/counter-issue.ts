// Issuing a ticket: the stored transaction and the print data, both from one moment and one set of counts.
import type { MemberMode, NewTransaction, PaymentMethod, TicketSettings, Transaction } from '../store/types';
import type { TicketPrintData } from './ticket-document';
import { categories_for, price_of, total_amount, total_persons, type Counts } from './counter-totals';

export interface IssueInput {
  mode: MemberMode;
  counts: Counts;
  payment_method: PaymentMethod;
  settings: TicketSettings;
}

/** The store operations issuing needs, in the order they are called. */
export interface IssueStore {
  next_ticket_number(): string;
  add_transaction(fields: NewTransaction): Transaction;
  /** Resolves once what was recorded is on disk; rejects with the storage's error when it was refused. */
  committed?(): Promise<void>;
  /** Takes back a recorded ticket whose write storage refused, so memory holds what disk holds. */
  take_back?(ticket_number: string): void;
  /** While the records are still opening at start-up, their opening; null once they are open. */
  opening?(): Promise<void> | null;
}

type CategoryFields = Partial<Pick<NewTransaction, 'adult_count' | 'adult_price' | 'child_count' | 'child_price'
  | 'male_count' | 'male_price' | 'female_count' | 'female_price'>>;

/** The mode's counts (also when 0) and prices in force; none at all in "members" mode. */
export function category_fields(mode: MemberMode, counts: Counts, settings: TicketSettings): CategoryFields {
  if (mode === 'members') return {};
  const fields: Record<string, number> = {};
  for (const c of categories_for(mode)) {
    fields[`${c.key}_count`] = counts[c.key];
    fields[`${c.key}_price`] = price_of(settings, c.price_field);
  }
  return fields;
}

const two = (n: number): string => String(n).padStart(2, '0');

/** Local date as DD/MM/YYYY. */
export function local_date_text(moment: Date): string {
  return `${two(moment.getDate())}/${two(moment.getMonth() + 1)}/${String(moment.getFullYear()).padStart(4, '0')}`;
}

/** Local time as HH:MM:SS on the 24-hour clock. */
export function local_time_text(moment: Date): string {
  return `${two(moment.getHours())}:${two(moment.getMinutes())}:${two(moment.getSeconds())}`;
}

export function build_transaction(input: IssueInput, ticket_number: string, moment: Date): NewTransaction {
  const { mode, counts, settings } = input;
  return {
    ticket_number,
    transaction_date: moment.toISOString(),
    member_count: total_persons(mode, counts),
    member_price: mode === 'members' ? price_of(settings, 'member_price') : 0,
    total_amount: total_amount(mode, counts, settings),
    currency: settings.currency,
    payment_method: input.payment_method,
    notes: null,
    ...category_fields(mode, counts, settings),
  };
}

export function build_print_data(input: IssueInput, ticket_number: string, moment: Date): TicketPrintData {
  const { mode, counts, settings } = input;
  const persons = total_persons(mode, counts);
  return {
    number: ticket_number,
    member_count: persons,
    total_persons: persons,
    total_price: total_amount(mode, counts, settings),
    member_price: price_of(settings, 'member_price'),
    currency_symbol: settings.currency_symbol,
    date: local_date_text(moment),
    time: local_time_text(moment),
    payment_method: input.payment_method,
    member_mode: mode,
    ...category_fields(mode, counts, settings),
  };
}

export interface RecordedTicket {
  ticket_number: string;
  print_data: TicketPrintData;
  transaction: Transaction;
}

/**
 * Takes the number and stores the transaction, in that order. A store error propagates from the step that
 * failed, so the caller prints nothing and keeps its state; a number already taken is not handed out again.
 */
export function record_ticket(input: IssueInput, store: IssueStore, now: () => Date = () => new Date()): RecordedTicket {
  const moment = now();
  const ticket_number = store.next_ticket_number();
  const print_data = build_print_data(input, ticket_number, moment);
  const transaction = store.add_transaction(build_transaction(input, ticket_number, moment));
  return { ticket_number, print_data, transaction };
}

/**
 * Waits until the recorded ticket is on disk. When storage refuses it, the ticket is taken back
 * (nothing was printed, so neither its record nor its number exist anywhere) and the error propagates.
 */
export async function ticket_committed(recorded: RecordedTicket, store: IssueStore): Promise<void> {
  try {
    await store.committed?.();
  } catch (error) {
    store.take_back?.(recorded.ticket_number);
    throw error;
  }
}

/** Why storage refused a write, in the operator's words. */
export function storage_failure_reason(error: unknown): string {
  const name = error instanceof Error || error instanceof DOMException ? error.name : '';
  return name === 'QuotaExceededError'
    ? 'the storage is full'
    : name === 'OpenElsewhereError'
      ? 'QORV Entry is open in another window'
      : error instanceof Error && error.message !== ''
        ? error.message
        : 'the storage refused the write';
}

/** What the counter says when a ticket could not be recorded. */
export function issue_error_text(error: unknown): string {
  return `Ticket not recorded: ${storage_failure_reason(error)}. Nothing was printed.`;
}
