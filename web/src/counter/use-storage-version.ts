import { useEffect, useState } from 'react';
import { subscribe_storage_change } from '../store/values';

/**
 * A number that changes on every storage-change notification. Views derive their reads from it, so
 * the several writes of one action (a ticket's serial and its transaction) cost one read, not one each.
 */
export function use_storage_version(): [number, () => void] {
  const [version, set_version] = useState(0);
  useEffect(() => subscribe_storage_change(() => set_version((v) => v + 1)), []);
  return [version, () => set_version((v) => v + 1)];
}
