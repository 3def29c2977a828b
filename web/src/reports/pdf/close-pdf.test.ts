import { describe, expect, it } from 'vitest';
import type { DayClose } from '../../store/types';
import { build_close_pdf } from './close-pdf';
import { pdf_pages } from './read-pdf';

const close: DayClose = {
  id: 'c',
  number: 4,
  closed_at: new Date(2025, 11, 7, 18, 30, 5).toISOString(),
  covers_from: new Date(2025, 11, 7, 13, 0, 0, 1).toISOString(),
  first_ticket: '20251207-QORV-011',
  last_ticket: '20251207-QORV-019',
  member_mode: 'male_female_child',
  currency: 'INR',
  currency_symbol: '₹',
  ticket_count: 9,
  total_persons: 20,
  total_adults: 0,
  total_children: 5,
  total_males: 8,
  total_females: 7,
  total_revenue: 1750,
  cash_revenue: 1250,
  upi_revenue: 500,
  cash_count: 1,
  upi_count: 8,
  total_commissions: 2000,
  commission_count: 1,
  total_expenses: 0,
  expense_count: 0,
  net_revenue: -250,
};

describe('the day close PDF', () => {
  it('reads back with its number, span, ticket range, categories and money in one-byte text', () => {
    const [page, ...more] = pdf_pages(build_close_pdf(close, 'Generated: now'));
    expect(more).toEqual([]);
    const lines = page!.split('\n').map((l) => l.trim().replace(/\s{2,}/g, ' | '));
    expect(lines).toEqual(
      expect.arrayContaining([
        'Day Close #4',
        'Period: 07/12/2025 13:00:00 to 07/12/2025 18:30:05',
        'Tickets | 20251207-QORV-011 - 20251207-QORV-019',
        'Total Transactions | 9',
        'Males | 8',
        'Females | 7',
        'Children | 5',
        'Total Persons | 20',
        'Total Revenue | Rs.1750.00',
        'Cash (1 ticket) | Rs.1250.00',
        'UPI (8 tickets) | Rs.500.00',
        'Commission (1 entry) | -Rs.2000.00',
        'Expenses (0 entries) | -Rs.0.00',
        'Net Revenue | Rs.-250.00',
      ]),
    );
  });

  it('carries the note of a clock that moved under its period, and none otherwise', () => {
    const text = (c: DayClose) => pdf_pages(build_close_pdf(c, 'Generated: now')).join('\n').replace(/\s+/g, ' ');
    const moved = text({ ...close, closed_at: new Date(2025, 11, 7, 12, 30).toISOString(), clock_changed: true });
    expect(moved).toContain('Period: 07/12/2025 13:00:00 to 07/12/2025 12:30:00');
    expect(moved).toContain('The clock was changed during this period: this close counts every record made since Day Close #3, whatever the times read.');
    expect(moved).toMatch(/Net Revenue Rs\.-250\.00/);
    expect(text({ ...close, clock_changed: false })).not.toContain('clock');
  });
});
