import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { add_commission, get_commissions, update_settings } from '../store/records';
import { reset_store_for_tests } from '../store/testing';
import type { NewCommission } from '../store/types';
import { CommissionPanel } from './commission-panel';
import type { PanelReports } from './panel-reports';

// Typing through user-event is slow on a busy machine; the behaviour, not the speed, is under test here.
vi.setConfig({ testTimeout: 20_000 });
beforeEach(reset_store_for_tests);
afterEach(() => vi.useRealTimers());

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

function stored(person_name: string, phone: string, amount: number, extra: Partial<NewCommission> = {}) {
  add_commission({ person_name, phone, amount, currency: 'INR', date: today(), notes: null, ...extra });
}

const reports = () => ({
  commission: vi.fn<PanelReports['commission']>(),
  expenses: vi.fn<PanelReports['expenses']>(),
  sales: vi.fn<PanelReports['sales']>(),
});

async function open_panel(props: { reports?: PanelReports } = {}) {
  const user = userEvent.setup();
  render(<CommissionPanel {...props} />);
  await user.click(screen.getByRole('button', { name: 'Expand commission section' }));
  return user;
}

const field = (name: string) => screen.getByRole(name === "Person's name" ? 'combobox' : 'textbox', { name });
const phone = () => screen.getByPlaceholderText('Phone number * (10 digits)');
const amount = () => screen.getByPlaceholderText('Amount (₹)');
const add_button = () => screen.getByRole('button', { name: 'Add commission' });
const header = () => screen.getByRole('button', { name: /commission section$/ });
const options = () => screen.queryAllByRole('option').map((o) => o.querySelector('strong')!.textContent);

describe('commission panel', () => {
  it('starts collapsed with today\'s total in the header and toggles with its spoken label', async () => {
    stored('Asha', '2222222222', 150.5);
    stored('Ravi', '1111111111', 49.5);
    stored('Old', '3333333333', 999, { date: '2000-01-01' });
    const user = userEvent.setup();
    render(<CommissionPanel />);
    expect(header()).toHaveAccessibleName('Expand commission section');
    expect(header()).toHaveTextContent('Today: ₹200.00 · 2 entries');
    expect(screen.queryByPlaceholderText("Person's name *")).toBeNull();
    await user.click(header());
    expect(header()).toHaveAccessibleName('Collapse commission section');
    expect(screen.getByRole('heading', { name: "Today's Entries" })).toBeInTheDocument();
    expect(screen.getByText('Total Today').textContent).toBe('Total Today ₹200.00');
    expect(screen.getAllByRole('listitem').map((li) => li.querySelector('strong')!.textContent)).toEqual(['Ravi', 'Asha']);
  });

  it('keeps only the phone digits, at most ten, and flags anything but ten', async () => {
    const user = await open_panel();
    await user.type(phone(), '+91 98-76');
    expect(phone()).toHaveValue('919876');
    expect(screen.getByText('Must be exactly 10 digits')).toBeInTheDocument();
    expect(phone()).toHaveAttribute('aria-invalid', 'true');
    await user.type(phone(), '543210999');
    expect(phone()).toHaveValue('9198765432');
    expect(screen.queryByText('Must be exactly 10 digits')).toBeNull();
  });

  it('enables Add only for a name, ten digits and an amount above 0', async () => {
    const user = await open_panel();
    expect(add_button()).toBeDisabled();
    await user.type(field("Person's name"), '  ');
    await user.type(phone(), '9876543210');
    await user.type(amount(), '10');
    expect(add_button()).toBeDisabled();
    await user.type(field("Person's name"), 'Ravi');
    expect(add_button()).toBeEnabled();
    for (const text of ['0', '']) {
      await user.clear(amount());
      if (text) await user.type(amount(), text);
      expect(add_button()).toBeDisabled();
      await user.type(phone(), '{Enter}');
      expect(get_commissions()).toEqual([]);
    }
  });

  it('adds by Enter from any field, trims the text and empties the form', async () => {
    update_settings({ currency: 'USD', currency_symbol: '$' });
    const user = userEvent.setup();
    render(<CommissionPanel />);
    await user.click(header());
    await user.type(screen.getByPlaceholderText("Person's name *"), '  Ravi  ');
    await user.type(phone(), '9876543210');
    await user.type(screen.getByPlaceholderText('Amount ($)'), '250.75');
    await user.type(field('Commission notes (optional)'), '   {Enter}');
    expect(get_commissions()).toMatchObject([{ person_name: 'Ravi', phone: '9876543210', amount: 250.75, currency: 'USD', date: today(), notes: null }]);
    expect(screen.getByPlaceholderText("Person's name *")).toHaveValue('');
    expect(phone()).toHaveValue('');
    expect(header()).toHaveTextContent('Today: $250.75 · 1 entry');
    expect(screen.getByRole('listitem')).toHaveTextContent('Ravi9876543210$250.75');
  });

  it('dates an entry made at 00:30 by that day and lists it among today\'s entries', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date(2025, 2, 5, 0, 30) });
    const user = await open_panel();
    await user.type(field("Person's name"), 'Night');
    await user.type(phone(), '9876543210');
    await user.type(amount(), '5{Enter}');
    expect(get_commissions()[0]!.date).toBe('2025-03-05');
    expect(screen.getByRole('listitem')).toHaveTextContent('Night');
  });

  it('deletes a row at once and shows the empty state after the last one', async () => {
    stored('Asha', '2222222222', 100);
    const user = await open_panel();
    await user.click(screen.getByRole('button', { name: 'Delete commission for Asha' }));
    expect(get_commissions()).toEqual([]);
    expect(screen.getByText('No entries today')).toBeInTheDocument();
    expect(screen.getByText('Add a commission entry using the form above.')).toBeInTheDocument();
    expect(header().textContent).toMatch(/Today: ₹0\.00$/);
  });

  it('follows entries stored elsewhere', async () => {
    await open_panel();
    act(() => stored('Elsewhere', '1111111111', 70));
    expect(header()).toHaveTextContent('Today: ₹70.00 · 1 entry');
  });
});

