// The day index of the console's transactions. A venue's few thousand tickets are grouped at once;
// a year of them is grouped in slices between which the page paints and answers clicks, so opening
// the Reports tab never holds the page for long.
import { startTransition, useEffect, useMemo, useState } from 'react';
import { next_task } from '../../next-task';
import type { Transaction } from '../../store/types';
import { build_report_index, build_report_index_in_slices, type ReportIndex } from './report-index';

/** Up to this many transactions the index is built within the render that needs it. */
export const AT_ONCE_LIMIT = 5000;
/** Transactions grouped between two looks at the clock. */
const SLICE = 500;

/** Work between two pauses, so a frame still fits around it on a slow machine. */
const BUDGET_MS = 8;

/** Resolves just after the next frame is painted; in a hidden page, which paints none, after a task. */
function after_paint(): Promise<void> {
  if (document.hidden || typeof requestAnimationFrame !== 'function') return next_task();
  return new Promise((resolve) => requestAnimationFrame(() => void next_task().then(resolve)));
}

/**
 * A pause that returns at once while the current stretch of work is within its budget, and
 * otherwise waits for a painted frame: the page paints and answers input between stretches.
 */
function frame_pacer(): () => Promise<void> {
  let since = performance.now();
  return async () => {
    if (performance.now() - since < BUDGET_MS) return;
    await after_paint();
    since = performance.now();
  };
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
    // From the frame after the one that shows the tab.
    void after_paint()
      .then(() => (job.cancelled ? null : build_report_index_in_slices(list, frame_pacer(), SLICE, job)))
      .then((index) => {
        // A transition, so drawing a long period's tables yields to the page as well.
        if (index) startTransition(() => set_sliced(index));
      });
    return () => {
      job.cancelled = true;
    };
  }, [list, at_once]);

  return direct ?? sliced;
}
