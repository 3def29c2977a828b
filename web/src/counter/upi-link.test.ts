import { describe, expect, test } from 'vitest';
import { payee_name_problem, upi_id_problem, upi_link_for, upi_payment_link } from './upi-link';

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
    ['x'.repeat(100), null],
    ['x'.repeat(101), 'The payee name may be at most 100 characters long.'],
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

  const venue = { upi_id: 'venue@okbank', upi_payee_name: 'Sunrise Park', header_title: 'QORV Entry', currency: 'INR' };
  test.each([
    ['with an ID', venue, 250, 'upi://pay?pa=venue@okbank&pn=Sunrise%20Park&am=250.00&cu=INR'],
    ['without a payee name the header title names the payee', { ...venue, upi_payee_name: '  ' }, 100, 'upi://pay?pa=venue@okbank&pn=QORV%20Entry&am=100.00&cu=INR'],
    ['without an ID', { ...venue, upi_id: '' }, 250, null],
    ['settings of an older version, no UPI fields', { header_title: 'QORV Entry', currency: 'INR' }, 250, null],
    ['an ID that breaks the rule', { ...venue, upi_id: 'venue' }, 250, null],
    ['a currency other than rupees', { ...venue, currency: 'USD' }, 250, null],
    ['nothing to pay', venue, 0, null],
    ['a negative total', venue, -5, null],
  ])('%s', (_, settings, amount, link) => {
    expect(upi_link_for(settings, amount)).toBe(link);
  });
});
