import { useEffect, useState } from 'react';
import { STORAGE_CHANGE_EVENT, type StorageChangeDetail } from '../store/values';

/**
 * A number that changes on every storage-change notification about one of `keys` (and on every
 * notification that names no key, such as a restore), plus a function that changes it by hand.
 * Views derive their reads from it: a ticket's write does not make the commission list be read
 * again, and the several writes of one action cost one read, not one each.
 */
export function useStorageVersion(keys: readonly string[]): [number, () => void] {
  const [version, set_version] = useState(0);
  const key_list = keys.join('\n');
  useEffect(() => {
    const watched = new Set(key_list.split('\n'));
    const on_change = (event: Event) => {
      const key = (event as CustomEvent<StorageChangeDetail | undefined>).detail?.key;
      if (key === undefined || watched.has(key)) set_version((v) => v + 1);
    };
    window.addEventListener(STORAGE_CHANGE_EVENT, on_change);
    return () => window.removeEventListener(STORAGE_CHANGE_EVENT, on_change);
  }, [key_list]);
  return [version, () => set_version((v) => v + 1)];
}
