// Outermost layer of both pages: on the first desktop start it asks where data and backups live.
import { ArrowRight, Check, Folder, FolderOpen } from 'lucide-react';
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { invoke, is_desktop } from '../host/host';
import { database_file_problem } from '../store/mirror';
import { start_counter_store, start_store } from '../store/startup';
import { SingleWriterGate } from '../ui/single-writer-gate';
import './storage-location-chooser.css';

/**
 * What the page needs before it is drawn: the whole start-up, or only what the counter needs (the
 * lists still opening; whatever reads them waits for `when_lists_open`).
 */
export type StoreNeed = 'all' | 'counter';

/** Shows its children only in the copy of the app that writes, once the store has started as far as `until`. */
export function StoreGate({ children, until = 'all' }: { children: ReactNode; until?: StoreNeed }) {
  return (
    <SingleWriterGate>
      <StartedStore until={until}>{children}</StartedStore>
    </SingleWriterGate>
  );
}

function StartedStore({ children, until }: { children: ReactNode; until: StoreNeed }) {
  const [started, set_started] = useState(false);
  useEffect(() => {
    let live = true;
    (until === 'counter' ? start_counter_store() : start_store())
      .catch((error: unknown) => console.error('[store] Start-up did not complete:', error))
      .finally(() => {
        if (live) set_started(true);
      });
    return () => {
      live = false;
    };
  }, [until]);
  if (!started) return null;
  const problem = database_file_problem();
  return (
    <>
      {problem && (
        <p className="store-problem-banner" role="alert">
          {problem}
        </p>
      )}
      {children}
    </>
  );
}

const text_of = (value: unknown): string => (typeof value === 'string' ? value : '');

export function StorageLocationChooser({ children, until = 'all' }: { children: ReactNode; until?: StoreNeed }) {
  // Browser mode has no folders to choose: ready at once.
  const [ready, set_ready] = useState(() => !is_desktop());
  const [showing, set_showing] = useState(false);
  const [db_dir, set_db_dir] = useState('');
  const [backup_dir, set_backup_dir] = useState('');
  const checked = useRef(false);

  useEffect(() => {
    if (checked.current || !is_desktop()) return;
    checked.current = true;
    invoke('paths_configured').then(
      (configured) => {
        if (configured !== true) {
          invoke('get_data_paths').then(
            (paths) => {
              set_db_dir(text_of(paths?.db_dir));
              set_backup_dir(text_of(paths?.backup_dir));
            },
            () => {},
          );
          set_showing(true);
        }
        set_ready(true);
      },
      () => set_ready(true),
    );
  }, []);

  if (!ready) return null;
  return (
    <>
      {/* The application starts beneath the dialog and stays mounted when it closes. */}
      <div className="storage-chooser-app" inert={showing}>
        <StoreGate until={until}>{children}</StoreGate>
      </div>
      {showing && (
        <ChooserDialog
          db_dir={db_dir}
          backup_dir={backup_dir}
          on_db_dir={set_db_dir}
          on_backup_dir={set_backup_dir}
          on_done={() => set_showing(false)}
        />
      )}
    </>
  );
}

interface ChooserDialogProps {
  db_dir: string;
  backup_dir: string;
  on_db_dir: (path: string) => void;
  on_backup_dir: (path: string) => void;
  on_done: () => void;
}

function ChooserDialog({ db_dir, backup_dir, on_db_dir, on_backup_dir, on_done }: ChooserDialogProps) {
  const [saving, set_saving] = useState(false);
  // Guards against a second click landing before the disabled buttons are drawn.
  const saving_now = useRef(false);
  const dialog = useRef<HTMLDivElement>(null);
  const id = useId();

  useEffect(() => dialog.current?.focus(), []);

  async function browse(set: (path: string) => void) {
    try {
      const path = await invoke('pick_folder');
      if (typeof path === 'string' && path !== '') set(path);
    } catch {
      // A failed folder dialog leaves the field as it was.
    }
  }

  async function save(call: () => Promise<unknown>) {
    if (saving_now.current) return;
    saving_now.current = true;
    set_saving(true);
    try {
      await call();
      on_done();
    } catch {
      // The dialog stays open for another try.
    } finally {
      saving_now.current = false;
      set_saving(false);
    }
  }

  return (
    <div className="modal-backdrop storage-chooser-backdrop">
      <div
        ref={dialog}
        className="confirm-modal storage-chooser"
        role="dialog"
        aria-modal="true"
        aria-labelledby={`${id}-title`}
        aria-describedby={`${id}-text`}
        tabIndex={-1}
      >
        <div className="storage-chooser-icon" aria-hidden="true">
          <Folder size={26} />
        </div>
        <h2 id={`${id}-title`} className="storage-chooser-title">
          Choose Storage Locations
        </h2>
        <p id={`${id}-text`} className="storage-chooser-text">
          Select where the database and backup files will be stored. You can keep the defaults or choose custom folders.
        </p>

        <FolderField
          id={`${id}-db`}
          label="Database folder"
          placeholder="Default (next to app)"
          value={db_dir}
          on_browse={() => void browse(on_db_dir)}
        />
        <FolderField
          id={`${id}-backup`}
          label="Backup folder"
          placeholder="Default (next to app, /backups)"
          value={backup_dir}
          on_browse={() => void browse(on_backup_dir)}
        />

        <div className="storage-chooser-actions">
          <button
            type="button"
            className="btn storage-chooser-outline"
            disabled={saving}
            onClick={() => void save(() => invoke('accept_default_paths'))}
          >
            <Check size={16} aria-hidden="true" />
            {' Use Defaults'}
          </button>
          <button
            type="button"
            className="btn btn-primary"
            disabled={saving}
            onClick={() => void save(() => invoke('set_data_paths', { dbDir: db_dir, backupDir: backup_dir }))}
          >
            {saving ? 'Saving…' : 'Save & Continue'}
            <ArrowRight size={16} aria-hidden="true" />
          </button>
        </div>

        <p className="storage-chooser-hint">
          You can change these locations later in Admin → Backup → Storage Locations.
        </p>
      </div>
    </div>
  );
}

interface FolderFieldProps {
  id: string;
  label: string;
  placeholder: string;
  value: string;
  on_browse: () => void;
}

function FolderField({ id, label, placeholder, value, on_browse }: FolderFieldProps) {
  return (
    <div className="field storage-chooser-field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <div className="storage-chooser-row">
        <input id={id} className="input storage-chooser-path" type="text" readOnly value={value} placeholder={placeholder} />
        <button type="button" className="icon-btn" title="Browse" onClick={on_browse}>
          <FolderOpen size={18} aria-hidden="true" />
        </button>
      </div>
    </div>
  );
}