describe('name suggestions in the panel', () => {
  beforeEach(() => {
    stored('ravi', '1111111111', 300, { notes: 'gate 2', date: '2024-12-31' });
    stored('Asha', '2222222222', 100, { date: '2024-12-31' });
    stored('Anand', '4444444444', 80, { date: '2024-12-31' });
  });

  it('opens on focus, moves with Up/Down within bounds, chooses with Enter without adding, then Enter adds', async () => {
    const user = await open_panel();
    await user.click(field("Person's name"));
    expect(options()).toEqual(['Anand', 'Asha', 'ravi']);
    const selected = () => screen.getByRole('option', { selected: true }).querySelector('strong')!.textContent;
    expect(selected()).toBe('Anand');
    await user.keyboard('{ArrowUp}');
    expect(selected()).toBe('Anand');
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(selected()).toBe('ravi');
    expect(screen.getByRole('option', { selected: true })).toHaveTextContent('ravi · 1111111111 — gate 2₹300.00');
    await user.keyboard('{Enter}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(get_commissions()).toHaveLength(3);
    expect([field("Person's name"), phone(), amount(), field('Commission notes (optional)')].map((f) => (f as HTMLInputElement).value)).toEqual([
      'ravi',
      '1111111111',
      '300',
      'gate 2',
    ]);
    await user.keyboard('{Enter}');
    expect(get_commissions()[0]).toMatchObject({ person_name: 'ravi', phone: '1111111111', amount: 300, notes: 'gate 2', date: today() });
  });

  it('filters by the typed text, returns the highlight to the first on typing, and closes on Escape', async () => {
    const user = await open_panel();
    await user.click(field("Person's name"));
    await user.keyboard('{ArrowDown}');
    await user.keyboard('A');
    expect(options()).toEqual(['Anand', 'Asha', 'ravi']);
    expect(screen.getByRole('option', { selected: true })).toHaveTextContent('Anand');
    await user.keyboard('s');
    expect(options()).toEqual(['Asha']);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    await user.keyboard('x');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('chooses with a mouse press, keeping the focus in the name field; a press elsewhere closes the list', async () => {
    const user = await open_panel();
    await user.click(field("Person's name"));
    await user.click(within(screen.getByRole('listbox')).getByText('Asha'));
    expect(field("Person's name")).toHaveValue('Asha');
    expect(field("Person's name")).toHaveFocus();
    expect(get_commissions()).toHaveLength(3);
    await user.keyboard('{Backspace}');
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    await user.click(screen.getByText('Add Entry'));
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});

describe('commission exports', () => {
  it('hands today\'s entries to the chosen export and blocks a second one until it ends, also on failure', async () => {
    stored('Asha', '2222222222', 100);
    stored('Old', '3333333333', 5, { date: '2000-01-01' });
    let fail!: (e: Error) => void;
    const r = reports();
    r.commission.mockImplementation(() => new Promise((_, reject) => (fail = reject)));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const user = await open_panel({ reports: r });
    await user.click(screen.getByRole('button', { name: 'Excel' }));
    expect(r.commission).toHaveBeenCalledWith('excel', [expect.objectContaining({ person_name: 'Asha' })], 'Today', '₹');
    expect(screen.getByRole('button', { name: '…' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'PDF' })).toBeDisabled();
    await act(async () => fail(new Error('disk full')));
    expect(screen.getByRole('button', { name: 'Excel' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'PDF' })).toBeEnabled();
    warn.mockRestore();
  });
});
