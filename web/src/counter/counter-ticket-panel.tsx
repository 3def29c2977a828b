import { useCallback, useEffect, useRef, useState } from 'react';
import { AlertTriangle, Copy, Printer, RefreshCw, Ticket, X } from 'lucide-react';
import {
  add_transaction,
  get_settings,
  next_ticket_number,
  record_reprint,
  records_committed,
  take_back_reprint,
  take_back_ticket,
} from '../store/records';
import { hold_until_written, lists_open, when_lists_open } from '../store/startup';
import type { PaymentMethod, TicketSettings } from '../store/types';
import { with_alpha } from '../ui/color';
import { BreakdownLines, TotalLine } from './counter-breakdown';
import { CounterCard } from './counter-card';
import { ConfirmDialog } from './counter-confirm-dialog';
import { issue_error_text, local_time_text, record_ticket, ticket_committed, type IssueInput, type IssueStore, type RecordedTicket } from './counter-issue';
import {
  ZERO_COUNTS,
  breakdown_lines,
  card_color,
  categories_for,
  decrement,
  increment,
  mode_of,
  persons_text,
  price_of,
  total_amount,
  total_persons,
  type CountKey,
  type Counts,
} from './counter-totals';
import { amount_in_words } from './amount-in-words';
import { PrintFailureNotices } from './print-failure-notices';
import { print_ticket, warm_print_frame } from './print-ticket';
import { reprint_error_text, reprint_ticket, type ReprintStore } from './reprint';
import { upi_request_for } from './upi-link';
import type { UpiPay } from './upi-pay-box';
import type { TicketPrintData } from './ticket-document';

const STORE: IssueStore = {
  next_ticket_number,
  add_transaction,
  committed: records_committed,
  take_back: take_back_ticket,
  opening: () => (lists_open() ? null : when_lists_open()),
};
const REPRINT_STORE: ReprintStore = { record_reprint, committed: records_committed, take_back: take_back_reprint };

export interface TicketCounterProps {
  /** Hands the ticket to printing; replaceable so tests can watch the hand-over. */
  print?: (data: TicketPrintData, settings: TicketSettings) => void;
  /** The store operations of issuing; replaceable so a benchmark can time the store's share. */
  store?: IssueStore;
  /** Records and prints a copy of the last ticket; replaceable so tests can watch it. */
  reprint?: (transaction_id: string, settings: TicketSettings) => Promise<unknown>;
}

const reprint_last = (transaction_id: string, settings: TicketSettings) => reprint_ticket(transaction_id, settings, REPRINT_STORE);

export function TicketCounter({ print = print_ticket, store = STORE, reprint = reprint_last }: TicketCounterProps) {
  const [settings, set_settings] = useState<TicketSettings | null>(null);

  // Read right after the first draw and again on the reload button only.
  useEffect(() => set_settings(get_settings()), []);

  if (!settings) return <CounterPlaceholder />;
  return <TicketCounterReady settings={settings} reload={() => set_settings(get_settings())} print={print} store={store} reprint={reprint} />;
}

interface ReadyProps {
  settings: TicketSettings;
  reload(): void;
  print: NonNullable<TicketCounterProps['print']>;
  store: IssueStore;
  reprint: NonNullable<TicketCounterProps['reprint']>;
}

/** The last issued ticket, which the banner offers to reprint. */
interface LastTicket {
  number: string;
  id: string;
  /** When its latest copy went to the printer, HH:MM:SS; null before the first. */
  reprinted: string | null;
}

