// The UPI fields of the working settings: what keeps them from being saved, and what a save may store.
import { payee_name_problem, upi_id_problem } from '../../counter/upi-link';
import type { TicketSettings } from '../../store/types';

type UpiFields = Pick<TicketSettings, 'upi_id' | 'upi_payee_name'>;

/** The first reason the UPI fields cannot be saved, or null. */
export function upi_settings_problem(settings: Partial<UpiFields>): string | null {
  const id = upi_id_problem(settings.upi_id ?? '');
  if (id !== null) return `UPI ID: ${id}`;
  const payee = payee_name_problem(settings.upi_payee_name ?? '');
  if (payee !== null) return `Payee name: ${payee}`;
  return null;
}

/**
 * The UPI fields a save stores: the typed ones trimmed, or the stored ones while the typed ones
 * cannot be used. Fields a record never had stay absent, so older records keep their shape.
 */
export function storable_upi_fields(working: Partial<UpiFields>, stored: Partial<UpiFields>): Partial<UpiFields> {
  if (upi_settings_problem(working) !== null) return { upi_id: stored.upi_id ?? '', upi_payee_name: stored.upi_payee_name ?? '' };
  const fields: Partial<UpiFields> = {};
  if (working.upi_id !== undefined) fields.upi_id = working.upi_id.trim();
  if (working.upi_payee_name !== undefined) fields.upi_payee_name = working.upi_payee_name.trim();
  return fields;
}
