// A long table inside its own scroller draws only the rows in view and a few either side; two
// spacer rows stand in for the others, so a year of tickets opens and scrolls as lightly as a day.
import { useEffect, useRef, useState, type RefObject } from 'react';

/** Rows drawn beyond each edge of the view, so Tab and the arrow keys always find the next one. */
export const OVERSCAN = 12;
/** Until a drawn row has been measured. */
const ROW_PX = 41;
/** Rows in view before the scroller has a height of its own (the first render, a page without layout). */
const VIEW_ROWS = 20;

interface View {
  /** Index of the first row at the top of the view. */
  first: number;
  rows_in_view: number;
  row_px: number;
}

export interface RowWindow {
  start: number;
  end: number;
  /** Heights of the spacer rows before and after the drawn ones, in px. */
  before: number;
  after: number;
}

export function row_window(count: number, view: View): RowWindow {
  const start = Math.max(0, Math.min(view.first, count - view.rows_in_view) - OVERSCAN);
  const end = Math.min(count, start + view.rows_in_view + 2 * OVERSCAN);
  return { start, end, before: start * view.row_px, after: (count - end) * view.row_px };
}

/** The drawn rows' average height (rows with an open question are taller), or null without layout. */
function measured_row_px(scroller: HTMLElement): number | null {
  const rows = scroller.querySelectorAll<HTMLElement>('tbody > tr[data-row]');
  if (rows.length < 2) return null;
  const top = rows[0]!.getBoundingClientRect().top;
  const bottom = rows[rows.length - 1]!.getBoundingClientRect().bottom;
  const px = (bottom - top) / rows.length;
  return px > 0 ? px : null;
}

/** The 0-based index of the drawn row holding the focus inside `scroller` (rows carry aria-rowindex, the header being 1), or null. */
function focused_row(scroller: HTMLElement): number | null {
  const active = document.activeElement;
  if (!active || active === scroller || !scroller.contains(active)) return null;
  const row = active.closest('tr[data-row]');
  const index = Number(row?.getAttribute('aria-rowindex'));
  return Number.isInteger(index) && index >= 2 ? index - 2 : null;
}

/**
 * A focused row scrolled far out of view is no longer drawn, and its removal would drop the focus to
 * the page: the scroller takes it first, so the keyboard keeps scrolling the table.
 */
function keep_focus_in(scroller: HTMLElement, count: number, next: View): void {
  const index = focused_row(scroller);
  if (index === null) return;
  const { start, end } = row_window(count, next);
  if (index < start || index >= end) scroller.focus({ preventScroll: true });
}

/** Which of `count` rows to draw, following the scroll position and size of `scroller`. */
export function useWindowedRows(count: number, scroller: RefObject<HTMLElement | null>): RowWindow {
  const [view, set_view] = useState<View>({ first: 0, rows_in_view: VIEW_ROWS, row_px: ROW_PX });
  // The scroller is there only while the table has rows.
  const present = count > 0;
  const count_now = useRef(count);
  count_now.current = count;
  const view_now = useRef(view);

  useEffect(() => {
    const node = scroller.current;
    if (!present || !node) return;
    let frame = 0;
    // Read in an animation frame, once the last frame's layout is done, so reading it costs nothing.
    const update = () => {
      frame = 0;
      const measured = measured_row_px(node);
      const { scrollTop, clientHeight } = node;
      const row_px = measured ?? view_now.current.row_px;
      const next: View = {
        first: Math.floor(scrollTop / row_px),
        rows_in_view: clientHeight > 0 ? Math.ceil(clientHeight / row_px) : VIEW_ROWS,
        row_px,
      };
      const current = view_now.current;
      // Redrawn only when another row reaches the top; a measured height alone moves no row.
      if (next.first === current.first && next.rows_in_view === current.rows_in_view && Math.abs(next.row_px - current.row_px) < 0.5) return;
      keep_focus_in(node, count_now.current, next);
      view_now.current = next;
      set_view(next);
    };
    const soon = () => {
      if (frame === 0) frame = requestAnimationFrame(update);
    };
    node.addEventListener('scroll', soon, { passive: true });
    const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(soon);
    resized?.observe(node);
    soon();
    return () => {
      node.removeEventListener('scroll', soon);
      resized?.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [scroller, present]);

  return row_window(count, view);
}
