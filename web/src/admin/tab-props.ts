// What the console frame hands each tab. The frame owns these so a tab switch loses nothing.
import type { DataPaths } from '../host/host';
import type { BackupEntry } from '../store/backups';
import type { Commission, Expense, TicketSettings, Transaction } from '../store/types';

/** The working-settings fields the Reports tab reads; a stable object while they do not change. */
export type ReportSettings = Pick<TicketSettings, 'currency_symbol' | 'member_mode' | 'primary_color'>;

export interface ReportsTabProps {
  settings: ReportSettings;
  /** The console's lists, newest first: the store's own lists, shared, so never change them in place. */
  transactions: readonly Readonly<Transaction>[];
  commissions: readonly Readonly<Commission>[];
  expenses: readonly Readonly<Expense>[];
  /** Reads all three lists from the store again. */
  reload_lists(): void;
}

export interface BackupTabProps {
  /** Newest first; empty until the first `list_backups` answer arrives. */
  backups: BackupEntry[];
  set_backups(list: BackupEntry[]): void;
  /** The host's folders (desktop mode); null in browser mode or when the host could not answer. */
  data_paths: DataPaths | null;
  set_data_paths(paths: DataPaths | null): void;
  /** After a restore (also a failed one): reloads the transactions and replaces the working settings with the stored ones. */
  on_restored(): void;
}

/**
 * The Messaging tab keeps its three channel records and its "saved" indicator itself: the frame
 * keeps a visited tab mounted (only hidden), so its edits survive tab switches until the console closes.
 */
export type MessagingTabProps = Record<string, never>;
