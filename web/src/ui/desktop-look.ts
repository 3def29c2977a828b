// Marks the desktop window's pages: it draws on the CPU, and theme.css draws their shadows to suit.
import { is_desktop } from '../host/host';

export function mark_desktop_window(): void {
  if (is_desktop()) document.documentElement.setAttribute('data-desktop', '');
}
