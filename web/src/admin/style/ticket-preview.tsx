import { useEffect, useRef } from 'react';
import type { TicketSettings } from '../../store/types';
import { preview_ticket_document } from './preview-ticket';

/**
 * The real ticket document in a frame, redrawn at most once per painted frame. After the first
 * draw only the style sheet and the body are replaced, so the frame never reloads or flashes blank.
 */
export function TicketPreview({ settings }: { settings: TicketSettings }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const latest = useRef(settings);
  const scheduled = useRef<number | null>(null);
  latest.current = settings;

  useEffect(() => {
    if (scheduled.current !== null) return;
    scheduled.current = next_frame(() => {
      scheduled.current = null;
      draw(frame.current, preview_ticket_document(latest.current, new Date()));
    });
  }, [settings]);

  useEffect(
    () => () => {
      if (scheduled.current !== null) cancel_frame(scheduled.current);
      scheduled.current = null;
    },
    [],
  );

  return (
    <iframe
      ref={frame}
      className="ticket-preview-frame"
      title="Live Ticket Preview"
      data-testid="ticket-preview"
      sandbox="allow-same-origin"
    />
  );
}

// Views that paint no frames (tests, a hidden page) still get the preview drawn.
const next_frame = (work: () => void): number =>
  typeof requestAnimationFrame === 'function' ? requestAnimationFrame(work) : (setTimeout(work, 16) as unknown as number);
const cancel_frame = (handle: number): void =>
  typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame(handle) : clearTimeout(handle);

const DRAWN = 'data-preview-drawn';

function draw(frame: HTMLIFrameElement | null, html: string) {
  const doc = frame?.contentDocument;
  if (!frame || !doc) return;
  const style = doc.head?.querySelector('style');
  if (doc.documentElement.hasAttribute(DRAWN) && style && doc.body) {
    const next = new DOMParser().parseFromString(html, 'text/html');
    const next_style = next.head.querySelector('style')?.textContent ?? '';
    if (style.textContent !== next_style) style.textContent = next_style;
    doc.title = next.title;
    doc.body.innerHTML = next.body.innerHTML;
  } else {
    doc.open();
    doc.write(html);
    doc.close();
    doc.documentElement.setAttribute(DRAWN, '');
  }
  hide_if_broken(doc.querySelector<HTMLImageElement>('img.logo'));
  // The frame takes the ticket's height, so the card never shows a scroll bar.
  // The body, not the root: the root is never shorter than the frame itself.
  const height = doc.body?.scrollHeight ?? 0;
  if (height > 0) frame.style.height = `${height}px`;
}

/** A logo address that cannot be loaded hides the image instead of showing a broken one. */
function hide_if_broken(img: HTMLImageElement | null) {
  if (!img) return;
  // Probed from this page: the frame runs no scripts of its own.
  const probe = new Image();
  probe.onerror = () => {
    if (img.isConnected) img.style.display = 'none';
  };
  probe.src = img.src;
}
