import { useEffect, useId, useRef, type KeyboardEvent, type MouseEvent } from 'react';
import { createPortal } from 'react-dom';
import { Printer } from 'lucide-react';
import type { PaymentMethod } from '../store/types';
import { with_alpha } from '../ui/color';
import { BreakdownLines, TotalLine } from './counter-breakdown';
import { format_money, type BreakdownLine } from './counter-totals';
import { keep_tab_inside } from '../ui/keep-tab-inside';
import { UpiPayBox, type UpiPay } from './upi-pay-box';

export interface ConfirmDialogProps {
  lines: BreakdownLine[];
  persons: number;
  amount: number;
  symbol: string;
  color: string;
  payment_method: PaymentMethod;
  /** The QR code to pay by UPI; only when UPI is chosen and the venue has an ID. */
  upi?: UpiPay | null;
  /** Why the last attempt was not recorded, if it was not. */
  error?: string | null;
  on_confirm(): void;
  on_cancel(): void;
}

export function ConfirmDialog({ lines, persons, amount, symbol, color, payment_method, upi = null, error = null, on_confirm, on_cancel }: ConfirmDialogProps) {
  const heading_id = useId();
  const box = useRef<HTMLDivElement>(null);
  const print_button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    print_button.current?.focus();
  }, []);

  useEffect(() => {
    const on_key = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        on_cancel();
      }
    };
    document.addEventListener('keydown', on_key);
    return () => document.removeEventListener('keydown', on_key);
  }, [on_cancel]);

  const trap_tab = (event: KeyboardEvent<HTMLDivElement>) => keep_tab_inside(event, box.current, 'button:not(:disabled)');


  function on_backdrop(event: MouseEvent<HTMLDivElement>) {
    if (event.target === event.currentTarget) on_cancel();
  }

  const gradient = `linear-gradient(135deg, ${color}, ${with_alpha(color, 'cc')})`;
  // Rendered at the end of the body so no panel's stacking or animation can confine the backdrop.
  return createPortal(
    <div className="modal-backdrop" onClick={on_backdrop} data-testid="confirm-backdrop">
      <div
        ref={box}
        className={`confirm-modal${upi ? ' has-upi' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={heading_id}
        onKeyDown={trap_tab}
      >
        <ol className="step-indicator">
          <li>
            <span className="step-dot" aria-hidden="true" />
            Select tickets
          </li>
          <li aria-hidden="true" className="step-sep">
            ›
          </li>
          <li aria-current="step">
            <span className="step-dot is-current" aria-hidden="true" />
            Confirm &amp; print
          </li>
        </ol>

        <div className="confirm-heading">
          <span className="confirm-icon" style={{ background: with_alpha(color, '22'), color }} aria-hidden="true">
            <Printer size={22} />
          </span>
          <h2 id={heading_id}>Confirm &amp; Print</h2>
        </div>

        <div className="confirm-summary">
          <BreakdownLines lines={lines} symbol={symbol} color={color} />
          <div className="breakdown-line">
            <span>Payment</span>
            {payment_method === 'upi' ? (
              <span className="pay-chip-upi">📱 UPI</span>
            ) : (
              <span className="pay-chip-cash">💵 Cash</span>
            )}
          </div>
          <hr className="section-divider" />
          <TotalLine persons={persons} amount={amount} symbol={symbol} color={color} />
        </div>

        {upi && <UpiPayBox upi={upi} amount_text={format_money(symbol, amount)} />}

        {error !== null && (
          <p className="confirm-error" role="alert">
            {error}
          </p>
        )}

        <div className="confirm-actions">
          <button type="button" className="btn" onClick={on_cancel}>
            Cancel
          </button>
          <button
            ref={print_button}
            type="button"
            className="btn btn-primary confirm-print"
            style={{ background: gradient }}
            onClick={on_confirm}
            aria-label={`Confirm and print ticket — total ${format_money(symbol, amount)}`}
          >
            <Printer size={18} aria-hidden="true" /> Print
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
