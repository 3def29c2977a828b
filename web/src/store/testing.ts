// Helpers for tests of code that uses the store (not used by the application itself).
import { close_local_store_for_tests, LOCAL_DB_NAME, LOCAL_DB_STORE, local_store_flushed, open_local_store } from './local-store';
import { reset_mirror_for_tests } from './mirror';
import { close_persist_db_for_tests, PERSIST_DB_NAME } from './snapshot';
import { forget_parsed_records } from './records';
import { reset_startup_for_tests } from './startup';
import { forget_cached_values } from './values';

function delete_database(name: string): Promise<void> {
  return new Promise((resolve) => {
    const request = indexedDB.deleteDatabase(name);
    request.onsuccess = () => resolve();
    request.onerror = () => resolve();
    request.onblocked = () => resolve();
  });
}

/**
 * An empty, opened store, as on a first start in browser mode: memory, caches, session store,
 * pending mirror save and both browser databases are cleared. Call it in beforeEach.
 */
export async function reset_store_for_tests(): Promise<void> {
  reset_startup_for_tests();
  await reset_mirror_for_tests();
  await close_local_store_for_tests();
  await close_persist_db_for_tests();
  forget_cached_values();
  forget_parsed_records();
  try {
    sessionStorage.clear();
    localStorage.clear();
  } catch {
    // no session storage in this environment
  }
  if (typeof indexedDB !== 'undefined') {
    await delete_database(LOCAL_DB_NAME);
    await delete_database(PERSIST_DB_NAME);
  }
  await open_local_store();
}

/** The page gone and about to start again over what is on disk: written, closed, every read forgotten. */
export async function restart_page_for_tests(): Promise<void> {
  await local_store_flushed();
  await close_local_store_for_tests();
  forget_parsed_records();
  forget_cached_values();
}

/** The entry's text as the web view's database holds it, read through a connection of its own. */
export function read_stored_entry(key: string): Promise<string | undefined> {
  return new Promise((resolve, reject) => {
    const open = indexedDB.open(LOCAL_DB_NAME);
    open.onerror = () => reject(open.error ?? new Error('open failed'));
    open.onsuccess = () => {
      const get = open.result.transaction(LOCAL_DB_STORE, 'readonly').objectStore(LOCAL_DB_STORE).get(key);
      get.onsuccess = () => {
        open.result.close();
        resolve(get.result as string | undefined);
      };
      get.onerror = () => reject(get.error ?? new Error('read failed'));
    };
  });
}

export interface FakeHost {
  /** Backup files by name. */
  files: Map<string, string>;
  /** The database file's text, or null when there is none. */
  db: string | null;
  /** Every call in order, with its arguments. */
  calls: Array<{ name: string; args: Record<string, unknown> }>;
  /** The machine identifier `get_machine_id` answers; an Error makes it fail. */
  machine_id: string | Error;
  /** Makes the named command fail with this error text. */
  fail: Map<string, string>;
  /** The most bytes one `load_db_range` answers (the host's 16 MiB unless a test lowers it). */
  range_limit: number;
  /** Pieces of the streamed saves under way, by handle. */
  saving: Map<string, string[]>;
  uninstall(): void;
}

/**
 * Puts a host bridge on `window` (desktop mode) that keeps the database file and backup files in
 * memory, as the host's data-file commands do. Other commands answer null.
 */
export function install_fake_host(machine_id: string | Error = 'machine-0001'): FakeHost {
  const host: FakeHost = {
    files: new Map(),
    db: null,
    calls: [],
    machine_id,
    fail: new Map(),
    saving: new Map(),
    range_limit: 16 * 1024 * 1024,
    uninstall: () => {
      delete window.qorvHost;
    },
  };
  window.qorvHost = {
    invoke(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
      host.calls.push({ name, args });
      const failure = host.fail.get(name);
      if (failure !== undefined) return Promise.reject(new Error(failure));
      const filename = typeof args.filename === 'string' ? args.filename : '';
      switch (name) {
        case 'save_db':
          host.db = String(args.data);
          return Promise.resolve(null);
        case 'load_db':
          return Promise.resolve(host.db);
        case 'load_db_range': {
          if (host.db === null) return Promise.resolve(null);
          const offset = Number(args.offset);
          const length = Math.min(Number(args.length), host.range_limit);
          return Promise.resolve({ data: host.db.slice(offset, offset + length), size: host.db.length });
        }
        case 'begin_db_save': {
          const handle = `h${host.calls.length}`;
          host.saving.set(handle, []);
          return Promise.resolve({ handle });
        }
        case 'append_db_save':
          host.saving.get(String(args.handle))?.push(String(args.data));
          return Promise.resolve(null);
        case 'commit_db_save':
          host.db = host.saving.get(String(args.handle))!.join('');
          host.saving.delete(String(args.handle));
          return Promise.resolve(null);
        case 'abort_db_save':
          host.saving.delete(String(args.handle));
          return Promise.resolve(null);
        case 'get_machine_id':
          return host.machine_id instanceof Error ? Promise.reject(host.machine_id) : Promise.resolve(host.machine_id);
        case 'save_backup_file':
          host.files.set(filename, String(args.data));
          return Promise.resolve(null);
        case 'load_backup_file':
          return Promise.resolve(host.files.get(filename) ?? null);
        case 'delete_backup_file':
          host.files.delete(filename);
          return Promise.resolve(null);
        case 'list_backup_files':
          return Promise.resolve([...host.files.keys()].sort().reverse());
        default:
          return Promise.resolve(null);
      }
    },
  };
  return host;
}
