// The Backup tab's actions and its own state: the status line, the saved-paths notice and the
// pending restore. The console frame loads the backup list and the folders when it opens.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke, type DataPaths } from '../../host/host';
import type { BackupTabProps } from '../tab-props';
import { create_backup, delete_backup, list_backups, restore_backup, type BackupEntry } from '../../store/backups';

export const STATUS_MS = 3000;
export const PATHS_SAVED_MS = 4000;

export interface BackupStatus {
  text: string;
  ok: boolean;
}


export interface BackupActions {
  paths_saved: boolean;
  status: BackupStatus | null;
  pending_restore: string | null;
  pick_folder: (which: keyof DataPaths) => Promise<void>;
  save_paths: () => Promise<void>;
  backup_now: () => Promise<void>;
  ask_restore: (key: string | null) => void;
  restore: (key: string) => Promise<void>;
  remove: (key: string) => Promise<void>;
}

export function useBackupActions({ data_paths, set_data_paths, set_backups, on_restored }: BackupTabProps): BackupActions {
  const [paths_saved, set_paths_saved] = useState(false);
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
    return () => {
      live.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  // Each message clears itself after its own 3 s, even when a later one replaced it meanwhile.
  const show_status = useCallback(
    (next: BackupStatus) => {
      if (!live.current) return;
      set_status(next);
      later(STATUS_MS, () => set_status(null));
    },
    [later],
  );

  const pick_folder = useCallback(
    async (which: keyof DataPaths) => {
      let path: string | null;
      try {
        path = await invoke('pick_folder');
      } catch {
        return; // a failed dialog changes nothing
      }
      const paths = paths_now.current;
      if (typeof path !== 'string' || path === '' || !paths) return;
      set_data_paths({ ...paths, [which]: path });
    },
    [set_data_paths],
  );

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
    set_backups(list);
    show_status({ text: `Backup created — ${list.length} backup(s) stored.`, ok: true });
  }, [set_backups, show_status]);

  const restore = useCallback(
    async (key: string) => {
      const ok = await restore_backup(key);
      on_restored();
      if (live.current) set_pending_restore(null);
      show_status(ok ? { text: 'Data restored successfully.', ok: true } : { text: 'Restore failed.', ok: false });
    },
    [on_restored, show_status],
  );

  const remove = useCallback(
    async (key: string) => {
      try {
        await delete_backup(key);
        set_backups(await list_backups());
      } catch (error) {
        console.warn('Could not delete the backup:', error);
      }
    },
    [set_backups],
  );

  return { paths_saved, status, pending_restore, pick_folder, save_paths, backup_now, ask_restore: set_pending_restore, restore, remove };
}
