// Texts shared by the PDF and spreadsheet reports.

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Local date and time of an ISO timestamp as DD/MM/YYYY  HH:MM (two spaces). */
export function format_date_time(timestamp: string): string {
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return '';
  return `${pad2(d.getDate())}/${pad2(d.getMonth() + 1)}/${d.getFullYear()}  ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

const NAMED_SIGNS: readonly [string, string][] = [
  ['\u20B9', 'Rs.'],
  ['\u20AC', 'EUR'],
  ['\u00A3', 'GBP'],
  ['\u00A5', 'JPY'],
  ['\u20A9', 'KRW'],
  ['\u2192', '>'],
  ['\u21B3', '>'],
];

const ONE_BYTE = /^[^\u0100-\uFFFF]*$/;

/** Replaces what the reports' one-byte fonts cannot show; each UTF-16 unit above U+00FF becomes "?". */
export function clean_pdf_text(text: string): string {
  let out = String(text ?? '');
  // Most texts are plain Latin; a year's report cleans some 180,000 of them.
  if (ONE_BYTE.test(out)) return out;
  for (const [sign, word] of NAMED_SIGNS) out = out.replaceAll(sign, word);
  return out.replace(/[\u0100-\uFFFF]/g, '?');
}

/** "Generated: " and the local date and time in the system locale's default form. */
export function generation_stamp(now: Date = new Date()): string {
  return `Generated: ${now.toLocaleString()}`;
}

/** Two-decimal rounding shared by amount texts and rounded spreadsheet cells. */
export function round2(value: number): number {
  const rounded = Number((Number.isFinite(value) ? value : 0).toFixed(2));
  // Sums such as 100 - 50.1 - 49.9 leave a tiny negative remainder that must not read as -0.00.
  return rounded === 0 ? 0 : rounded;
}

/** The symbol directly followed by the amount with two decimals; a minus sign follows the symbol. */
export function format_amount(symbol: string, amount: number): string {
  return `${symbol}${round2(amount).toFixed(2)}`;
}

/** Local calendar date as YYYY-MM-DD. */
export function local_date_text(now: Date = new Date()): string {
  return `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
}

/** "ticket-report-2025-12-07.pdf" and the like. */
export function report_file_name(base: string, extension: 'pdf' | 'xlsx', now: Date = new Date()): string {
  return `${base}-${local_date_text(now)}.${extension}`;
}
