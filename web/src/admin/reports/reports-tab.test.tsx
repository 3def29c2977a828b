import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useCallback, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { add_commission, add_expense, add_transaction, get_commissions, get_expenses, get_transactions, next_ticket_number } from '../../store/records';
import { reset_store_for_tests } from '../../store/testing';
import type { MemberMode, NewTransaction, PaymentMethod } from '../../store/types';
import { print_ticket_document } from '../../counter/print-ticket';
import * as exports from './report-exports';
import { compute_sales_totals } from '../../reports/sales-totals';
import { ReportsTab } from './reports-tab';
import { TransactionsCard } from './transactions-card';
import { AT_ONCE_LIMIT } from './use-report-index';

// Printing itself is the print module's; here only what reaches it.
vi.mock('../../counter/print-ticket', () => ({ print_ticket_document: vi.fn() }));

// Wednesday 10 December 2025, noon local time.
const NOW = new Date(2025, 11, 10, 12, 0, 0);
const at = (days_ago: number, hour = 10) => new Date(2025, 11, 10 - days_ago, hour, 0, 0);
const ymd = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

function sale(ticket: string, when: Date, amount: number, payment: PaymentMethod | undefined, extra: Partial<NewTransaction> = {}) {
  const record = {
    ticket_number: ticket,
    transaction_date: when.toISOString(),
    member_count: 2,
    member_price: amount / 2,
    total_amount: amount,
    currency: 'INR',
    payment_method: payment,
    notes: null,
    ...extra,
  } as NewTransaction;
  add_transaction(record);
}

function commission(person_name: string, days_ago: number, amount: number) {
  add_commission({ person_name, phone: `98${days_ago}`, amount, currency: 'INR', date: ymd(at(days_ago)), notes: null });
}

function Harness({ mode = 'members', symbol = '₹' }: { mode?: MemberMode; symbol?: string }) {
  const read = () => ({ transactions: get_transactions(), commissions: get_commissions(), expenses: get_expenses() });
  const [lists, set_lists] = useState(read);
  const reload_lists = useCallback(() => set_lists(read()), []);
  return <ReportsTab settings={{ currency_symbol: symbol, member_mode: mode, primary_color: '#8B5E3C' }} {...lists} reload_lists={reload_lists} />;
}

const pill = (name: string) => within(screen.getByRole('group', { name: 'Report period' })).getByRole('button', { name });
const chip = (name: string) => screen.getByRole('group', { name });
const stat = (label: string) => screen.getByText(label, { selector: '.stat-label' }).nextElementSibling?.textContent;
const table_of = (heading: RegExp) => screen.getByRole('table', { name: heading });

