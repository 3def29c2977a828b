// Pure rules of the expenses panel: the amount message and when an entry may be added.
import type { NewExpense } from '../store/types';
import { local_date_text } from '../reports/report-text';
import { read_amount, trimmed_or_null } from './panel-entries';

export interface ExpenseFields {
  description: string;
  category: string;
  amount: string;
  notes: string;
}

export const EMPTY_EXPENSE_FIELDS: ExpenseFields = Object.freeze({ description: '', category: '', amount: '', notes: '' });

/** The amount's message, or null while the field is empty or holds an amount above 0. */
export function expense_amount_error(amount: string): string | null {
  return amount.trim() !== '' && read_amount(amount) === null ? 'Enter an amount greater than 0' : null;
}

/** The record to add, or null when the fields do not make a valid entry. */
export function expense_from_fields(fields: ExpenseFields, currency: string, now: Date): NewExpense | null {
  const description = fields.description.trim();
  const amount = read_amount(fields.amount);
  if (description === '' || amount === null) return null;
  return {
    description,
    amount,
    currency,
    category: trimmed_or_null(fields.category),
    date: local_date_text(now),
    notes: trimmed_or_null(fields.notes),
  };
}
