// The day index of the console's transactions. A venue's few thousand tickets are grouped at once;
// a year of them is grouped in slices between which the page paints and answers clicks, so opening
// the Reports tab never holds the page for long.
import { startTransition, useEffect, useMemo, useState } from 'react';
import type { Transaction } from '../../store/types';
import { build_report_index, build_report_index_in_slices, type ReportIndex } from './report-index';

/** Up to this many transactions the index is built within the render that needs it. */
export const AT_ONCE_LIMIT = 5000;
/** Transactions grouped per slice: a few milliseconds of work on a slow machine. */
const SLICE = 2500;

/** Resolves in a task of its own, after what the page has queued (a paint, a click). */
function next_task(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/**
 * The index of `list`, or null while the first index of a long list is being built. After a
 * reload of a long list the previous index stays in use until the new one is ready, so the tab
 * does not blank out for a moment after each deletion.
 */
export function useReportIndex(list: readonly Readonly<Transaction>[]): ReportIndex | null {
  const at_once = list.length <= AT_ONCE_LIMIT;
  const direct = useMemo(() => (at_once ? build_report_index(list) : null), [list, at_once]);
  const [sliced, set_sliced] = useState<ReportIndex | null>(null);

  useEffect(() => {
    if (at_once) return;
    const job = { cancelled: false };
    void build_report_index_in_slices(list, next_task, SLICE, job).then((index) => {
      // A transition, so drawing a long period's tables yields to the page as well.
      if (index) startTransition(() => set_sliced(index));
    });
    return () => {
      job.cancelled = true;
    };
  }, [list, at_once]);

  return direct ?? sliced;
}