beforeEach(async () => {
  await reset_store_for_tests();
  vi.useFakeTimers({ toFake: ['Date'], now: NOW });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function seed() {
  // Stored newest first: the last added is the head of each list.
  sale('LASTYEAR', new Date(2024, 5, 1, 10), 500, 'cash');
  sale('OCT', at(40), 300, 'upi');
  sale('D3', at(3), 100, undefined);
  sale('T1', at(0, 9), 200, 'cash');
  sale('T2', at(0, 11), 150, 'upi');
  commission('RAVI', 3, 30);
  commission('Ravi', 0, 50);
  add_expense({ description: 'Tea', amount: 20, currency: 'INR', category: null, date: ymd(at(0)), notes: 'for staff' });
}

describe('derived values per period', { timeout: 30_000 }, () => {
  test.each([
    // period, transactions, revenue, cash, cash note, upi, upi note, analysis heading, footer shown
    ['Today', '2', '₹350.00', '₹200.00', '1 ticket', '₹150.00', '1 ticket', /^Day Summary \(1 days\)$/, false],
    ['This Week', '3', '₹450.00', '₹300.00', '2 tickets', '₹150.00', '1 ticket', /^Daily Analysis \(2 days\)$/, true],
    ['This Month', '3', '₹450.00', '₹300.00', '2 tickets', '₹150.00', '1 ticket', /^Daily Analysis \(2 days\)$/, true],
    ['This Year', '4', '₹750.00', '₹300.00', '2 tickets', '₹450.00', '2 tickets', /^Monthly Analysis \(2 months\)$/, true],
    ['Custom', '2', '₹350.00', '₹200.00', '1 ticket', '₹150.00', '1 ticket', /^Day Summary \(1 days\)$/, false],
  ])('%s', async (period, count, revenue, cash, cash_note, upi, upi_note, heading, footer) => {
    seed();
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(pill(period));
    expect(pill(period)).toHaveAttribute('aria-pressed', 'true');
    expect(stat('Transactions')).toBe(count);
    expect(stat('Total Revenue')).toBe(revenue);
    expect(chip('Cash')).toHaveTextContent(cash + cash_note);
    expect(chip('UPI')).toHaveTextContent(upi + upi_note);
    expect(screen.getByRole('heading', { name: heading })).toBeInTheDocument();
    expect(within(table_of(heading)).queryByText('Total') !== null).toBe(footer);
    expect(screen.getByRole('heading', { name: `All Transactions (${count})` })).toBeInTheDocument();
  });

  test('custom dates narrow the period; From after To holds nothing', async () => {
    seed();
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(pill('Custom'));
    await user.type(screen.getByLabelText('From'), ymd(at(3)));
    await user.type(screen.getByLabelText('To'), ymd(at(3)));
    expect(stat('Transactions')).toBe('1');
    expect(screen.getByRole('heading', { name: 'All Transactions (1)' })).toBeInTheDocument();
    await user.clear(screen.getByLabelText('To'));
    await user.type(screen.getByLabelText('To'), ymd(at(5)));
    expect(stat('Transactions')).toBe('0');
    expect(screen.getByText('No transactions')).toBeInTheDocument();
  });

  test.each([
    ['members', ['Transactions', 'Total Members', 'Total Revenue']],
    ['adult_child', ['Transactions', 'Adults', 'Children', 'Total Revenue']],
    ['male_female_child', ['Transactions', 'Male', 'Female', 'Children', 'Total Revenue']],
  ] as const)('%s mode shows the cards %j', (mode, labels) => {
    sale('A', at(0), 100, 'cash', { adult_count: 3, child_count: 1, male_count: 2, female_count: 5 });
    render(<Harness mode={mode} />);
    expect([...document.querySelectorAll('.stat-label')].map((n) => n.textContent)).toEqual(labels);
    if (mode === 'adult_child') expect([stat('Adults'), stat('Children')]).toEqual(['3', '1']);
    if (mode === 'male_female_child') expect([stat('Male'), stat('Female'), stat('Children')]).toEqual(['2', '5', '1']);
  });

  test('commissions above the revenue give a negative net in the error colour; names differing in case form one person', () => {
    sale('A', at(0), 40, 'cash');
    commission('RAVI', 0, 30);
    commission('Ravi', 0, 50);
    render(<Harness symbol="$" />);
    const net = within(chip('Net Revenue')).getByText('$-40.00');
    expect(net).toHaveStyle({ color: 'var(--color-error)' });
    expect(chip('Commission')).toHaveTextContent('$80.00' + '2 entries');
    const ledger = table_of(/Commission Ledger/);
    const rows = within(ledger).getAllByRole('row');
    expect(rows.map((r) => r.textContent)).toEqual(['PersonPhoneEntriesTotal Amount', 'Ravi9802$80.00', 'Grand Total$80.00']);
  });
});

describe('buttons', { timeout: 30_000 }, () => {
  test('with commissions but no sales in the period, only the ledger exports are enabled; a running export shows its state', async () => {
    commission('Ravi', 0, 50);
    let finish!: () => void;
    const spy = vi.spyOn(exports, 'export_commissions').mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    const user = userEvent.setup();
    render(<Harness />);
    expect(screen.getByRole('button', { name: 'Export PDF' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Export Excel' })).toBeDisabled();
    const pair = screen.getByRole('group', { name: 'Export commission ledger' });
    await user.click(within(pair).getByRole('button', { name: 'Excel' }));
    expect(spy).toHaveBeenCalledWith('xlsx', [expect.objectContaining({ person_name: 'Ravi' })], 'Today', '₹');
    expect(within(pair).getAllByRole('button').map((b) => [b.textContent, (b as HTMLButtonElement).disabled])).toEqual([
      ['PDF', true],
      ['…', true],
    ]);
    expect(within(screen.getByRole('group', { name: 'Export expenses' })).getByRole('button', { name: 'PDF' })).toBeDisabled();
    finish();
    await waitFor(() => expect(within(pair).getByRole('button', { name: 'Excel' })).toBeEnabled());
  });

  test('a failing sales export frees its buttons again', async () => {
    sale('A', at(0), 100, 'cash');
    const spy = vi.spyOn(exports, 'export_sales').mockRejectedValue(new Error('disk full'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByRole('button', { name: 'Export PDF' }));
    expect(spy).toHaveBeenCalledWith('pdf', expect.objectContaining({ period_label: 'Today', currency_symbol: '₹', member_mode: 'members' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Export PDF' })).toBeEnabled());
  });

  test('Clear All is disabled only with an empty store; Yes removes every period, numbering continues', async () => {
    const { unmount } = render(<Harness />);
    expect(screen.getByRole('button', { name: 'Clear All' })).toBeDisabled();
    unmount();

    const first = next_ticket_number();
    sale(first, at(2), 100, 'cash');
    const user = userEvent.setup();
    render(<Harness />);
    expect(screen.getByText('No transactions')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Clear All' }));
    await user.click(screen.getByRole('button', { name: 'No' }));
    expect(get_transactions()).toHaveLength(1);
    await user.click(screen.getByRole('button', { name: 'Clear All' }));
    expect(screen.getByText('Delete all?')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Yes' }));
    expect(get_transactions()).toEqual([]);
    expect(screen.getByRole('button', { name: 'Clear All' })).toBeDisabled();
    expect(next_ticket_number()).toBe(first.replace(/001$/, '002'));
  });

  test('deleting a row removes only that record and keeps the other ticket numbers', async () => {
    seed();
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(screen.getByRole('button', { name: 'Delete transaction T2' }));
    expect(get_transactions().map((t) => t.ticket_number)).toEqual(['T1', 'D3', 'OCT', 'LASTYEAR']);
    expect(screen.getByRole('heading', { name: 'All Transactions (1)' })).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /^Delete commission of Ravi/ }));
    expect(get_commissions().map((c) => c.person_name)).toEqual(['RAVI']);
    await user.click(screen.getByRole('button', { name: /^Delete expense Tea/ }));
    expect(get_expenses()).toEqual([]);
    expect(screen.getByText('No expenses')).toBeInTheDocument();
  });
});

describe('reprints', { timeout: 30_000 }, () => {
  test('Reprint on a row prints the marked copy, keeps the time on that transaction and shows the count; figures stay', async () => {
    seed();
    const user = userEvent.setup();
    render(<Harness />);
    const row = () => screen.getByRole('button', { name: 'Reprint ticket T1' }).closest('tr')!;
    const revenue = stat('Total Revenue');
    await user.click(screen.getByRole('button', { name: 'Reprint ticket T1' }));
    expect(await screen.findByText('Duplicate of ticket T1 sent to the printer.')).toBeInTheDocument();
    expect(row()).toHaveTextContent('1 reprint');
    await user.click(screen.getByRole('button', { name: 'Reprint ticket T1' }));
    await waitFor(() => expect(row()).toHaveTextContent('2 reprints'));

    const print = vi.mocked(print_ticket_document);
    expect(print).toHaveBeenCalledTimes(2);
    expect(print.mock.calls[0]![1]).toBe('T1');
    expect(print.mock.calls[0]![0]).toContain('<div class="dup-word">DUPLICATE</div>');
    const t1 = get_transactions().find((t) => t.ticket_number === 'T1')!;
    expect(t1.reprinted_at).toEqual([NOW.toISOString(), NOW.toISOString()]);
    expect(get_transactions()).toHaveLength(5);
    expect(stat('Total Revenue')).toBe(revenue);
    expect(screen.getByRole('button', { name: 'Reprint ticket T2' }).closest('tr')).not.toHaveTextContent('reprint');
  });
});

describe('revenue chart', { timeout: 30_000 }, () => {
  test('gives its figures as text: one row per day with cash, UPI and total', async () => {
    seed();
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(pill('This Week'));
    const figures = screen.getByRole('table', { name: 'Revenue per day' });
    expect(within(figures).getAllByRole('row').slice(1).map((r) => r.textContent)).toEqual([
      `${new Intl.DateTimeFormat('en-IN', { weekday: 'short', day: '2-digit', month: 'short', year: 'numeric' }).format(at(3))}₹100.00₹0.00₹100.00`,
      `${new Intl.DateTimeFormat('en-IN', { weekday: 'short', day: '2-digit', month: 'short', year: 'numeric' }).format(at(0))}₹200.00₹150.00₹350.00`,
    ]);
    expect(screen.getByRole('img', { name: /^Revenue per day, cash and UPI stacked, 2 days; highest .* at ₹350\.00\.$/ })).toBeInTheDocument();
  });
});

describe('a long list', { timeout: 30_000 }, () => {
  const long_list = (count: number) =>
    // Two tickets a day back from today, newest first.
    Array.from({ length: count }, (_, i) => ({
      id: `id${i}`,
      ticket_number: `L${i}`,
      transaction_date: at(Math.floor(i / 2), 14 - (i % 2)).toISOString(),
      member_count: 1,
      member_price: 10,
      total_amount: 10,
      currency: 'INR',
      payment_method: 'cash' as const,
      notes: null,
      total_persons: 1,
      created_at: '',
    }));

  test('the transactions table draws the rows in view and reaches the last one by scrolling; row indexes count them all; a focused row scrolled away hands the focus to the table', async () => {
    const list = long_list(500);
    render(
      <TransactionsCard
        transactions={list}
        totals={compute_sales_totals(list, '₹')}
        store_has_transactions
        symbol="₹"
        primary_color="#000"
        reload_lists={() => {}}
      />,
    );
    const table = screen.getByRole('table', { name: 'All Transactions (500)' });
    expect(table).toHaveAttribute('aria-rowcount', '502');
    const drawn = () => within(table).getAllByRole('row').map((r) => [r.getAttribute('aria-rowindex'), (r as HTMLTableRowElement).cells[0]?.textContent]);
    expect(drawn().length).toBeLessThan(100);
    expect(drawn().slice(0, 3)).toEqual([['1', 'Ticket No.'], ['2', 'L0'], ['3', 'L1']]);

    within(table).getByRole('button', { name: 'Delete transaction L0' }).focus();
    const scroller = screen.getByRole('region', { name: 'Transactions of the period' });
    Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 400 });
    Object.defineProperty(scroller, 'scrollTop', { configurable: true, value: 500 * 41 });
    fireEvent.scroll(scroller);
    await waitFor(() => expect(within(table).getByRole('button', { name: 'Delete transaction L499' })).toBeInTheDocument(), { timeout: 10_000 });
    expect(drawn().slice(-2)).toEqual([['501', 'L499'], ['502', 'Totals']]);
    expect(within(table).queryByRole('button', { name: 'Delete transaction L0' })).toBeNull();
    expect(scroller).toHaveFocus();
  });

  test('opens with a loading note, then shows its figures; a period chosen meanwhile applies', async () => {
    const transactions = long_list(AT_ONCE_LIMIT + 1);
    const user = userEvent.setup();
    render(<ReportsTab settings={{ currency_symbol: '₹', member_mode: 'members', primary_color: '#000' }} transactions={transactions} commissions={[]} expenses={[]} reload_lists={() => {}} />);
    expect(screen.getByRole('status')).toHaveTextContent('Loading transactions…');
    await user.click(pill('This Month'));
    expect(pill('This Month')).toHaveAttribute('aria-pressed', 'true');
    // 1 to 10 December, two tickets a day.
    await waitFor(() => expect(stat('Transactions')).toBe('20'), { timeout: 10_000 });
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('heading', { name: 'All Transactions (20)' })).toBeInTheDocument();
  });
});
