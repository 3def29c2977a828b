import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { add_commission, add_expense, add_transaction, reset_transactions_and_numbering, update_settings } from '../store/records';
import { reset_store_for_tests } from '../store/testing';
import type { MemberMode, NewTransaction } from '../store/types';
import type { PanelReports } from './panel-reports';
import { TodaySummaryPanel } from './today-summary-panel';

// Typing through user-event is slow on a busy machine; the behaviour, not the speed, is under test here.
vi.setConfig({ testTimeout: 20_000 });
beforeEach(reset_store_for_tests);

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

function issue(fields: Partial<NewTransaction> = {}) {
  add_transaction({
    ticket_number: 'T',
    transaction_date: new Date().toISOString(),
    member_count: 2,
    member_price: 100,
    total_amount: 200,
    currency: 'INR',
    payment_method: 'cash',
    notes: null,
    ...fields,
  });
}
const commission = (amount: number, date = today()) =>
  add_commission({ person_name: 'A', phone: '1111111111', amount, currency: 'INR', date, notes: null });
const expense = (amount: number) => add_expense({ description: 'E', amount, currency: 'INR', category: null, date: today(), notes: null });

/** Label → shown value of every figure card and money chip, in page order. */
function figures(): [string, string][] {
  return [...document.querySelectorAll('.today-summary dt')].map((dt) => [dt.textContent, dt.nextElementSibling!.textContent]);
}
const net = () => document.querySelector('.today-chip-net dd')!;

describe("today's summary", () => {
  it('shows zeros and the no-tickets line on an empty day', () => {
    render(<TodaySummaryPanel />);
    expect(screen.getByRole('heading', { name: "Today's Summary" })).toBeInTheDocument();
    expect(figures()).toEqual([
      ['Tickets', '0'],
      ['Members', '0'],
      ['Revenue', '₹0.00'],
      ['💵 Cash', '₹0.00'],
      ['📱 UPI', '₹0.00'],
      ['🤝 Commission', '-₹0.00'],
      ['💸 Expenses', '-₹0.00'],
      ['Net Revenue', '₹0.00'],
    ]);
    expect(screen.getByText('No tickets yet today — generate a ticket to enable report downloads.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /PDF|Excel|Print/ })).toBeNull();
  });

  it.each<[MemberMode, [string, string][]]>([
    ['members', [['Members', '10']]],
    [
      'adult_child',
      [
        ['Adults', '2'],
        ['Children', '4'],
      ],
    ],
    [
      'male_female_child',
      [
        ['Male', '3'],
        ['Female', '1'],
        ['Children', '4'],
      ],
    ],
  ])('shows the person cards of %s mode', (mode, cards) => {
    update_settings({ member_mode: mode });
    issue({ member_count: 3, adult_count: 2, child_count: 1 });
    issue({ member_count: 7, male_count: 3, female_count: 1, child_count: 3 });
    render(<TodaySummaryPanel />);
    expect(figures().slice(0, cards.length + 2)).toEqual([['Tickets', '2'], ...cards, ['Revenue', '₹400.00']]);
  });

  it('splits cash from UPI, subtracts commissions and expenses, and follows every write without Refresh', () => {
    update_settings({ currency_symbol: '$' });
    render(<TodaySummaryPanel />);
    act(() => {
      issue({ total_amount: 250, payment_method: 'upi' });
      issue({ total_amount: 99.5, payment_method: undefined as never });
      commission(100);
      commission(5000, '2000-01-01');
      expense(49.5);
    });
    expect(figures().slice(2)).toEqual([
      ['Revenue', '$349.50'],
      ['💵 Cash', '$99.50'],
      ['📱 UPI', '$250.00'],
      ['🤝 Commission', '-$100.00'],
      ['💸 Expenses', '-$49.50'],
      ['Net Revenue', '$200.00'],
    ]);
    expect(net()).not.toHaveClass('is-negative');
    expect(screen.getByText("Export today's report:")).toBeInTheDocument();
    expect(screen.getByRole('button', { name: "Print today's receipt" })).toBeInTheDocument();

    // A change that names no key (as a restore or a reset does) is read in full.
    act(() => reset_transactions_and_numbering());
    expect(figures()[0]).toEqual(['Tickets', '0']);
    expect(net()).toHaveTextContent('$-149.50');
  });

  it('shows a negative net in red with the minus after the symbol, and no exports without tickets', () => {
    commission(200);
    render(<TodaySummaryPanel />);
    expect(net()).toHaveTextContent('₹-200.00');
    expect(net()).toHaveClass('is-negative');
    expect(figures()).toContainEqual(['🤝 Commission', '-₹200.00']);
    expect(screen.queryByRole('button', { name: 'PDF' })).toBeNull();
  });

  it('picks up a new day on Refresh', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(2025, 2, 5, 23, 59) });
    try {
      issue();
      render(<TodaySummaryPanel />);
      expect(figures()[0]).toEqual(['Tickets', '1']);
      vi.setSystemTime(new Date(2025, 2, 6, 0, 1));
      await userEvent.setup().click(screen.getByRole('button', { name: "Refresh today's summary" }));
      expect(figures()[0]).toEqual(['Tickets', '0']);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("today's report", () => {
  it('hands the day to the sales export, reads "Generating…" meanwhile and clears the mark on failure', async () => {
    issue({ total_amount: 300, payment_method: 'upi' });
    issue({ transaction_date: '2000-01-01T10:00:00.000Z' });
    commission(50);
    let fail!: (e: Error) => void;
    const sales = vi.fn(() => new Promise<void>((_, reject) => (fail = reject)));
    const reports = { commission: vi.fn(), expenses: vi.fn(), sales } as unknown as PanelReports;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const print = vi.fn();
    const user = userEvent.setup();
    render(<TodaySummaryPanel reports={reports} print={print} />);
    const footer = within(document.querySelector<HTMLElement>('.today-summary-footer')!);

    await user.click(footer.getByRole('button', { name: 'PDF' }));
    expect(sales).toHaveBeenCalledWith('pdf', {
      transactions: [expect.objectContaining({ total_amount: 300 })],
      totals: expect.objectContaining({ total_transactions: 1, upi_revenue: 300, currency_symbol: '₹' }),
      daily: [expect.objectContaining({ count: 1, revenue: 300 })],
      period_label: 'Today',
      symbol: '₹',
      extras: expect.objectContaining({ commissions: [expect.objectContaining({ amount: 50 })], expenses: [], netRevenue: 250 }),
      mode: 'members',
    });
    expect(footer.getByRole('button', { name: 'Generating…' })).toBeDisabled();
    expect(footer.getByRole('button', { name: 'Excel' })).toBeDisabled();
    await user.click(footer.getByRole('button', { name: "Print today's receipt" }));
    expect(print).toHaveBeenCalledOnce();

    await act(async () => fail(new Error('cancelled')));
    expect(footer.getByRole('button', { name: 'PDF' })).toBeEnabled();
    expect(footer.getByRole('button', { name: 'Excel' })).toBeEnabled();
    warn.mockRestore();
  });
});
