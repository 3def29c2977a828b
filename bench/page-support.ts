// Shared by the bench pages: task timing and a stored list of older tickets.
import { TRANSACTIONS_KEY } from '../web/src/store/records';
import type { NewTransaction, Transaction } from '../web/src/store/types';
import { write_value } from '../web/src/store/values';

/** Resolves in a later task, after the page has handled what the current one started. */
export const next_task = () =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Stores `n` older tickets, newest first, as if issued one by one; returns the list's JSON text. */
export function seed_transactions(n: number, new_ticket: (i: number) => NewTransaction): string {
  const list: Transaction[] = [];
  for (let i = n; i > 0; i--) {
    const fields = new_ticket(i);
    list.push({ ...fields, id: crypto.randomUUID(), total_persons: fields.member_count, created_at: new Date().toISOString() });
  }
  const text = JSON.stringify(list);
  write_value(TRANSACTIONS_KEY, text);
  return text;
}
