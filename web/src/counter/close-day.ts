// Closing the day: the figures since the previous close become a numbered close, stored once and printed.
import { compute_day_close, latest_close } from '../reports/day-close';
import { add_day_close, get_day_closes, get_settings, peek_commissions, peek_expenses, peek_transactions } from '../store/records';
import type { DayClose, NewDayClose } from '../store/types';
import { build_close_document } from './close-document';
import { print_ticket_document } from './print-ticket';

/** What a close taken now would hold, and the number it would get. */
export function preview_day_close(now = new Date()): { number: number; figures: NewDayClose } {
  const closes = get_day_closes();
  const latest = latest_close(closes);
  // Read only, so the lists are not copied: a year of tickets takes longer to copy than a frame lasts.
  const figures = compute_day_close({ transactions: peek_transactions(), commissions: peek_commissions(), expenses: peek_expenses() }, closes, now, get_settings());
  return { number: (latest?.number ?? 0) + 1, figures };
}

/** Stores the close of everything since the previous one; its figures are taken now, not when the dialog opened. */
export function close_day(now = new Date()): DayClose {
  return add_day_close(preview_day_close(now).figures);
}

/** Prints a close on the ticket roll; a reprint is marked as a duplicate with its time. Never throws. */
export function print_day_close(close: DayClose, reprint = false): void {
  try {
    const html = build_close_document(close, get_settings(), reprint ? new Date() : null);
    print_ticket_document(html, `day-close-${close.number}`);
  } catch (error) {
    console.warn('[print] The day close could not be printed:', error);
  }
}
