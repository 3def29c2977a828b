import type { ReactNode } from 'react';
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

/** The counter page's main region: the ticket counter between two side columns, today's summary below. */
export function CounterPage({ commission, expenses, summary, ...counter }: CounterPageProps) {
  return (
    <>
      <div className="counter-layout">
        <div className="counter-column counter-center fade-up">
          <TicketCounter {...counter} />
        </div>
        <div className="counter-column side-column side-left fade-up fade-up-1">{commission}</div>
        <div className="counter-column side-column side-right fade-up fade-up-2">{expenses}</div>
      </div>
      {summary !== undefined && <div className="counter-summary fade-up fade-up-3">{summary}</div>}
    </>
  );
}
