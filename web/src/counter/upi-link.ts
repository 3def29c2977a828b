// The venue's UPI ID, checked as payment apps write it, and the payment link its QR code carries.

/** At most this many characters before the "@"; longer IDs are refused by the payment network. */
const NAME_MAX = 256;
const HANDLE_MAX = 64;
export const PAYEE_MAX = 100;

/**
 * Why a UPI ID cannot be used, or null when it can (an empty ID is allowed: no QR code then).
 * The rule: name@handle, the name 2–256 letters, digits, dots, hyphens or underscores, the handle
 * 2–64 letters or digits beginning with a letter. Blanks around the ID are ignored.
 */
export function upi_id_problem(text: string): string | null {
  const id = text.trim();
  if (id === '') return null;
  if (/\s/.test(id)) return 'A UPI ID has no spaces.';
  const at = id.indexOf('@');
  if (at < 0) return 'A UPI ID is written as name@handle, for example venue@okbank.';
  if (id.indexOf('@', at + 1) >= 0) return 'A UPI ID has only one @.';
  const name = id.slice(0, at);
  const handle = id.slice(at + 1);
  if (name.length < 2 || name.length > NAME_MAX) return `The part before @ must be 2 to ${NAME_MAX} characters long.`;
  if (!/^[A-Za-z0-9._-]+$/.test(name)) return 'The part before @ may hold only letters, digits, dots (.), hyphens (-) and underscores (_).';
  if (handle.length < 2 || handle.length > HANDLE_MAX) return `The handle after @ must be 2 to ${HANDLE_MAX} characters long.`;
  if (!/^[A-Za-z][A-Za-z0-9]*$/.test(handle)) return 'The handle after @ may hold only letters and digits, beginning with a letter.';
  return null;
}

/** Why a payee name cannot be used, or null when it can. */
export function payee_name_problem(text: string): string | null {
  const name = text.trim();
  if (name.length > PAYEE_MAX) return `The payee name may be at most ${PAYEE_MAX} characters long.`;
  if ([...name].some((c) => c.charCodeAt(0) < 0x20 || c.charCodeAt(0) === 0x7f)) return 'The payee name may not hold line breaks or tabs.';
  return null;
}

// Percent-encodes a value for the link's query. "@" stays as written: it is allowed in a query and
// some payment apps read the payee address without decoding it.
function encode_value(value: string): string {
  return encodeURIComponent(value).replace(/%40/g, '@');
}

export interface UpiPayment {
  upi_id: string;
  payee: string;
  amount: number;
}

/** upi://pay?pa=<id>&pn=<payee>&am=<amount, two decimals>&cu=INR */
export function upi_payment_link({ upi_id, payee, amount }: UpiPayment): string {
  return `upi://pay?pa=${encode_value(upi_id.trim())}&pn=${encode_value(payee.trim())}&am=${amount.toFixed(2)}&cu=INR`;
}

export interface UpiSettings {
  upi_id?: string;
  upi_payee_name?: string;
  header_title?: string;
  currency?: string;
}

/**
 * The link to show for a ticket total, or null when the counter shows no QR code: no usable ID, a
 * currency other than rupees (UPI pays in rupees only) or nothing to pay. Without a payee name the
 * venue's header title names the payee.
 */
export function upi_link_for(settings: UpiSettings, amount: number): string | null {
  const upi_id = String(settings.upi_id ?? '').trim();
  if (upi_id === '' || upi_id_problem(upi_id) !== null) return null;
  if (String(settings.currency ?? '').trim().toUpperCase() !== 'INR') return null;
  if (!Number.isFinite(amount) || Math.round(amount * 100) <= 0) return null;
  const named = String(settings.upi_payee_name ?? '').trim();
  const payee = named !== '' && payee_name_problem(named) === null ? named : String(settings.header_title ?? '').trim();
  return upi_payment_link({ upi_id, payee, amount });
}
