// The venue's UPI ID, checked as payment apps write it, and the payment link its QR code carries.

/** At most this many characters before the "@"; longer IDs are refused by the payment network. */
const NAME_MAX = 256;
const HANDLE_MAX = 64;
/** Payment apps cut or refuse a longer payee name; counted in characters as the payer sees them. */
export const PAYEE_MAX = 50;
/**
 * The largest total the link carries. No single UPI payment comes near it: beyond it the figure comes
 * from a broken price or count, and the QR code is left out rather than ask for it.
 */
export const UPI_AMOUNT_MAX = 10_000_000;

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
  if ([...name].length > PAYEE_MAX) return `The payee name may be at most ${PAYEE_MAX} characters long.`;
  if ([...name].some((c) => c.charCodeAt(0) < 0x20 || c.charCodeAt(0) === 0x7f)) return 'The payee name may not hold line breaks or tabs.';
  return null;
}

/** The text with each lone surrogate replaced by U+FFFD: percent-encoding throws on one. */
function well_formed(text: string): string {
  let out = '';
  for (const c of text) {
    const code = c.charCodeAt(0);
    out += c.length === 1 && code >= 0xd800 && code <= 0xdfff ? '\uFFFD' : c;
  }
  return out;
}

// Percent-encodes a value for the link's query. "@" stays as written: it is allowed in a query and
// some payment apps read the payee address without decoding it.
function encode_value(value: string): string {
  return encodeURIComponent(well_formed(value)).replace(/%40/g, '@');
}

/** The payee as the link carries it: control characters become spaces, and the name is cut to PAYEE_MAX characters, never inside one. */
export function link_payee(text: string): string {
  // eslint-disable-next-line no-control-regex
  const chars = [...text.replace(/[\u0000-\u001f\u007f]/g, ' ').trim()];
  return chars.slice(0, PAYEE_MAX).join('').trim();
}

export interface UpiPayment {
  upi_id: string;
  payee: string;
  amount: number;
}

/** The amount as the link writes it, two decimals, or null when it is not a positive amount the link carries. */
export function link_amount(amount: number): string | null {
  if (!Number.isFinite(amount) || amount > UPI_AMOUNT_MAX) return null;
  const text = amount.toFixed(2);
  return Number(text) > 0 ? text : null;
}

/**
 * upi://pay?pa=<id>&pn=<payee>&am=<amount, two decimals>&cu=INR, or null when the amount is not one
 * the link can carry. Never throws, whatever the payee holds.
 */
export function upi_payment_link({ upi_id, payee, amount }: UpiPayment): string | null {
  const am = link_amount(amount);
  if (am === null) return null;
  return `upi://pay?pa=${encode_value(upi_id.trim())}&pn=${encode_value(link_payee(payee))}&am=${am}&cu=INR`;
}

export interface UpiSettings {
  upi_id?: string;
  upi_payee_name?: string;
  header_title?: string;
  currency?: string;
}

export interface UpiRequest {
  /** The venue's ID, to pay to by hand when there is no code. */
  upi_id: string;
  /** The link the QR code carries; null when the amount cannot be carried (a broken price or count). */
  link: string | null;
}

/**
 * What the counter shows to pay a ticket total by UPI, or null when it shows nothing: no usable ID, a
 * currency other than rupees (UPI pays in rupees only) or nothing to pay. Without a payee name the
 * venue's header title names the payee.
 */
export function upi_request_for(settings: UpiSettings, amount: number): UpiRequest | null {
  const upi_id = String(settings.upi_id ?? '').trim();
  if (upi_id === '' || upi_id_problem(upi_id) !== null) return null;
  if (String(settings.currency ?? '').trim().toUpperCase() !== 'INR') return null;
  if (!(Math.round(amount * 100) > 0)) return null;
  const named = String(settings.upi_payee_name ?? '').trim();
  const payee = named !== '' ? named : String(settings.header_title ?? '');
  return { upi_id, link: upi_payment_link({ upi_id, payee, amount }) };
}