function TicketCounterReady({ settings, reload, print, store, reprint }: ReadyProps) {
  const [counts, set_counts] = useState<Counts>(ZERO_COUNTS);
  const [payment, set_payment] = useState<PaymentMethod>('cash');
  const [last, set_last] = useState<LastTicket | null>(null);
  const [reprinting, set_reprinting] = useState(false);
  const [failure, set_failure] = useState<string | null>(null);
  const [confirming, set_confirming] = useState(false);
  const [confirm_error, set_confirm_error] = useState<string | null>(null);
  const issue_button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLElement>(null);
  /** Tickets confirmed while the records were still opening, recorded in turn once they are. */
  const waiting = useRef<Promise<void> | null>(null);

  // Start-up as measured from outside, where a probe cannot be in the page before it draws.
  useEffect(() => void performance.mark('qorv:counter-drawn'), []);
  // The print frame is made ready once the records are open and the counter is idle.
  useEffect(() => {
    if (print === print_ticket) void when_lists_open().then(() => warm_print_frame(settings));
  }, [print, settings]);

  const mode = mode_of(settings);
  const categories = categories_for(mode);
  const primary = settings.primary_color;
  const symbol = settings.currency_symbol;
  const persons = total_persons(mode, counts);
  const amount = total_amount(mode, counts, settings);
  const lines = breakdown_lines(mode, counts, settings);
  const can_issue = persons > 0;

  const cancel = useCallback(() => {
    set_confirming(false);
    set_confirm_error(null);
    issue_button.current?.focus();
  }, []);

  function change(key: CountKey, next: (c: Counts, k: CountKey) => Counts) {
    set_counts((c) => next(c, key));
  }

  function reset() {
    set_counts(ZERO_COUNTS);
    set_last(null);
    set_failure(null);
  }

  async function reprint_last_ticket(ticket: LastTicket) {
    set_reprinting(true);
    try {
      await reprint(ticket.id, settings);
      set_failure(null);
      const at = local_time_text(new Date());
      set_last((now) => (now?.id === ticket.id ? { ...now, reprinted: at } : now));
    } catch (error) {
      console.warn('[counter] the ticket could not be reprinted', error);
      set_failure(reprint_error_text(ticket.number, error));
    } finally {
      set_reprinting(false);
    }
  }

  function confirm() {
    const input: IssueInput = { mode, counts, payment_method: payment, settings };
    const opening = waiting.current ?? store.opening?.() ?? null;
    if (opening) {
      confirm_when_open(opening, input);
      return;
    }
    let recorded;
    try {
      recorded = record_ticket(input, store);
    } catch (error) {
      // The dialog stays open with the counts and says why; nothing is printed.
      console.warn('[counter] the ticket could not be recorded', error);
      set_confirm_error(issue_error_text(error));
      return;
    }
    follow_ticket(recorded, start_next_group());
  }

  /**
   * Confirmed in the first second after start-up, before the records are open: the next group can
   * start at once, and the ticket is recorded, with the time it was confirmed, once they are.
   */
  function confirm_when_open(opening: Promise<void>, input: IssueInput) {
    const confirmed_at = new Date();
    const issued_counts = start_next_group();
    const turn = opening.then(() => {
      let recorded;
      try {
        recorded = record_ticket(input, store, () => confirmed_at);
      } catch (error) {
        refused(error, issued_counts);
        return;
      }
      follow_ticket(recorded, issued_counts);
    });
    waiting.current = turn;
    hold_until_written(turn);
    void turn.then(() => {
      if (waiting.current === turn) waiting.current = null;
    });
  }

  /** Closes the dialog and clears the counts for the next group; answers the counts just issued. */
  function start_next_group(): Counts {
    set_confirming(false);
    set_confirm_error(null);
    set_counts(ZERO_COUNTS);
    // The issue button is disabled now; start the next group from the first card. Moved with the next
    // frame, whose own layout it then shares: moved at once, it laid the page out inside the click's task.
    requestAnimationFrame(() => panel.current?.querySelector<HTMLButtonElement>('.counter-inc')?.focus());
    return counts;
  }

  /** The banner and the print wait until the ticket is on disk. */
  function follow_ticket(recorded: RecordedTicket, issued_counts: Counts) {
    ticket_committed(recorded, store).then(
      () => {
        set_failure(null);
        set_last({ number: recorded.ticket_number, id: recorded.transaction.id, reprinted: null });
        try {
          print(recorded.print_data, settings);
        } catch (error) {
          // The ticket is recorded; a failed print never undoes that.
          console.warn('[counter] the ticket could not be printed', error);
        }
      },
      (error: unknown) => refused(error, issued_counts),
    );
  }

  function refused(error: unknown, issued_counts: Counts) {
    console.warn('[counter] storage refused the ticket', error);
    set_last(null);
    set_failure(issue_error_text(error));
    // The group is still waiting: give its counts back unless the next one has begun.
    set_counts((now) => (Object.values(now).every((n) => n === 0) ? issued_counts : now));
  }

  const columns = Math.min(categories.length, 3);
  return (
    <section ref={panel} className="builder-section ticket-counter" aria-labelledby="ticket-counter-title">
      <div className="ticket-counter-head">
        <span className="ticket-counter-icon" style={{ color: primary, background: with_alpha(primary, '1f') }}>
          <Ticket size={22} aria-hidden="true" />
        </span>
        <div className="ticket-counter-titles">
          <h2 id="ticket-counter-title">{settings.ticket_title}</h2>
          {settings.ticket_subtitle !== '' && <p className="ticket-counter-subtitle">{settings.ticket_subtitle}</p>}
        </div>
        <button
          type="button"
          className="icon-btn"
          onClick={reload}
          title="Reload settings"
          aria-label="Reload settings from saved configuration"
        >
          <RefreshCw size={18} aria-hidden="true" />
        </button>
      </div>

      <div className={`ticket-cards cols-${columns}`}>
        {categories.map((c) => (
          <CounterCard
            key={c.key}
            category={c}
            color={card_color(c, settings)}
            count={counts[c.key]}
            price={price_of(settings, c.price_field)}
            currency_symbol={symbol}
            on_increase={() => change(c.key, increment)}
            on_decrease={() => change(c.key, decrement)}
            on_set={(n) => set_counts((prev) => ({ ...prev, [c.key]: n }))}
          />
        ))}
      </div>

      <div className="payment-section" role="group" aria-labelledby="payment-title">
        <h3 id="payment-title" className="builder-section-title">
          Payment Method
        </h3>
        <div className="payment-toggle">
          <button
            type="button"
            className={`pay-toggle pay-toggle-cash${payment === 'cash' ? ' is-selected' : ''}`}
            aria-pressed={payment === 'cash'}
            aria-label="Pay by Cash"
            onClick={() => set_payment('cash')}
          >
            <span aria-hidden="true">💵</span> Cash
          </button>
          <button
            type="button"
            className={`pay-toggle pay-toggle-upi${payment === 'upi' ? ' is-selected' : ''}`}
            aria-pressed={payment === 'upi'}
            aria-label="Pay by UPI"
            onClick={() => set_payment('upi')}
          >
            <span aria-hidden="true">📱</span> UPI
          </button>
        </div>
      </div>

      {persons > 0 && (
        <div className="breakdown-panel" aria-labelledby="breakdown-title">
          <h3 id="breakdown-title" className="builder-section-title">
            Price Breakdown
          </h3>
          <BreakdownLines lines={lines} symbol={symbol} color={primary} />
          <hr className="section-divider" />
          <TotalLine persons={persons} amount={amount} symbol={symbol} color={primary} />
        </div>
      )}

      {failure !== null && (
        <div className="ticket-error-banner" role="alert">
          <AlertTriangle size={22} aria-hidden="true" />
          <p>{failure}</p>
        </div>
      )}

      {last !== null && (
        <div className="ticket-success-banner">
          <SuccessCheck />
          <div className="ticket-success-text">
            <p role="status">
              Ticket <strong className="ticket-number">{last.number}</strong> printed &amp; recorded.
            </p>
            {last.reprinted !== null && <p className="ticket-reprinted">Duplicate printed at {last.reprinted}.</p>}
          </div>
          <button
            type="button"
            className="btn ticket-reprint"
            disabled={reprinting}
            onClick={() => void reprint_last_ticket(last)}
            aria-label={`Reprint ticket ${last.number}`}
          >
            <Copy size={16} aria-hidden="true" /> Reprint
          </button>
        </div>
      )}

      <PrintFailureNotices />

      <div className="ticket-actions">
        {persons > 0 && (
          <button type="button" className="btn ticket-reset" onClick={reset} aria-label="Reset all counts">
            <X size={18} aria-hidden="true" /> Reset
          </button>
        )}
        <button
          ref={issue_button}
          type="button"
          className={`btn btn-primary ticket-issue${can_issue ? ' pulse-glow' : ''}`}
          disabled={!can_issue}
          onClick={() => set_confirming(true)}
          style={{
            background: `linear-gradient(135deg, ${primary}, ${with_alpha(primary, 'cc')})`,
            ['--glow' as string]: with_alpha(primary, '66'),
          }}
          aria-label={can_issue ? `Generate and print ticket for ${persons_text(persons)}` : 'Add at least one person to generate a ticket'}
        >
          <Printer size={18} aria-hidden="true" /> Generate &amp; Print Ticket
        </button>
      </div>
      {!can_issue && <p className="ticket-hint">Select number of members to generate a ticket</p>}

      {confirming && (
        <ConfirmDialog
          lines={lines}
          persons={persons}
          amount={amount}
          symbol={symbol}
          color={primary}
          payment_method={payment}
          upi={upi_pay(payment, settings, amount)}
          error={confirm_error}
          on_confirm={confirm}
          on_cancel={cancel}
        />
      )}
    </section>
  );
}

