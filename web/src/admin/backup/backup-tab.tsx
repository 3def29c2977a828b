// The Backup tab: storage folders (desktop only), backup on demand, and the list of stored backups.
import { Check, Database, Folder, FolderOpen, RotateCcw, Save, Trash2, TriangleAlert } from 'lucide-react';
import { useId } from 'react';
import type { DataPaths } from '../../host/host';
import type { BackupEntry } from '../../store/backups';
import type { BackupTabProps } from '../tab-props';
import { useBackupActions, type BackupActions } from './backup-state';
import './backup.css';

export function BackupTab(props: BackupTabProps) {
  const state = useBackupActions(props);
  const { data_paths, backups } = props;
  return (
    <div className="bk-tab">
      {data_paths && <StorageCard state={state} paths={data_paths} />}
      <section className="admin-card bk-card" aria-labelledby="bk-backups-title">
        <header className="bk-card-header">
          <Database size={20} aria-hidden />
          <h3 id="bk-backups-title">Encrypted Backups</h3>
        </header>
        <p className="bk-note">
          Backups are AES-encrypted. On desktop, each backup is saved as a separate file in the <code>data/backups/</code> folder
          next to the app. Up to 10 backups are kept — oldest are removed automatically.
        </p>
        {state.status && (
          <div className={state.status.ok ? 'bk-status is-ok' : 'bk-status is-error'} role={state.status.ok ? 'status' : 'alert'}>
            {state.status.ok ? <Check size={16} aria-hidden /> : <TriangleAlert size={16} aria-hidden />}
            {state.status.text}
          </div>
        )}
        <button type="button" className="btn btn-primary bk-now" onClick={() => void state.backup_now()}>
          <Database size={16} aria-hidden /> Backup Now
        </button>
      </section>
      <BackupList state={state} backups={backups} />
    </div>
  );
}

function StorageCard({ state, paths }: { state: BackupActions; paths: DataPaths }) {
  return (
    <section className="admin-card bk-card" aria-labelledby="bk-storage-title">
      <header className="bk-card-header">
        <Folder size={20} aria-hidden />
        <h3 id="bk-storage-title">Storage Locations</h3>
      </header>
      <p className="bk-note">Change where the database file and backups are stored. A restart is required after changing paths.</p>
      <FolderField label="Database folder" value={paths.db_dir} on_pick={() => void state.pick_folder('db_dir')} />
      <FolderField label="Backup folder" value={paths.backup_dir} on_pick={() => void state.pick_folder('backup_dir')} />
      {state.paths_saved && (
        <div className="bk-status is-ok" role="status">
          <Check size={16} aria-hidden />
          Paths saved. Restart the app to apply the new locations.
        </div>
      )}
      <button type="button" className="btn btn-primary" onClick={() => void state.save_paths()}>
        <Save size={16} aria-hidden /> Save Storage Paths
      </button>
    </section>
  );
}

function FolderField({ label, value, on_pick }: { label: string; value: string; on_pick: () => void }) {
  const id = useId();
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <div className="bk-folder">
        <input id={id} className="input bk-path" readOnly value={value} title={value} />
        <button type="button" className="icon-btn" aria-label={`Choose ${label.toLowerCase()}`} onClick={on_pick}>
          <FolderOpen size={18} aria-hidden />
        </button>
      </div>
    </div>
  );
}

function BackupList({ state, backups }: { state: BackupActions; backups: BackupEntry[] }) {
  return (
    <section className="admin-card bk-card" aria-labelledby="bk-list-title">
      <h3 id="bk-list-title">Saved Backups ({backups.length})</h3>
      {backups.length === 0 ? (
        <div className="empty-state-inline">
          <span className="bk-empty-icon" aria-hidden>
            💾
          </span>
          <span className="empty-state-title">No backups yet</span>
          <span className="empty-state-text">Click “Backup Now” to create your first encrypted backup.</span>
        </div>
      ) : (
        <ul className="bk-list">
          {backups.map((entry, index) => (
            <BackupRow key={entry.key} entry={entry} latest={index === 0} state={state} />
          ))}
        </ul>
      )}
    </section>
  );
}

interface BackupRowProps {
  entry: BackupEntry;
  latest: boolean;
  state: BackupActions;
}

function BackupRow({ entry, latest, state }: BackupRowProps) {
  const asking = state.pending_restore === entry.key;
  return (
    <li className="bk-row" aria-label={entry.label}>
      <span className="bk-label">
        <strong>{entry.label}</strong>
        {latest && <span className="bk-latest">Latest</span>}
      </span>
      {asking ? (
        <span className="bk-actions bk-question" role="group" aria-label={`Restore ${entry.label}?`}>
          <TriangleAlert size={16} aria-hidden className="bk-warn" />
          <span>Overwrite current data?</span>
          <button type="button" className="btn btn-danger bk-small" onClick={() => void state.restore(entry.key)}>
            Yes, Restore
          </button>
          <button type="button" className="btn bk-small" onClick={() => state.ask_restore(null)}>
            Cancel
          </button>
        </span>
      ) : (
        <span className="bk-actions">
          <button type="button" className="btn bk-small" onClick={() => state.ask_restore(entry.key)}>
            <RotateCcw size={14} aria-hidden /> Restore
          </button>
          <button
            type="button"
            className="icon-btn bk-delete"
            aria-label={`Delete backup ${entry.label}`}
            onClick={() => void state.remove(entry.key)}
          >
            <Trash2 size={16} aria-hidden />
          </button>
        </span>
      )}
    </li>
  );
}
