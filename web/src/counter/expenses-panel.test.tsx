import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { add_expense, get_expenses } from '../store/records';
import { reset_store_for_tests } from '../store/testing';
import type { NewExpense } from '../store/types';
import { ExpensesPanel } from './expenses-panel';
import { expense_amount_error } from './expense-entry';

// Typing through user-event is slow on a busy machine; the behaviour, not the speed, is under test here.
vi.setConfig({ testTimeout: 20_000 });
beforeEach(reset_store_for_tests);
afterEach(() => vi.useRealTimers());

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

function stored(description: string, amount: number, extra: Partial<NewExpense> = {}) {
  add_expense({ description, amount, currency: 'INR', category: null, date: today(), notes: null, ...extra });
}

const header = () => screen.getByRole('button', { name: /expenses section$/ });
const description = () => screen.getByPlaceholderText('Description *');
const category = () => screen.getByPlaceholderText('Category (optional)');
const amount = () => screen.getByPlaceholderText('Amount (₹) *');
const notes = () => screen.getByPlaceholderText('Notes (optional)');
const add_button = () => screen.getByRole('button', { name: 'Add expense' });

async function open_panel() {
  const user = userEvent.setup();
  render(<ExpensesPanel />);
  await user.click(screen.getByRole('button', { name: 'Expand expenses section' }));
  return user;
}

describe('expense amount message', () => {
  it.each([
    ['', null],
    ['0', 'Enter an amount greater than 0'],
    ['-5', 'Enter an amount greater than 0'],
    ['0.01', null],
    ['150.50', null],
  ])('%j → %j', (text, message) => expect(expense_amount_error(text)).toBe(message));
});

describe('expenses panel', () => {
  it('sums today\'s entries in the header, newest first in the list', async () => {
    stored('Tea', 150.5);
    stored('Soap', 49.5);
    stored('Last year', 10, { date: '2000-01-01' });
    render(<ExpensesPanel />);
    expect(header()).toHaveTextContent('Today: ₹200.00 · 2 entries');
    expect(header()).toHaveAccessibleName('Expand expenses section');
    await userEvent.setup().click(header());
    expect(screen.getAllByRole('listitem').map((li) => li.querySelector('strong')!.textContent)).toEqual(['Soap', 'Tea']);
    expect(screen.getByText('Total Today').textContent).toBe('Total Today ₹200.00');
  });

  it('shows the amount message for 0 and -5 and keeps Add disabled, with no message when empty', async () => {
    const user = await open_panel();
    await user.type(description(), 'Tea');
    for (const [text, message] of [
      ['0', true],
      ['-5', true],
      ['', false],
    ] as const) {
      await user.clear(amount());
      if (text) await user.type(amount(), text);
      expect(screen.queryByText('Enter an amount greater than 0') !== null).toBe(message);
      expect(amount()).toHaveAttribute('aria-invalid', String(message));
      expect(add_button()).toBeDisabled();
    }
  });

  it('adds nothing on Enter in any field; Add stores trimmed text with blank optionals as null', async () => {
    const user = await open_panel();
    await user.type(description(), '  Tea for staff  ');
    await user.type(category(), '   ');
    await user.type(amount(), '120');
    for (const f of [description(), category(), amount(), notes()]) await user.type(f, '{Enter}');
    expect(get_expenses()).toEqual([]);
    await user.click(add_button());
    expect(get_expenses()).toMatchObject([{ description: 'Tea for staff', amount: 120, currency: 'INR', category: null, notes: null, date: today() }]);
    expect(description()).toHaveValue('');
    expect(amount()).toHaveValue(null);
    expect(screen.getByRole('listitem').querySelector('.entry-tag')).toBeNull();
  });

  it('shows a category tag and notes on the row', async () => {
    stored('Diesel', 500, { category: 'Generator', notes: 'half tank' });
    await open_panel();
    expect(screen.getByRole('listitem')).toHaveTextContent('DieselGeneratorhalf tank₹500.00');
  });

  it('dates an entry made at 00:30 by that day', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(2025, 2, 5, 0, 30) });
    const user = await open_panel();
    await user.type(description(), 'Night guard');
    await user.type(amount(), '300');
    await user.click(add_button());
    expect(get_expenses()[0]!.date).toBe('2025-03-05');
    expect(screen.getByRole('listitem')).toHaveTextContent('Night guard');
  });

  it('deletes at once, back to the empty state, and follows changes stored elsewhere', async () => {
    stored('Tea', 20);
    const user = await open_panel();
    await user.click(screen.getByRole('button', { name: 'Delete expense: Tea' }));
    expect(get_expenses()).toEqual([]);
    expect(screen.getByText('No expenses today')).toBeInTheDocument();
    expect(screen.getByText('Add an expense entry using the form above.')).toBeInTheDocument();
    act(() => stored('Water', 30));
    expect(header()).toHaveTextContent('Today: ₹30.00 · 1 entry');
  });
});
