// The frame the commission and expenses panels share: the collapsible header with today's total,
// the day's list with its footer and export buttons, and the empty state.
import { useId, useRef, useState, type ReactNode } from 'react';
import { ChevronDown, ChevronUp, Download } from 'lucide-react';
import { format_money } from './counter-totals';
import { entry_count_text } from './panel-entries';
import type { ExportKind } from './panel-reports';


interface SidePanelProps {
  emoji: string;
  title: string;
  /** Completes the header's spoken label: "Expand commission section". */
  section: string;
  symbol: string;
  total: number;
  count: number;
  className: string;
  /** The lists are still opening: the header's total reads "…" and the body says so. */
  pending?: boolean;
  children: ReactNode;
}

/** Collapsed each time it is first drawn; the header line with today's total shows in both states. */
export function SidePanel({ emoji, title, section, symbol, total, count, className, pending = false, children }: SidePanelProps) {
  const [expanded, set_expanded] = useState(false);
  const body_id = useId();
  const today_id = useId();
  return (
    <section className={`builder-section side-panel ${className}`} aria-label={title}>
      <button
        type="button"
        className="side-panel-header"
        aria-expanded={expanded}
        aria-controls={expanded ? body_id : undefined}
        aria-label={`${expanded ? 'Collapse' : 'Expand'} ${section} section`}
        aria-describedby={today_id}
        onClick={() => set_expanded((e) => !e)}
      >
        <span className="side-panel-emoji" aria-hidden="true">
          {emoji}
        </span>
        <span className="side-panel-titles">
          <span className="side-panel-title">{title}</span>
          <span id={today_id} className="side-panel-today">
            Today: {pending ? '…' : format_money(symbol, total)}
            {pending ? '' : entry_count_text(count)}
          </span>
        </span>
        {expanded ? <ChevronUp size={20} aria-hidden="true" /> : <ChevronDown size={20} aria-hidden="true" />}
      </button>
      {expanded && (
        <div id={body_id} className="side-panel-body">
          <hr className="section-divider" />
          {pending ? (
            <p className="side-panel-opening" role="status">
              Opening today's records…
            </p>
          ) : (
            children
          )}
        </div>
      )}
    </section>
  );
}

export function EntriesCaption({ children }: { children: ReactNode }) {
  return <h3 className="builder-section-title side-panel-caption">{children}</h3>;
}

/** "Total Today" with the PDF and Excel buttons; while one export runs both wait and its button reads "…". */
export function EntriesFooter({ symbol, total, busy, on_export }: { symbol: string; total: number; busy: ExportKind | null; on_export(kind: ExportKind): void }) {
  return (
    <div className="side-panel-footer">
      <span className="side-panel-footer-total">
        Total Today <strong>{format_money(symbol, total)}</strong>
      </span>
      <span className="side-panel-exports">
        <button type="button" className="btn export-btn export-pdf" disabled={busy !== null} onClick={() => on_export('pdf')}>
          <Download size={15} aria-hidden="true" /> {busy === 'pdf' ? '…' : 'PDF'}
        </button>
        <button type="button" className="btn export-btn export-excel" disabled={busy !== null} onClick={() => on_export('excel')}>
          <Download size={15} aria-hidden="true" /> {busy === 'excel' ? '…' : 'Excel'}
        </button>
      </span>
    </div>
  );
}

export function EmptyEntries({ emoji, title, text }: { emoji: string; title: string; text: string }) {
  return (
    <div className="empty-state-inline">
      <span className="empty-state-icon side-panel-empty-emoji" aria-hidden="true">
        {emoji}
      </span>
      <p className="empty-state-title">{title}</p>
      <p className="empty-state-text">{text}</p>
    </div>
  );
}

/** Runs one export at a time; the mark clears whether the export succeeds or fails. */
export function useExportRunner(): [ExportKind | null, (kind: ExportKind, run: () => Promise<unknown>) => void] {
  const [busy, set_busy] = useState<ExportKind | null>(null);
  // Two clicks in one frame both see the state before either re-render; the ref does not.
  const running = useRef(false);
  function start(kind: ExportKind, run: () => Promise<unknown>) {
    if (running.current) return;
    running.current = true;
    set_busy(kind);
    let pending: Promise<unknown>;
    try {
      pending = run();
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending
      .catch((error: unknown) => console.warn('[counter] export failed', error))
      .finally(() => {
        running.current = false;
        set_busy(null);
      });
  }
  return [busy, start];
}
