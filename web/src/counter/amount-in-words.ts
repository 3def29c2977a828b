// The ticket total in English words, Indian numbering (crore, lakh, thousand, hundred).

const UNITS = [
  '', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten',
  'Eleven', 'Twelve', 'Thirteen', 'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen',
];
const TENS = ['', '', 'Twenty', 'Thirty', 'Forty', 'Fifty', 'Sixty', 'Seventy', 'Eighty', 'Ninety'];

function two_digit_words(n: number): string {
  if (n < 20) return UNITS[n] ?? '';
  const tens = TENS[Math.floor(n / 10)] ?? '';
  return n % 10 === 0 ? tens : `${tens} ${UNITS[n % 10]}`;
}

function three_digit_words(n: number): string {
  const words: string[] = [];
  const hundreds = Math.floor(n / 100);
  if (hundreds > 0) words.push(`${UNITS[hundreds]} Hundred`);
  if (n % 100 > 0) words.push(two_digit_words(n % 100));
  return words.join(' ');
}

/** Words for a whole number; "Zero" for 0, empty text for negative or non-finite values. */
export function number_words(n: number): string {
  if (!Number.isFinite(n) || n < 0) return '';
  n = Math.floor(n);
  if (n === 0) return 'Zero';
  const crore = Math.floor(n / 10_000_000);
  const lakh = Math.floor((n % 10_000_000) / 100_000);
  const thousand = Math.floor((n % 100_000) / 1_000);
  const rest = n % 1_000;
  const words: string[] = [];
  // Up to 1999 crore reads "Fifteen Hundred Crore"; beyond that the crore count is itself read in crore and lakh.
  if (crore > 0) words.push(`${crore < 2000 ? three_digit_words(crore) : number_words(crore)} Crore`);
  if (lakh > 0) words.push(`${two_digit_words(lakh)} Lakh`);
  if (thousand > 0) words.push(`${two_digit_words(thousand)} Thousand`);
  if (rest > 0) words.push(three_digit_words(rest));
  return words.join(' ');
}

/**
 * Whole units and hundredths of a total, rounded to whole hundredths first so that a fraction
 * close to 1 carries into the whole part (2.999 reads as 3, never as "One Hundred Paise").
 * Rounding goes through toFixed(2) so the words agree with the printed figure.
 */
function split_total(total: number): { whole: number; fraction: number } {
  if (!Number.isFinite(total) || total < 0) return { whole: total, fraction: 0 };
  if (total >= 1e21) return { whole: Math.floor(total), fraction: 0 };
  const [whole = '0', fraction = '0'] = total.toFixed(2).split('.');
  return { whole: Number(whole), fraction: Number(fraction) };
}

export function amount_in_words(total: number, currency: string): string {
  const inr = currency === 'INR';
  const currency_word = inr ? 'Rupees' : currency;
  const fraction_word = inr ? 'Paise' : 'Cents';
  const { whole, fraction } = split_total(total);
  const whole_text = `${number_words(whole)} ${currency_word}`;
  return fraction > 0
    ? `${whole_text} and ${number_words(fraction)} ${fraction_word} Only`
    : `${whole_text} Only`;
}
