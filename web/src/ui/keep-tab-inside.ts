import type { KeyboardEvent } from 'react';

/** Keeps Tab and Shift+Tab cycling among `selector` inside `box` while a dialog is open. */
export function keep_tab_inside(event: KeyboardEvent<HTMLElement>, box: HTMLElement | null, selector: string): void {
  if (event.key !== 'Tab' || !box) return;
  const focusable = [...box.querySelectorAll<HTMLElement>(selector)];
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (!first || !last) return;
  if (event.shiftKey && document.activeElement === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault();
    first.focus();
  }
}
