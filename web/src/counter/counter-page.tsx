import type { ReactNode } from 'react';
import { ErrorBoundary } from '../ui/error-boundary';
import { TicketCounter, type TicketCounterProps } from './counter-ticket-panel';
import './counter.css';

export interface CounterPageProps extends TicketCounterProps {
  /** Left column on wide screens, below the counter on narrow ones. */
  commission?: ReactNode;
  /** Right column on wide screens, last of the column on narrow ones. */
  expenses?: ReactNode;
  /** Across the full width under the three columns. */
  summary?: ReactNode;
}

/**
 * The counter page's main region: the ticket counter between two side columns, today's summary below.
 * Each area fails on its own, so a fault in a side panel never takes the counter with it.
 */
export function CounterPage({ commission, expenses, summary, ...counter }: CounterPageProps) {
  return (
    <>
      <div className="counter-layout">
        <div className="counter-column counter-center fade-up">
          <ErrorBoundary name="Ticket counter">
            <TicketCounter {...counter} />
          </ErrorBoundary>
        </div>
        <div className="counter-column side-column side-left fade-up fade-up-1">
          <ErrorBoundary name="Commission">{commission}</ErrorBoundary>
        </div>
        <div className="counter-column side-column side-right fade-up fade-up-2">
          <ErrorBoundary name="Expenses">{expenses}</ErrorBoundary>
        </div>
      </div>
      {summary !== undefined && (
        <div className="counter-summary fade-up fade-up-3">
          <ErrorBoundary name="Today's summary">{summary}</ErrorBoundary>
        </div>
      )}
    </>
  );
}
