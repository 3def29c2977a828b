import { amount_in_words } from './amount-in-words';

describe('amount_in_words', () => {
  it.each([
    [250, 'INR', 'Two Hundred Fifty Rupees Only'],
    [139.93, 'INR', 'One Hundred Thirty Nine Rupees and Ninety Three Paise Only'],
    [125000, 'INR', 'One Lakh Twenty Five Thousand Rupees Only'],
    [12345678, 'INR', 'One Crore Twenty Three Lakh Forty Five Thousand Six Hundred Seventy Eight Rupees Only'],
    [0, 'INR', 'Zero Rupees Only'],
    [15, 'USD', 'Fifteen USD Only'],
    [0.5, 'INR', 'Zero Rupees and Fifty Paise Only'],
    [7 * 19.99, 'INR', 'One Hundred Thirty Nine Rupees and Ninety Three Paise Only'],
    [12.05, 'EUR', 'Twelve EUR and Five Cents Only'],
    [1000, 'INR', 'One Thousand Rupees Only'],
    [110, 'INR', 'One Hundred Ten Rupees Only'],
    [99999, 'INR', 'Ninety Nine Thousand Nine Hundred Ninety Nine Rupees Only'],
    [15_000_000_000, 'INR', 'Fifteen Hundred Crore Rupees Only'],
  ])('%s %s reads "%s"', (total, currency, words) => {
    expect(amount_in_words(total, currency)).toBe(words);
  });

  // A fraction that rounds to a whole hundred carries into the whole part.
  it.each([
    [2.999, 'Three Rupees Only'],
    [99.999, 'One Hundred Rupees Only'],
    [0.996, 'One Rupees Only'],
    [9.994, 'Nine Rupees and Ninety Nine Paise Only'],
  ])('carries %s to "%s"', (total, words) => {
    expect(amount_in_words(total, 'INR')).toBe(words);
  });

  it('reads totals of 2000 crore and more with the crore count in crore and lakh', () => {
    expect(amount_in_words(25_000_000_000, 'INR')).toBe('Two Thousand Five Hundred Crore Rupees Only');
    expect(amount_in_words(1e15, 'INR')).toBe('Ten Crore Crore Rupees Only');
  });

  it('gives no number words for negative or non-finite totals', () => {
    expect(amount_in_words(-5, 'INR')).toBe(' Rupees Only');
    expect(amount_in_words(Number.NaN, 'INR')).toBe(' Rupees Only');
  });
});
