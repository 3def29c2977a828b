// Helpers for tests of code that uses the store (not used by the application itself).
import { close_local_store_for_tests, LOCAL_DB_NAME } from './local-store';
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
 * An empty store, as on a first start in browser mode: memory, caches, session store, pending
 * mirror save and both browser databases are cleared. Call it in beforeEach.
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
  } catch {
    // no session storage in this environment
  }
  if (typeof indexedDB !== 'undefined') {
    await delete_database(LOCAL_DB_NAME);
    await delete_database(PERSIST_DB_NAME);
  }
}
