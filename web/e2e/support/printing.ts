// The ticket documents the page prints, read from the print frame as it prints (the frame is added
// once and each ticket is written into it; its window, and so the hook on it, stays).
import type { Page } from 'playwright-core';

/** From now on keeps a copy of every document a print frame of the page prints. */
export function watch_printing(page: Page): Promise<void> {
  return page.evaluate(() => {
    const w = window as unknown as { printed: string[] };
    w.printed = [];
    const hook = (node: Node) => {
      if (!(node instanceof HTMLIFrameElement) || !node.hasAttribute('data-qorv-print-frame')) return;
      const frame = node;
      const win = frame.contentWindow;
      if (!win) return;
      const print = win.print.bind(win);
      win.print = () => {
        w.printed.push(frame.contentDocument?.documentElement.outerHTML ?? '');
        print();
      };
    };
    // The counter may have made its frame already, while idle after opening.
    document.querySelectorAll('iframe[data-qorv-print-frame]').forEach(hook);
    new MutationObserver((records) => records.forEach((r) => r.addedNodes.forEach(hook))).observe(document.body, { childList: true });
  });
}

/** The documents printed since `watch_printing`, in order. */
export const printed = (page: Page): Promise<string[]> => page.evaluate(() => (window as unknown as { printed: string[] }).printed);
