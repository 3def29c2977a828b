// Long tables draw their first rows at once and the rest in batches as the reader scrolls near the
// end, so a year of tickets opens without one long task.
import { useEffect, useRef, useState, type RefObject } from 'react';

export const FIRST_ROWS = 60;
export const MORE_ROWS = 50;

/**
 * How many of the rows to draw, and a ref for an element after the last drawn row inside the
 * scrolling `root`. The count
 * starts again at FIRST_ROWS whenever `list` is another list (a new period, a reload).
 */
export function useIncrementalRows(list: readonly unknown[], root: RefObject<HTMLElement | null>) {
  const [shown, set_shown] = useState({ list, count: FIRST_ROWS });
  const sentinel = useRef<HTMLTableRowElement>(null);
  const count = shown.list === list ? shown.count : FIRST_ROWS;
  if (shown.list !== list) set_shown({ list, count: FIRST_ROWS });

  const more = count < list.length;
  useEffect(() => {
    const node = sentinel.current;
    if (!more || !node) return;
    if (typeof IntersectionObserver === 'undefined') {
      set_shown({ list, count: list.length });
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) set_shown((s) => (s.list === list ? { list, count: s.count + MORE_ROWS } : s));
      },
      { root: root.current, rootMargin: '600px 0px' },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [list, more, count, root]);

  return { count: Math.min(count, list.length), more, sentinel };
}
