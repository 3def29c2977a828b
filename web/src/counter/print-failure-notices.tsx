import { useCallback, useEffect, useState } from 'react';
import { Printer, X } from 'lucide-react';
import { print_ticket_document, remembered_document } from './print-ticket';
import { failure_of, PRINT_FAILED_EVENT, type PrintFailure } from './silent-print';
import './print-failure-notices.css';

// A handful is enough to see that a printer is down; older ones give way to the newest.
const MAX_NOTICES = 5;

/** The tickets whose print failed, newest first, one notice per ticket number. */
export function usePrintFailures() {
  const [failures, set_failures] = useState<PrintFailure[]>([]);

  useEffect(() => {
    const on_failed = (event: Event) => {
      const failure = failure_of(event);
      if (!failure) return;
      set_failures((now) => [failure, ...now.filter((f) => f.number !== failure.number)].slice(0, MAX_NOTICES));
    };
    window.addEventListener(PRINT_FAILED_EVENT, on_failed);
    return () => window.removeEventListener(PRINT_FAILED_EVENT, on_failed);
  }, []);

  const dismiss = useCallback((number: string) => set_failures((now) => now.filter((f) => f.number !== number)), []);
  return { failures, dismiss };
}

/**
 * Notices on the counter for tickets that did not print. The sale stays recorded; "Print again" sends
 * the same document once more (a new failure brings the notice back).
 */
export function PrintFailureNotices() {
  const { failures, dismiss } = usePrintFailures();
  if (failures.length === 0) return null;
  return (
    <div className="print-failures">
      {failures.map((failure) => {
        const html = remembered_document(failure.number);
        return (
          <div key={failure.number} className="print-failure" role="alert">
            <Printer size={22} aria-hidden="true" />
            <div className="print-failure-text">
              <p>
                Ticket <strong className="ticket-number">{failure.number}</strong> was not printed. The sale is recorded.
              </p>
              <p className="print-failure-reason">{failure.error}</p>
            </div>
            <div className="print-failure-actions">
              {html !== undefined && (
                <button
                  type="button"
                  className="btn btn-primary print-again"
                  onClick={() => {
                    dismiss(failure.number);
                    print_ticket_document(html, failure.number);
                  }}
                >
                  Print again
                </button>
              )}
              <button
                type="button"
                className="icon-btn"
                aria-label={`Dismiss the notice for ticket ${failure.number}`}
                onClick={() => dismiss(failure.number)}
              >
                <X size={18} aria-hidden="true" />
              </button>
            </div>
          </div>
        );
      })}
    </div>
  );
}
