import { useEffect, useRef } from 'react';
import type { TicketSettings } from '../../store/types';
import { preview_ticket_document } from './preview-ticket';

/**
 * The real ticket document in a frame. Rewritten in place (no reload) once per painted frame, so
 * typing stays smooth and the frame never flashes blank.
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

function draw(frame: HTMLIFrameElement | null, html: string) {
  const doc = frame?.contentDocument;
  if (!frame || !doc) return;
  doc.open();
  doc.write(html);
  doc.close();
  // The frame takes the ticket's height, so the card never shows a scroll bar.
  const height = doc.documentElement?.scrollHeight ?? 0;
  if (height > 0) frame.style.height = `${height}px`;
}
