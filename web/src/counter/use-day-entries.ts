import { useMemo } from 'react';
import { local_date_text } from '../reports/report-text';
import { sum_amounts } from '../reports/sales-totals';
import { entries_of_day } from './panel-entries';
import { useListsOpen } from './use-lists-open';
import { useStorageVersion } from './use-storage-version';

const NONE: never[] = [];

/**
 * A dated list that follows its storage key: every entry (read again only when the key changes),
 * today's, and their total; `pending` (and no entries) while the lists are still opening.
 */
export function useDayEntries<T extends { date: string; amount: number }>(key: string, read: () => T[]) {
  const open = useListsOpen();
  const [version] = useStorageVersion([key]);
  // `version` is what says the list changed; `read` is taken as it was when the key last changed.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- re-read on a change of the stored list, not of the function
  const all: T[] = useMemo(() => (open ? read() : NONE), [version, key, open]);
  const today = entries_of_day(all, local_date_text(new Date()));
  return { all, today, total: sum_amounts(today), pending: !open };
}

/** Runs one store write; a refusal is logged and answered false, so the caller keeps what was typed. */
export function store_write(what: string, write: () => void): boolean {
  try {
    write();
    return true;
  } catch (failure) {
    console.warn(`[counter] ${what}`, failure);
    return false;
  }
}
