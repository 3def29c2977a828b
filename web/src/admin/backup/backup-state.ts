// The console's backup state: folders, the backup list, the status line and the pending restore.
// Loaded when the console opens; the list changes only after "Backup Now", a deletion or a restore.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, is_desktop, type DataPaths } from '../../host/host';
import { create_backup, delete_backup, list_backups, restore_backup, type BackupEntry } from '../../store/backups';

export const STATUS_MS = 3000;
export const PATHS_SAVED_MS = 4000;

export interface BackupStatus {
  text: string;
  ok: boolean;
}

export interface BackupState {
  /** Absent in browser mode and when the host could not answer. */
  data_paths: DataPaths | null;
  paths_saved: boolean;
  backups: BackupEntry[];
  status: BackupStatus | null;
  pending_restore: string | null;
  pick_folder: (which: keyof DataPaths) => Promise<void>;
  save_paths: () => Promise<void>;
  backup_now: () => Promise<void>;
  ask_restore: (key: string | null) => void;
  /** Restores; `reload` then brings the console's transactions and working settings back from the store. */
  restore: (key: string, reload: () => void) => Promise<void>;
  remove: (key: string) => Promise<void>;
}

function valid_paths(value: unknown): DataPaths | null {
  if (value === null || typeof value !== 'object') return null;
  const { db_dir, backup_dir } = value as Record<string, unknown>;
  return typeof db_dir === 'string' && typeof backup_dir === 'string' ? { db_dir, backup_dir } : null;
}

export function use_backup_state(): BackupState {
  const [data_paths, set_data_paths] = useState<DataPaths | null>(null);
  const [paths_saved, set_paths_saved] = useState(false);
  const [backups, set_backups] = useState<BackupEntry[]>([]);
  const [status, set_status] = useState<BackupStatus | null>(null);
  const [pending_restore, set_pending_restore] = useState<string | null>(null);
  const paths_now = useRef(data_paths);
  paths_now.current = data_paths;
  const live = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  useEffect(() => {
    live.current = true;
    const pending = timers.current;
    list_backups().then(
      (list) => live.current && set_backups(list),
      (error: unknown) => console.warn('Could not list the backups:', error),
    );
    if (is_desktop()) {
      invoke('get_data_paths').then(
        (paths) => live.current && set_data_paths(valid_paths(paths)),
        () => {},
      );
    }
    return () => {
      live.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  // Each message clears itself after its own 3 s, even when a later one replaced it meanwhile.
  const show_status = useCallback(
    (next: BackupStatus) => {
      set_status(next);
      later(STATUS_MS, () => set_status(null));
    },
    [later],
  );

  const pick_folder = useCallback(async (which: keyof DataPaths) => {
    try {
      const path = await invoke('pick_folder');
      if (typeof path !== 'string' || path === '' || !live.current) return;
      set_data_paths((paths) => (paths ? { ...paths, [which]: path } : paths));
    } catch {
      // a failed dialog changes nothing
    }
  }, []);

  const save_paths = useCallback(async () => {
    const paths = paths_now.current;
    if (!paths) return;
    try {
      await invoke('set_data_paths', { dbDir: paths.db_dir, backupDir: paths.backup_dir });
    } catch {
      return; // no notice, no error shown
    }
    if (!live.current) return;
    set_paths_saved(true);
    later(PATHS_SAVED_MS, () => set_paths_saved(false));
  }, [later]);

  const backup_now = useCallback(async () => {
    let list: BackupEntry[];
    try {
      await create_backup();
      list = await list_backups();
    } catch (error) {
      console.warn('Backup failed:', error);
      return;
    }
    if (!live.current) return;
    set_backups(list);
    show_status({ text: `Backup created — ${list.length} backup(s) stored.`, ok: true });
  }, [show_status]);

  const restore = useCallback(
    async (key: string, reload: () => void) => {
      const ok = await restore_backup(key);
      if (!live.current) return;
      set_pending_restore(null);
      reload();
      show_status(ok ? { text: 'Data restored successfully.', ok: true } : { text: 'Restore failed.', ok: false });
    },
    [show_status],
  );

  const remove = useCallback(async (key: string) => {
    try {
      await delete_backup(key);
      const list = await list_backups();
      if (live.current) set_backups(list);
    } catch (error) {
      console.warn('Could not delete the backup:', error);
    }
  }, []);

  return {
    data_paths,
    paths_saved,
    backups,
    status,
    pending_restore,
    pick_folder,
    save_paths,
    backup_now,
    ask_restore: set_pending_restore,
    restore,
    remove,
  };
}
