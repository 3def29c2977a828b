// Pure rules of the commission panel: the phone field, when an entry may be added, and the name suggestions.
import type { Commission, NewCommission } from '../store/types';
import { local_date_text } from '../reports/report-text';
import { read_amount, trimmed_or_null } from './panel-entries';

export interface CommissionFields {
  name: string;
  phone: string;
  amount: string;
  notes: string;
}

export const EMPTY_COMMISSION_FIELDS: CommissionFields = Object.freeze({ name: '', phone: '', amount: '', notes: '' });

export const PHONE_DIGITS = 10;

/** What the phone field keeps of typed text: its digits, at most the first ten. */
export function phone_digits(text: string): string {
  return text.replace(/[^0-9]/g, '').slice(0, PHONE_DIGITS);
}

/** The phone field's message, or null while it is empty or complete. */
export function phone_error(phone: string): string | null {
  return phone !== '' && !is_complete_phone(phone) ? 'Must be exactly 10 digits' : null;
}

function is_complete_phone(phone: string): boolean {
  return /^[0-9]{10}$/.test(phone);
}

/** The record to add, or null when the fields do not make a valid entry. */
export function commission_from_fields(fields: CommissionFields, currency: string, now: Date): NewCommission | null {
  const person_name = fields.name.trim();
  const amount = read_amount(fields.amount);
  if (person_name === '' || !is_complete_phone(fields.phone) || amount === null) return null;
  return { person_name, phone: fields.phone, amount, currency, date: local_date_text(now), notes: trimmed_or_null(fields.notes) };
}

export interface NameSuggestion {
  name: string;
  phone: string;
  amount: number;
  notes: string | null;
}

/** One suggestion per person (names compared in lower case), from each person's newest entry, most recent first. */
export function build_suggestions(commissions: readonly Commission[]): NameSuggestion[] {
  const seen = new Set<string>();
  const out: NameSuggestion[] = [];
  for (const entry of commissions) {
    if (typeof entry?.person_name !== 'string') continue;
    const key = entry.person_name.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push({
      name: entry.person_name,
      phone: typeof entry.phone === 'string' ? entry.phone : '',
      amount: typeof entry.amount === 'number' ? entry.amount : 0,
      notes: typeof entry.notes === 'string' && entry.notes !== '' ? entry.notes : null,
    });
  }
  return out;
}

export const SUGGESTIONS_WHEN_EMPTY = 8;

/** The suggestions offered for the name field's text: the first eight when blank, else every name containing it. */
export function filter_suggestions(suggestions: readonly NameSuggestion[], text: string): NameSuggestion[] {
  if (text.trim() === '') return suggestions.slice(0, SUGGESTIONS_WHEN_EMPTY);
  const needle = text.toLowerCase();
  return suggestions.filter((s) => s.name.toLowerCase().includes(needle));
}

/** The fields a chosen suggestion fills in. */
export function fields_from_suggestion(s: NameSuggestion): CommissionFields {
  return { name: s.name, phone: phone_digits(s.phone), amount: String(s.amount), notes: s.notes ?? '' };
}
