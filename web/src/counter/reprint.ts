// Reprinting a recorded ticket: the same document marked as a copy, each reprint kept on its transaction.
// A reprint takes no number and adds no transaction.
import type { MemberMode, Transaction } from '../store/types';
import { local_date_text, local_time_text, storage_failure_reason } from './counter-issue';
import { print_ticket_document } from './print-ticket';
import { build_ticket_document, type TicketDocumentSettings, type TicketPrintData } from './ticket-document';

/** The store operations a reprint needs. */
export interface ReprintStore {
  /** Adds the reprint time to the transaction; null when it is no longer stored. */
  record_reprint(id: string, at: string): Transaction | null;
  /** Resolves once the change is on disk; rejects with the storage's error when it was refused. */
  committed?(): Promise<void>;
  /** Undoes a reprint whose write storage refused. */
  take_back?(): void;
}

/** The mode a transaction was issued in, told by which counts it carries. */
export function issued_mode(t: Readonly<Transaction>): MemberMode {
  if (t.male_count !== undefined || t.female_count !== undefined) return 'male_female_child';
  if (t.adult_count !== undefined) return 'adult_child';
  return 'members';
}

/** The print data of a recorded ticket, as the counter put it together when it was issued. */
export function print_data_of(t: Readonly<Transaction>, currency_symbol: string): TicketPrintData {
  const moment = new Date(t.transaction_date);
  const mode = issued_mode(t);
  const data: TicketPrintData = {
    number: t.ticket_number,
    member_count: t.member_count,
    total_persons: t.member_count,
    total_price: t.total_amount,
    member_price: t.member_price,
    currency_symbol,
    date: local_date_text(moment),
    time: local_time_text(moment),
    payment_method: t.payment_method === 'upi' ? 'upi' : 'cash',
    member_mode: mode,
  };
  const fields = ['adult_count', 'adult_price', 'child_count', 'child_price', 'male_count', 'male_price', 'female_count', 'female_price'] as const;
  for (const field of fields) if (t[field] !== undefined) data[field] = t[field];
  return data;
}

/** The copy's document: the recorded ticket in today's look, marked "DUPLICATE" with the reprint time. */
export function duplicate_document(t: Readonly<Transaction>, settings: TicketDocumentSettings, reprinted: Date): string {
  // Words name the currency the ticket was sold in, as the original did.
  const look = { ...settings, currency: t.currency };
  return build_ticket_document(print_data_of(t, settings.currency_symbol), look, {
    reprinted_at: `${local_date_text(reprinted)} ${local_time_text(reprinted)}`,
  });
}

export class ReprintError extends Error {
  override name = 'ReprintError';
}

/**
 * Records the reprint, waits until it is on disk, then prints the copy. A reprint that cannot be
 * recorded prints nothing, so every copy in circulation is counted on its transaction.
 */
export async function reprint_ticket(
  transaction_id: string,
  settings: TicketDocumentSettings,
  store: ReprintStore,
  print: (html: string, ticket_number: string) => void = print_ticket_document,
  now: () => Date = () => new Date(),
): Promise<Transaction> {
  const moment = now();
  const updated = store.record_reprint(transaction_id, moment.toISOString());
  if (!updated) throw new ReprintError('the ticket is no longer stored');
  try {
    await store.committed?.();
  } catch (error) {
    store.take_back?.();
    throw error;
  }
  print(duplicate_document(updated, settings, moment), updated.ticket_number);
  return updated;
}

/** What the screen says when a reprint failed. */
export function reprint_error_text(ticket_number: string, error: unknown): string {
  return `Ticket ${ticket_number} not reprinted: ${storage_failure_reason(error)}. Nothing was printed.`;
}
