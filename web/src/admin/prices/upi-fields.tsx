import { useState } from 'react';
import type { TicketSettings } from '../../store/types';
import { payee_name_problem, upi_id_problem } from '../../counter/upi-link';

interface UpiFieldsProps {
  settings: Pick<TicketSettings, 'upi_id' | 'upi_payee_name' | 'header_title'>;
  edit(changes: Partial<TicketSettings>): void;
}

/** The venue's UPI ID and payee name. A field's problem shows once the field has been left, then follows the typing. */
export function UpiFields({ settings, edit }: UpiFieldsProps) {
  const [left, set_left] = useState({ id: false, payee: false });
  const id_problem = left.id ? upi_id_problem(settings.upi_id ?? '') : null;
  const payee_problem = left.payee ? payee_name_problem(settings.upi_payee_name ?? '') : null;
  return (
    <>
      <h2 className="builder-section-title">UPI Payments</h2>
      <p className="admin-note">With a UPI ID set, the counter shows a QR code of the amount to pay whenever UPI is chosen.</p>
      <div className="admin-grid admin-grid-2">
        <div className="field">
          <label className="field-label" htmlFor="upi-id">
            UPI ID
          </label>
          <input
            id="upi-id"
            className="input"
            placeholder="venue@okbank"
            autoComplete="off"
            spellCheck={false}
            value={settings.upi_id ?? ''}
            aria-invalid={id_problem !== null}
            aria-describedby={id_problem !== null ? 'upi-id-problem' : undefined}
            onChange={(event) => edit({ upi_id: event.target.value })}
            onBlur={() => set_left((l) => ({ ...l, id: true }))}
          />
          {id_problem !== null && (
            <p id="upi-id-problem" className="field-error" role="alert">
              {id_problem}
            </p>
          )}
        </div>
        <div className="field">
          <label className="field-label" htmlFor="upi-payee">
            Payee Name
          </label>
          <input
            id="upi-payee"
            className="input"
            placeholder={settings.header_title || 'Venue name'}
            value={settings.upi_payee_name ?? ''}
            aria-invalid={payee_problem !== null}
            aria-describedby={payee_problem !== null ? 'upi-payee-problem' : undefined}
            onChange={(event) => edit({ upi_payee_name: event.target.value })}
            onBlur={() => set_left((l) => ({ ...l, payee: true }))}
          />
          {payee_problem !== null && (
            <p id="upi-payee-problem" className="field-error" role="alert">
              {payee_problem}
            </p>
          )}
        </div>
      </div>
    </>
  );
}
