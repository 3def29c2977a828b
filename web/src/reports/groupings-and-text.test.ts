import { describe, expect, it } from 'vitest';
import { group_commissions_by_person, group_expenses_by_category } from './groupings';
import { clean_pdf_text, format_amount, report_file_name } from './report-text';
import { make_commission, make_expense } from './testing-records';

describe('group_commissions_by_person', () => {
  it('folds letter case into one group named after the first record, largest total first', () => {
    const list = [
      make_commission({ date: '2025-12-07', person_name: 'RAVI', phone: '111', amount: 100 }),
      make_commission({ date: '2025-12-07', person_name: 'Asha', phone: '222', amount: 300 }),
      make_commission({ date: '2025-12-06', person_name: 'Ravi', phone: '333', amount: 150 }),
      make_commission({ date: '2025-12-06', person_name: 'Meena', phone: '444', amount: 250 }),
      make_commission({ date: '2025-12-05', person_name: 'Kiran', phone: '555', amount: 300 }),
    ];
    const groups = group_commissions_by_person(list);
    expect(groups.map((g) => [g.name, g.phone, g.entries.length, g.total])).toEqual([
      ['Asha', '222', 1, 300],
      ['Kiran', '555', 1, 300],
      ['RAVI', '111', 2, 250],
      ['Meena', '444', 1, 250],
    ]);
    expect(groups[2]!.entries).toEqual([list[0], list[2]]);
  });
});

describe('group_expenses_by_category', () => {
  it('sums per category, missing as Uncategorised, largest first with ties in first-seen order', () => {
    const list = [
      make_expense({ date: '2025-12-07', category: 'Food', amount: 40 }),
      make_expense({ date: '2025-12-07', category: null, amount: 60 }),
      make_expense({ date: '2025-12-07', category: 'Travel', amount: 100 }),
      make_expense({ date: '2025-12-07', category: 'Food', amount: 60 }),
      make_expense({ date: '2025-12-07', category: '', amount: 10 }),
    ];
    expect(group_expenses_by_category(list)).toEqual([
      { category: 'Food', total: 100 },
      { category: 'Travel', total: 100 },
      { category: 'Uncategorised', total: 70 },
    ]);
  });
});

describe('clean_pdf_text', () => {
  it.each([
    ['₹', 'Rs.'],
    ['€ £ ¥ ₩', 'EUR GBP JPY KRW'],
    ['a → b ↳ c', 'a > b > c'],
    ['राम', '???'],
    ['Café ©', 'Café ©'],
    ['🎟️ ok', '??? ok'],
  ])('%j becomes %j', (input, output) => {
    expect(clean_pdf_text(input)).toBe(output);
  });
});

describe('amounts and file names', () => {
  it.each([
    [1250, 'Rs.1250.00'],
    [-150, 'Rs.-150.00'],
    [0.005, 'Rs.0.01'],
    [100 - 50.1 - 49.9, 'Rs.0.00'],
    [1234567.891, 'Rs.1234567.89'],
  ])('%d reads %s', (amount, text) => {
    expect(format_amount('Rs.', amount)).toBe(text);
  });

  it('names a report by its base, the local date and the extension', () => {
    expect(report_file_name('ticket-report', 'pdf', new Date(2025, 0, 5, 23, 59))).toBe('ticket-report-2025-01-05.pdf');
  });
});
