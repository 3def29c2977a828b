// Pure rules shared by the commission and expenses panels: amounts, the day's entries and the header line.

/**
 * An amount field's text as a decimal number above 0, or null. Non-finite values are refused too:
 * they would be stored as null by JSON and break every total that reads them.
 */
export function read_amount(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? value : null;
}

/** The text with blanks trimmed off both ends, or null when nothing is left. */
export function trimmed_or_null(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/** The entries dated `today` (YYYY-MM-DD), in list order. */
export function entries_of_day<T extends { date: string }>(entries: readonly T[], today: string): T[] {
  return entries.filter((entry) => entry?.date === today);
}

/** The header line's tail: empty without entries, " · 1 entry", " · 3 entries". */
export function entry_count_text(count: number): string {
  if (count === 0) return '';
  return ` · ${count} ${count === 1 ? 'entry' : 'entries'}`;
}
