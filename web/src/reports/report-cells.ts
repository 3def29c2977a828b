// Cell texts that the PDF and spreadsheet reports share.
import type { Transaction } from '../store/types';
import type { SalesTotals } from './report-types';
import { count_of } from './sales-totals';

export const payment_text = (t: Pick<Transaction, 'payment_method'>): string =>
  String(t.payment_method ?? 'cash').toUpperCase();

/** Label and value of each mode row in the sales summary. */
export function mode_summary_rows(totals: SalesTotals, member_mode: string | undefined): [string, number][] {
  switch (member_mode) {
    case 'adult_child':
      return [['Total Adults', totals.total_adults], ['Total Children', totals.total_children], ['Total Persons', totals.total_members]];
    case 'male_female_child':
      return [
        ['Total Males', totals.total_males], ['Total Females', totals.total_females],
        ['Total Children', totals.total_children], ['Total Persons', totals.total_members],
      ];
    default:
      return [['Total Members', totals.total_members]];
  }
}

/** The persons cell of the PDF's transaction list. */
export function persons_text(t: Transaction, member_mode: string | undefined): string {
  switch (member_mode) {
    case 'adult_child':
      return `${count_of(t.adult_count)}+${count_of(t.child_count)}`;
    case 'male_female_child':
      return `${count_of(t.male_count)}/${count_of(t.female_count)}/${count_of(t.child_count)}`;
    default:
      return String(count_of(t.member_count));
  }
}

/** "1 ticket", "2 tickets". */
export const tickets_text = (n: number) => `${n} ticket${n === 1 ? '' : 's'}`;
/** "1 entry", "2 entries". */
export const entries_text = (n: number) => `${n} entr${n === 1 ? 'y' : 'ies'}`;