/** What the confirmation dialog shows to pay by UPI, or null when it shows nothing. */
function upi_pay(payment: PaymentMethod, settings: TicketSettings, amount: number): UpiPay | null {
  if (payment !== 'upi') return null;
  const request = upi_request_for(settings, amount);
  return request === null ? null : { ...request, words: amount_in_words(amount, settings.currency) };
}

function SuccessCheck() {
  return (
    <svg className="success-check" viewBox="0 0 24 24" fill="none" aria-hidden="true">
      <circle cx="12" cy="12" r="10" stroke="currentColor" strokeWidth="2" />
      <path d="M7.5 12.5l3 3 6-6.5" stroke="currentColor" strokeWidth="2.2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function CounterPlaceholder() {
  return (
    <section className="builder-section ticket-counter" aria-busy="true">
      <span className="visually-hidden" role="status">
        Loading ticket counter…
      </span>
      <div aria-hidden="true" className="ticket-counter-skeleton">
        <div className="ticket-counter-head">
          <span className="skeleton" style={{ width: 40, height: 40 }} />
          <span className="skeleton" style={{ flex: 1, height: 26, maxWidth: 200 }} />
        </div>
        <div className="skeleton" style={{ height: 168, borderRadius: 16 }} />
        <div className="skeleton" style={{ height: 48, borderRadius: 12 }} />
        <div className="skeleton" style={{ height: 52, borderRadius: 12 }} />
      </div>
    </section>
  );
}
