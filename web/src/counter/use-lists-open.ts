import { useEffect, useState } from 'react';
import { lists_open, when_lists_open } from '../store/startup';

/**
 * Whether the stored lists can be read. The counter is drawn while the records worker still opens
 * them (a second at a year's data); a view that shows them waits for this.
 */
export function useListsOpen(): boolean {
  const [open, set_open] = useState(lists_open);
  useEffect(() => {
    if (open) return;
    let live = true;
    void when_lists_open().then(() => {
      if (live) set_open(true);
    });
    return () => {
      live = false;
    };
  }, [open]);
  return open;
}
