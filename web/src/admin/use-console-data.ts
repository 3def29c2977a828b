// What the console loads when it opens and keeps current while it is shown.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, is_desktop, type DataPaths } from '../host/host';
import { list_backups, type BackupEntry } from '../store/backups';
import { get_settings, peek_commissions, peek_expenses, peek_transactions } from '../store/records';
import type { Commission, Expense, TicketSettings, Transaction } from '../store/types';
import { subscribe_storage_change } from '../store/values';

export interface ConsoleLists {
  transactions: readonly Readonly<Transaction>[];
  commissions: readonly Readonly<Commission>[];
  expenses: readonly Readonly<Expense>[];
}

// Shared, not copied: the console only reads its lists, and a year of them takes long to copy.
function read_lists(): ConsoleLists {
  return { transactions: peek_transactions(), commissions: peek_commissions(), expenses: peek_expenses() };
}

export function useConsoleData() {
  const [settings, set_settings] = useState<TicketSettings>(get_settings);
  // Read when a tab first needs them: a year of tickets takes a while to open, and changing a price should not wait for it.
  const [lists, set_lists_state] = useState<ConsoleLists | null>(null);
  const loaded = useRef(false);
  const [backups, set_backups] = useState<BackupEntry[]>([]);
  const [data_paths, set_data_paths] = useState<DataPaths | null>(null);

  const reload_lists = useCallback(() => {
    loaded.current = true;
    set_lists_state(read_lists());
  }, []);
  /** Changes the lists once they have been read; before that the next read finds the store's own state. */
  const set_lists = useCallback((change: (current: ConsoleLists) => ConsoleLists) => {
    set_lists_state((current) => (current === null ? null : change(current)));
  }, []);
  const ensure_lists = useCallback(() => {
    if (!loaded.current) reload_lists();
  }, [reload_lists]);

  useEffect(() => {
    let live = true;
    list_backups().then(
      (list) => live && set_backups(list),
      () => undefined,
    );
    if (is_desktop()) {
      invoke('get_data_paths').then(
        (paths) => live && set_data_paths(paths),
        () => undefined,
      );
    }
    // Every notification reloads the lists, whatever key it names; the working settings stay as edited.
    const unsubscribe = subscribe_storage_change(() => loaded.current && reload_lists());
    return () => {
      live = false;
      unsubscribe();
    };
  }, [reload_lists]);

  return { settings, set_settings, lists, set_lists, reload_lists, ensure_lists, backups, set_backups, data_paths, set_data_paths };
}
