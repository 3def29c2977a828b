/** A price field's text as stored: a decimal number, or 0 when empty or unparsable. No rounding, no range. */
export function parse_price(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : 0;
}
