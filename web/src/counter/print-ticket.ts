// Prints a ticket: straight to the chosen printer when the desktop app prints without a dialog,
// otherwise from a hidden frame, so the web view prints the ticket alone and not the page.
//
// One frame serves every ticket: each is written into it in turn. Making a frame (its browsing
// context and its script context) and taking it out again held the counter's thread for about 30 ms
// per ticket. document.open() keeps the frame's window, so the native host's --print-to mode, which
// finds the frame by `data-qorv-print-frame` when it is added and replaces its print(), sees every ticket.

import { get_settings } from '../store/records';
import { send_to_printer, silent_route, type PrintRoute } from './silent-print';
import { build_ticket_document, type TicketDocumentSettings, type TicketPrintData } from './ticket-document';

export const PRINT_FRAME_ID = '__ticket_print_frame__';
const PRINT_DELAY_MS = 300;

function show_in_new_window(html: string): void {
  try {
    const win = window.open('', '_blank');
    if (!win) return;
    win.document.open();
    win.document.write(html);
    win.document.close();
  } catch {
    // Nothing can be shown; the transaction is recorded regardless.
  }
}

// A page that paints no frames (hidden, minimised) still sets up its print frame after this long.
const SET_UP_AT_LATEST_MS = 100;

/** Runs `work` once, right after the next paint, or after a short wait when no frame is painted. */
function after_next_paint(work: () => void): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    work();
  };
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(run, 0));
  setTimeout(run, SET_UP_AT_LATEST_MS);
}

// The last documents handed over, so a ticket that failed to print can be printed again.
const REMEMBERED_DOCUMENTS = 20;
const recent_documents = new Map<string, string>();

function remember_document(ticket_number: string, html: string): void {
  recent_documents.delete(ticket_number);
  recent_documents.set(ticket_number, html);
  if (recent_documents.size > REMEMBERED_DOCUMENTS) recent_documents.delete(recent_documents.keys().next().value!);
}

/** The document last handed over under this number, if it is still remembered. */
export function remembered_document(ticket_number: string): string | undefined {
  return recent_documents.get(ticket_number);
}

function current_route(): PrintRoute | null {
  try {
    return silent_route(get_settings());
  } catch {
    return null;
  }
}

/**
 * Prints an already built ticket document (a ticket, a duplicate, a receipt). Never throws. With
 * printing without a dialog on, it goes to the chosen printer; otherwise it prints from a frame 300 ms
 * from now. Either way the work starts once the page has painted, so the operator sees the dialog
 * closed and the counts cleared without waiting for it.
 */
export function print_ticket_document(html: string, ticket_number: string): void {
  remember_document(ticket_number, html);
  const route = current_route();
  if (route) {
    after_next_paint(() => void send_to_printer(html, ticket_number, route));
    return;
  }
  const print_at = Date.now() + PRINT_DELAY_MS;
  take_print_turn((waited, done) =>
    after_next_paint(() =>
      // One that waited for another's print still gets its frame the full delay before printing.
      set_up_frame_and_print(html, ticket_number, waited ? Math.max(print_at, Date.now() + PRINT_DELAY_MS) : print_at, done),
    ),
  );
}

// Prints take turns: a ticket confirmed while the previous one waits for its print call waits behind
// it, so no frame is replaced before it has printed and each ticket of a quick run is printed, in order.
const waiting_prints: (() => void)[] = [];
let print_running = false;

function take_print_turn(start: (waited: boolean, done: () => void) => void): void {
  const run = (waited: boolean) => {
    print_running = true;
    let finished = false;
    start(waited, () => {
      if (finished) return;
      finished = true;
      print_running = false;
      waiting_prints.shift()?.();
    });
  };
  if (print_running) waiting_prints.push(() => run(true));
  else run(false);
}

/** The page's print frame, made and added the first time. */
function print_frame(): HTMLIFrameElement {
  const kept = document.getElementById(PRINT_FRAME_ID);
  if (kept instanceof HTMLIFrameElement) return kept;
  kept?.remove();
  const frame = document.createElement('iframe');
  frame.id = PRINT_FRAME_ID;
  frame.setAttribute('data-qorv-print-frame', '');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  Object.assign(frame.style, {
    position: 'fixed',
    top: '0',
    left: '-10000px',
    width: '192px',
    height: '600px',
    border: '0',
    zIndex: '-1',
  });
  document.body.appendChild(frame);
  return frame;
}

