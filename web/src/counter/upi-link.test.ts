import { describe, expect, test } from 'vitest';
import { qr_symbol } from '../ui/qr-code';
import { payee_name_problem, upi_id_problem, upi_payment_link, upi_request_for } from './upi-link';

describe('UPI ID rule', () => {
  test.each([
    ['', null],
    ['venue@okbank', null],
    ['  Venue.Gate-2_north@ybl  ', null],
    ['98450 12345@upi', 'A UPI ID has no spaces.'],
    ['venue.okbank', 'A UPI ID is written as name@handle, for example venue@okbank.'],
    ['venue@ok@bank', 'A UPI ID has only one @.'],
    ['v@okbank', 'The part before @ must be 2 to 256 characters long.'],
    [`${'a'.repeat(257)}@okbank`, 'The part before @ must be 2 to 256 characters long.'],
    ['@okbank', 'The part before @ must be 2 to 256 characters long.'],
    ['ven+ue@okbank', 'The part before @ may hold only letters, digits, dots (.), hyphens (-) and underscores (_).'],
    ['venüe@okbank', 'The part before @ may hold only letters, digits, dots (.), hyphens (-) and underscores (_).'],
    ['venue@', 'The handle after @ must be 2 to 64 characters long.'],
    ['venue@b', 'The handle after @ must be 2 to 64 characters long.'],
    ['venue@ok.bank', 'The handle after @ may hold only letters and digits, beginning with a letter.'],
    ['venue@1bank', 'The handle after @ may hold only letters and digits, beginning with a letter.'],
    ['venue@bank2', null],
  ])('%j → %s', (id, problem) => {
    expect(upi_id_problem(id)).toBe(problem);
  });

  test.each([
    ['', null],
    ['Sunrise Water Park & Café', null],
    ['x'.repeat(50), null],
    // Counted in characters as the payer sees them: 50 emoji are 100 UTF-16 units.
    ['😀'.repeat(50), null],
    ['x'.repeat(51), 'The payee name may be at most 50 characters long.'],
    ['Gate\nTwo', 'The payee name may not hold line breaks or tabs.'],
  ])('payee %j → %s', (name, problem) => {
    expect(payee_name_problem(name)).toBe(problem);
  });
});

describe('payment link', () => {
  test.each([
    [{ upi_id: 'venue@okbank', payee: 'Sunrise Park', amount: 250 }, 'upi://pay?pa=venue@okbank&pn=Sunrise%20Park&am=250.00&cu=INR'],
    // Characters that would end a value or the link are encoded; so is text outside ASCII.
    [{ upi_id: ' a.b-c_d@ybl ', payee: 'A&B=C?#+%/ Café', amount: 139.93000000000001 }, 'upi://pay?pa=a.b-c_d@ybl&pn=A%26B%3DC%3F%23%2B%25%2F%20Caf%C3%A9&am=139.93&cu=INR'],
    [{ upi_id: 'venue@okbank', payee: '', amount: 0.5 }, 'upi://pay?pa=venue@okbank&pn=&am=0.50&cu=INR'],
  ])('%j', (payment, link) => {
    expect(upi_payment_link(payment)).toBe(link);
  });

  const devanagari = 'क'.repeat(300);
  const encoded_ka = encodeURIComponent('क');
  // Settings no field refuses (the header title), or that an older build or a restored file may hold.
  test.each([
    ['a payee cut to 50 characters', { payee: devanagari }, `pn=${encoded_ka.repeat(50)}&am=1.00`],
    ['a cut that keeps a character whole', { payee: `${'x'.repeat(49)}😀😀` }, `pn=${'x'.repeat(49)}%F0%9F%98%80&am`],
    ['a lone high surrogate', { payee: 'Gate \uD800 Two' }, 'pn=Gate%20%EF%BF%BD%20Two&am'],
    ['a lone low surrogate at the end', { payee: 'Gate\uDC00' }, 'pn=Gate%EF%BF%BD&am'],
    ['line breaks and tabs', { payee: 'Gate\nTwo\tPark' }, 'pn=Gate%20Two%20Park&am'],
    ['the largest amount carried', { amount: 10_000_000 }, 'am=10000000.00&cu=INR'],
    ['an amount over it', { amount: 10_000_000.01 }, null],
    ['an amount that prints with an exponent', { amount: 1e21 }, null],
    ['an infinite amount', { amount: Infinity }, null],
    ['an amount that is not a number', { amount: Number.NaN }, null],
    ['an amount that rounds to nothing', { amount: 0.004 }, null],
  ])('never throws: %s', (_, changes, part) => {
    const link = upi_payment_link({ upi_id: 'venue@okbank', payee: 'Park', amount: 1, ...changes });
    if (part === null) expect(link).toBeNull();
    else expect(link).toContain(part);
    if (link !== null) expect(qr_symbol(link)).not.toBeNull();
  });

  const venue = { upi_id: 'venue@okbank', upi_payee_name: 'Sunrise Park', header_title: 'QORV Entry', currency: 'INR' };
  const to_venue = (link: string | null) => ({ upi_id: 'venue@okbank', link });
  test.each([
    ['with an ID', venue, 250, to_venue('upi://pay?pa=venue@okbank&pn=Sunrise%20Park&am=250.00&cu=INR')],
    ['without a payee name the header title names the payee', { ...venue, upi_payee_name: '  ' }, 100, to_venue('upi://pay?pa=venue@okbank&pn=QORV%20Entry&am=100.00&cu=INR')],
    ['a long header title is cut', { ...venue, upi_payee_name: '', header_title: devanagari }, 100, to_venue(`upi://pay?pa=venue@okbank&pn=${encoded_ka.repeat(50)}&am=100.00&cu=INR`)],
    ['a payee name longer than the rule allows is cut, not replaced', { ...venue, upi_payee_name: 'y'.repeat(80) }, 1, to_venue(`upi://pay?pa=venue@okbank&pn=${'y'.repeat(50)}&am=1.00&cu=INR`)],
    ['a stored price too large for the link: the ID without a link', venue, 1e21, to_venue(null)],
    ['without an ID', { ...venue, upi_id: '' }, 250, null],
    ['settings of an older version, no UPI fields', { header_title: 'QORV Entry', currency: 'INR' }, 250, null],
    ['an ID that breaks the rule', { ...venue, upi_id: 'venue' }, 250, null],
    ['a currency other than rupees', { ...venue, currency: 'USD' }, 250, null],
    ['nothing to pay', venue, 0, null],
    ['a negative total', venue, -5, null],
    ['a total that is not a number', venue, Number.NaN, null],
  ])('%s', (_, settings, amount, request) => {
    expect(upi_request_for(settings, amount)).toEqual(request);
  });
});
