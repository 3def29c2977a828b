import { useCallback, useEffect, useId, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { Printer, RefreshCw } from 'lucide-react';
import type { SystemPrinter } from '../../host/host';
import { is_desktop } from '../../host/host';
import {
  failure_of,
  list_system_printers,
  PAPER_WIDTHS,
  print_settings_of,
  PRINT_FAILED_EVENT,
  send_to_printer,
} from '../../counter/silent-print';
import type { PaperWidthMm, TicketSettings } from '../../store/types';
import { FormMessage } from '../form-message';
import { SaveSettingsButton } from '../save-settings-button';
import { SwitchRow } from '../style/switch-row';
import { TEST_TICKET_NUMBER, test_ticket_document } from './test-ticket';
import './printing.css';

export interface PrintingCardProps {
  settings: TicketSettings;
  set_settings: Dispatch<SetStateAction<TicketSettings>>;
  saved: boolean;
  on_save(): void;
  /** Replaceable in tests; the desktop app's bridge decides by default. */
  desktop?: boolean;
}

const STATE_WORDS: Record<SystemPrinter['state'], string> = { idle: 'ready', printing: 'printing', stopped: 'stopped' };

export function printer_label(printer: SystemPrinter): string {
  return `${printer.name}${printer.is_default ? ' (default)' : ''} — ${STATE_WORDS[printer.state] ?? printer.state}`;
}

/** The "Printing" card: tickets straight to a receipt printer in the desktop app. */
export function PrintingCard({ desktop = is_desktop(), ...props }: PrintingCardProps) {
  return (
    <section className="admin-card printing-card" aria-labelledby="printing-card-title">
      <h2 id="printing-card-title" className="builder-section-title">
        Printing
      </h2>
      {desktop ? (
        <DesktopPrinting {...props} />
      ) : (
        <p className="admin-note printing-browser-note">
          Printing tickets without a dialog needs the desktop app. In a browser every ticket opens the browser&apos;s
          print dialog.
        </p>
      )}
    </section>
  );
}

type Listing = { state: 'loading' } | { state: 'ready'; printers: SystemPrinter[] } | { state: 'failed'; error: string };

function DesktopPrinting({ settings, set_settings, saved, on_save }: Omit<PrintingCardProps, 'desktop'>) {
  const chosen = print_settings_of(settings);
  const [listing, set_listing] = useState<Listing>({ state: 'loading' });
  const [test, set_test] = useState<{ text: string; kind: 'error' | 'success' }>({ text: '', kind: 'success' });
  const printer_id = useId();
  const width_id = useId();
  const alive = useRef(true);

  const edit = (changes: Partial<TicketSettings>) => set_settings((s) => ({ ...s, ...changes }));

  const refresh = useCallback(() => {
    set_listing({ state: 'loading' });
    list_system_printers().then(
      (printers) => alive.current && set_listing({ state: 'ready', printers }),
      (error: unknown) =>
        alive.current && set_listing({ state: 'failed', error: error instanceof Error ? error.message : String(error) }),
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    refresh();
    return () => {
      alive.current = false;
    };
  }, [refresh]);

  // A test ticket that fails later says so here, in place of "sent".
  useEffect(() => {
    const on_failed = (event: Event) => {
      const failure = failure_of(event);
      if (failure?.number === TEST_TICKET_NUMBER) set_test({ text: `Test print failed: ${failure.error}`, kind: 'error' });
    };
    window.addEventListener(PRINT_FAILED_EVENT, on_failed);
    return () => window.removeEventListener(PRINT_FAILED_EVENT, on_failed);
  }, []);

  const printers = listing.state === 'ready' ? listing.printers : [];
  const known = printers.some((p) => p.name === chosen.printer);

  function test_print() {
    set_test({ text: `Test ticket sent to ${chosen.printer}.`, kind: 'success' });
    void send_to_printer(test_ticket_document(settings, new Date()), TEST_TICKET_NUMBER, {
      printer: chosen.printer,
      paper_width_mm: chosen.paper_width_mm,
    });
  }

  return (
    <>
      <p className="admin-note">
        In the desktop app each ticket can go straight to a receipt printer, without the print dialog; the counter never
        waits for it. A ticket that does not print is shown on the counter with &ldquo;Print again&rdquo;.
      </p>
      <div className="admin-stack printing-fields">
        <SwitchRow
          label="Print tickets without a dialog"
          checked={chosen.silent}
          on_change={(on) => edit({ silent_print: on })}
        />
        <div className="field">
          <label className="field-label" htmlFor={printer_id}>
            Printer
          </label>
          <div className="printing-printer-row">
            <select
              id={printer_id}
              className="input"
              value={chosen.printer}
              disabled={listing.state === 'loading'}
              onChange={(event) => edit({ printer_name: event.target.value })}
            >
              <option value="">Choose a printer…</option>
              {/* A stored printer that is gone stays visible, so opening the card changes nothing. */}
              {chosen.printer !== '' && !known && <option value={chosen.printer}>{chosen.printer} — not found</option>}
              {printers.map((p) => (
                <option key={p.name} value={p.name}>
                  {printer_label(p)}
                </option>
              ))}
            </select>
            <button type="button" className="icon-btn" onClick={refresh} aria-label="Look for printers again" title="Look for printers again">
              <RefreshCw size={18} aria-hidden="true" />
            </button>
          </div>
          {listing.state === 'loading' && <p className="printing-hint">Looking for printers…</p>}
          {listing.state === 'ready' && printers.length === 0 && (
            <p className="printing-hint">No printers are installed on this computer.</p>
          )}
          {listing.state === 'failed' && <FormMessage text={`The printers could not be listed: ${listing.error}`} />}
          {chosen.silent && chosen.printer === '' && listing.state !== 'loading' && (
            <FormMessage text="Choose a printer, or tickets will not print." />
          )}
        </div>
        <div className="field" role="radiogroup" aria-labelledby={width_id}>
          <span id={width_id} className="field-label">
            Paper width
          </span>
          <div className="printing-widths">
            {PAPER_WIDTHS.map((width: PaperWidthMm) => (
              <label key={width} className={`printing-width${chosen.paper_width_mm === width ? ' is-selected' : ''}`}>
                <input
                  type="radio"
                  name={width_id}
                  value={width}
                  checked={chosen.paper_width_mm === width}
                  onChange={() => edit({ paper_width_mm: width })}
                />
                {width} mm roll
              </label>
            ))}
          </div>
        </div>
        <button type="button" className="btn printing-test" disabled={chosen.printer === ''} onClick={test_print}>
          <Printer size={18} aria-hidden="true" /> Test print
        </button>
        <FormMessage text={test.text} kind={test.kind} />
      </div>
      <SaveSettingsButton saved={saved} on_save={on_save} />
    </>
  );
}
