import type { Commission } from '../store/types';
import { build_suggestions, commission_from_fields, fields_from_suggestion, filter_suggestions, phone_digits, phone_error } from './commission-entry';

const entry = (person_name: string, phone = '9000000000', amount = 100, notes: string | null = null): Commission => ({
  person_name,
  phone,
  amount,
  notes,
  currency: 'INR',
  date: '2025-03-05',
  id: person_name + phone,
  created_at: '',
});

describe('phone field', () => {
  it.each([
    ['98765 43210', '9876543210', null],
    ['+91-98765-4', '91987654', 'Must be exactly 10 digits'],
    ['98765432101', '9876543210', null],
    ['abc', '', null],
    ['123456789', '123456789', 'Must be exactly 10 digits'],
  ])('%j keeps %j', (typed, kept, error) => {
    expect(phone_digits(typed)).toBe(kept);
    expect(phone_error(kept)).toBe(error);
  });
});

describe('commission_from_fields', () => {
  const now = new Date(2025, 2, 5, 0, 30);
  const ok = { name: '  Ravi Kumar ', phone: '9876543210', amount: '150.5', notes: '   ' };

  it('trims the name, stores blank notes as null and dates the entry by the local day', () => {
    expect(commission_from_fields(ok, 'INR', now)).toEqual({
      person_name: 'Ravi Kumar',
      phone: '9876543210',
      amount: 150.5,
      currency: 'INR',
      date: '2025-03-05',
      notes: null,
    });
  });

  it.each([
    ['blank name', { name: '   ' }],
    ['short phone', { phone: '987654321' }],
    ['empty amount', { amount: '' }],
    ['zero amount', { amount: '0' }],
    ['negative amount', { amount: '-5' }],
    ['amount not a number', { amount: 'abc' }],
    ['amount too large to store', { amount: '1e400' }],
  ])('refuses %s', (_, change) => {
    expect(commission_from_fields({ ...ok, ...change }, 'INR', now)).toBeNull();
  });
});

describe('name suggestions', () => {
  it('keeps one suggestion per person regardless of case, from the newest entry, most recent first', () => {
    const list = [entry('ravi', '1111111111', 300, 'late'), entry('Asha', '2222222222'), entry('RAVI', '3333333333', 200)];
    expect(build_suggestions(list)).toEqual([
      { name: 'ravi', phone: '1111111111', amount: 300, notes: 'late' },
      { name: 'Asha', phone: '2222222222', amount: 100, notes: null },
    ]);
  });

  it('offers the first 8 for blank text and every match otherwise, matching case-insensitively', () => {
    const people = 'Anil Bala Chitra Dev Esha Farah Gopal Hari Indu Jaya Kiran Lata'.split(' ');
    const suggestions = build_suggestions(people.map((n) => entry(n)));
    expect(filter_suggestions(suggestions, '').map((s) => s.name)).toEqual(people.slice(0, 8));
    expect(filter_suggestions(suggestions, '  ')).toHaveLength(8);
    expect(filter_suggestions(suggestions, 'a').map((s) => s.name)).toEqual(people.filter((n) => /a/i.test(n)));
    expect(filter_suggestions(suggestions, 'a').length).toBeGreaterThan(8);
    expect(filter_suggestions(suggestions, 'ha ')).toEqual([]);
  });

  it('fills the fields from a suggestion, notes empty when it has none', () => {
    expect(fields_from_suggestion({ name: 'Asha', phone: '2222222222', amount: 99.5, notes: null })).toEqual({
      name: 'Asha',
      phone: '2222222222',
      amount: '99.5',
      notes: '',
    });
  });
});