/** Writes `html` as the frame's whole document; false when the frame holds none. */
function write_document(frame: HTMLIFrameElement, html: string): boolean {
  const doc = frame.contentDocument;
  if (!doc) return false;
  doc.open();
  doc.write(html);
  doc.close();
  return true;
}

function set_up_frame_and_print(html: string, ticket_number: string, print_at: number, done: () => void): void {
  try {
    const frame = print_frame();
    frame.setAttribute('data-ticket-number', ticket_number);
    // The ticket is written in a task of its own: a new frame's browsing context and the ticket's
    // parsing in one task held a busy counter's thread for 50–80 ms.
    setTimeout(() => write_and_print(frame, html, print_at, done), 0);
  } catch (error) {
    console.warn('[print] The ticket could not be printed:', error);
    // Whatever went wrong before the print call was planned, the next print still gets its turn.
    done();
  }
}

function write_and_print(frame: HTMLIFrameElement, html: string, print_at: number, done: () => void): void {
  let handed_on = false;
  try {
    // A frame taken out of the page before its turn falls back to a window of its own.
    if (!frame.isConnected) {
      show_in_new_window(html);
      return;
    }
    if (!write_document(frame, html)) {
      // A frame that cannot hold a document is made anew for the next ticket.
      frame.remove();
      return;
    }

    setTimeout(() => {
      try {
        // A frame taken out of the page before its turn falls back to a window of its own.
        const win = frame.isConnected ? frame.contentWindow : null;
        if (!win) throw new Error('The print frame is gone');
        // The frame must hold the focus to print itself; the operator's focus comes back afterwards.
        const operator_focus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
        win.focus();
        win.print();
        if (operator_focus?.isConnected) operator_focus.focus({ preventScroll: true });
      } catch {
        show_in_new_window(html);
      } finally {
        done();
      }
    }, Math.max(0, print_at - Date.now()));
    handed_on = true;
  } catch (error) {
    console.warn('[print] The ticket could not be printed:', error);
    frame.remove();
  } finally {
    if (!handed_on) done();
  }
}

// A sample ticket for the frame's first layout, which finds the ticket's typefaces at every size and
// weight it uses: 40 ms in a browser at rest and up to 150 ms on a busy counter, once per page.
const SAMPLE_TICKET: TicketPrintData = {
  number: '00000000-QORV-000',
  member_count: 1,
  total_persons: 1,
  total_price: 100,
  member_price: 100,
  currency_symbol: '',
  date: '01/01/2000',
  time: '00:00:00',
  payment_method: 'cash',
  member_mode: 'members',
};
const WARM_UP_WAIT_MS = 2000;
let warm_up_planned = false;

/** Runs `work` when the page is idle, or after a short wait where idle callbacks are not offered. */
function when_idle(work: () => void): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(work, { timeout: WARM_UP_WAIT_MS });
  else setTimeout(work, WARM_UP_WAIT_MS / 2);
}

/**
 * Makes the print frame and lays out a sample ticket in it while the counter is idle, each in a task of
 * its own, so the first ticket of the day does not pay for them. Once per page; nothing when tickets go
 * straight to a printer or a ticket has printed already.
 */
export function warm_print_frame(settings: TicketDocumentSettings): void {
  if (warm_up_planned) return;
  warm_up_planned = true;
  when_idle(() => {
    if (print_running || current_route() || document.getElementById(PRINT_FRAME_ID)) return;
    let frame: HTMLIFrameElement;
    try {
      frame = print_frame();
    } catch {
      return;
    }
    when_idle(() => {
      try {
        if (print_running) return;
        const sample = build_ticket_document({ ...SAMPLE_TICKET, currency_symbol: settings.currency_symbol }, settings);
        if (write_document(frame, sample)) void frame.contentDocument?.documentElement.offsetHeight;
      } catch {
        // Only a head start; the first ticket lays itself out.
      }
    });
  });
}

/** Builds the ticket document and prints it 300 ms later. Never throws. */
export function print_ticket(data: TicketPrintData, settings: TicketDocumentSettings): void {
  let html: string;
  try {
    html = build_ticket_document(data, settings);
  } catch (error) {
    console.warn('[print] The ticket could not be built:', error);
    return;
  }
  print_ticket_document(html, String(data.number ?? ''));
}
