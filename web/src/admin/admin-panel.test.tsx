import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { CREDENTIALS_KEY, set_credentials } from '../store/credentials';
import { local_store } from '../store/local-store';
import {
  add_commission,
  add_expense,
  add_transaction,
  get_settings,
  get_transactions,
  next_ticket_number,
  SERIAL_PREFIX,
  update_settings,
} from '../store/records';
import { reset_store_for_tests } from '../store/testing';
import type { NewTransaction, TicketSettings } from '../store/types';
import { read_value, write_value } from '../store/values';
import { AdminPanel } from './admin-panel';
import { changed_credentials_error } from './credential-checks';
import type { ReportsTabProps } from './tab-props';

// The reports tab shows what the frame hands it, or fails while drawn when a test asks it to.
const reports_tab = vi.hoisted(() => ({ fails: false }));
vi.mock('./reports/reports-tab', () => ({
  ReportsTab: ({ transactions, commissions, expenses }: ReportsTabProps) => {
    if (reports_tab.fails) throw new Error('a report read a broken record');
    return (
      <output data-testid="reports-lists">
        {`${transactions.length} transactions, ${commissions.length} commissions, ${expenses.length} expenses`}
      </output>
    );
  },
}));

vi.setConfig({ testTimeout: 40_000 });
const SLOW = { timeout: 15_000 };

beforeEach(reset_store_for_tests);
beforeEach(() => {
  reports_tab.fails = false;
});
afterEach(() => vi.useRealTimers());

const SALE: NewTransaction = {
  ticket_number: '20260101-QORV-001',
  transaction_date: '2026-01-01T10:00:00.000Z',
  member_count: 2,
  member_price: 100,
  total_amount: 200,
  currency: 'INR',
  payment_method: 'cash',
  notes: null,
};

function open_console(settings: Partial<TicketSettings> = {}) {
  update_settings(settings);
  const user = userEvent.setup();
  const on_logout = vi.fn();
  const view = render(<AdminPanel on_logout={on_logout} />);
  return { user, on_logout, ...view };
}

const tab = (name: string) => screen.getByRole('tab', { name });
const save_button = () => screen.getByRole('button', { name: /^(Save Settings|Saved!)$/ });

describe('console frame', () => {
  it('shows five tabs in order, opens on Prices and shows one panel at a time', async () => {
    const { user } = open_console();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Prices', 'Style', 'Reports', 'Backup', 'Messaging']);
    expect(tab('Prices')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tabpanel')).toHaveAccessibleName('Prices');

    await user.click(tab('Style'));
    expect(tab('Style')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getAllByRole('tabpanel')).toHaveLength(1);
    expect(screen.getByRole('tabpanel')).toHaveAccessibleName('Style');

    await user.keyboard('{ArrowRight}');
    expect(tab('Reports')).toHaveFocus();
    expect(tab('Reports')).toHaveAttribute('aria-selected', 'true');
  });

  it('stores the pending edits of both tabs with either Save Settings, shows "Saved!" for 2000 ms and keeps the edits', async () => {
    const { user } = open_console({ member_price: 100, ticket_title: 'Entry Ticket' });
    const price = screen.getByLabelText('🎟️ Member — ₹');
    await user.clear(price);
    await user.type(price, '120.5');
    await user.click(tab('Style'));
    const title = screen.getByLabelText('Title');
    await user.clear(title);
    await user.type(title, 'Gate A');
    expect(get_settings().member_price).toBe(100);

    vi.useFakeTimers({ toFake: ['setTimeout'] });
    act(() => save_button().click());
    expect(get_settings()).toMatchObject({ member_price: 120.5, ticket_title: 'Gate A' });
    expect(save_button()).toHaveTextContent('Saved!');
    act(() => {
      vi.advanceTimersByTime(1999);
    });
    expect(save_button()).toHaveTextContent('Saved!');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(save_button()).toHaveTextContent('Save Settings');
    expect(screen.getByLabelText('Title')).toHaveValue('Gate A');
  });

  it('reloads the lists on every storage change but keeps the working settings as edited', async () => {
    const { user } = open_console({ member_price: 100 });
    const price = screen.getByLabelText('🎟️ Member — ₹');
    await user.clear(price);
    await user.type(price, '75');
    await user.click(tab('Reports'));
    expect(screen.getByTestId('reports-lists')).toHaveTextContent('0 transactions, 0 commissions, 0 expenses');
    act(() => {
      add_transaction(SALE);
      add_expense({ description: 'Tea', amount: 20, date: '2026-01-01' } as never);
      update_settings({ member_price: 999 });
    });
    expect(screen.getByTestId('reports-lists')).toHaveTextContent('1 transactions, 0 commissions, 1 expenses');
    await user.click(tab('Prices'));
    expect(screen.getByLabelText('🎟️ Member — ₹')).toHaveValue(75);
  });
});

describe('a tab that fails', () => {
  it('says so in its own panel; the other tabs keep working and Try again draws it afresh', async () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    reports_tab.fails = true;
    const { user } = open_console({ member_price: 100 });
    await user.click(tab('Reports'));
    expect(screen.getByRole('tabpanel')).toHaveTextContent('The Reports tab stopped because of an unexpected fault.');

    await user.click(tab('Prices'));
    await user.clear(screen.getByLabelText('🎟️ Member — ₹'));
    await user.type(screen.getByLabelText('🎟️ Member — ₹'), '80');
    await user.click(save_button());
    expect(get_settings().member_price).toBe(80);

    reports_tab.fails = false;
    await user.click(tab('Reports'));
    await user.click(within(screen.getByRole('tabpanel')).getByRole('button', { name: 'Try again' }));
    expect(screen.getByTestId('reports-lists')).toHaveTextContent('0 transactions');
    quiet.mockRestore();
  });
});

describe('prices tab', () => {
  it('stores the currency code in upper case and puts the symbol into the price labels as it is typed', async () => {
    const { user } = open_console({ member_mode: 'adult_child' });
    await user.clear(screen.getByLabelText('Currency Code'));
    await user.type(screen.getByLabelText('Currency Code'), 'usd');
    expect(screen.getByLabelText('Currency Code')).toHaveValue('USD');
    await user.clear(screen.getByLabelText('Currency Symbol'));
    await user.type(screen.getByLabelText('Currency Symbol'), 'US$');
    expect(screen.getByLabelText('👤 Adult — US$')).toBeInTheDocument();
    expect(screen.getByLabelText('👶 Child — US$')).toBeInTheDocument();
    await user.click(save_button());
    expect(get_settings()).toMatchObject({ currency: 'USD', currency_symbol: 'US$' });
  });

  it.each([
    ['members', ['🎟️ Member — ₹']],
    ['adult_child', ['👤 Adult — ₹', '👶 Child — ₹']],
    ['male_female_child', ['👨 Male — ₹', '👩 Female — ₹', '👶 Child — ₹']],
  ] as const)('shows the price fields of mode %s', (mode, labels) => {
    open_console({ member_mode: mode });
    const fields = within(screen.getByRole('tabpanel')).getAllByRole('spinbutton');
    expect(fields.map((f) => f.getAttribute('id') && document.querySelector(`label[for="${f.id}"]`)?.textContent)).toEqual(labels);
  });

  it.each([
    ['', 0],
    ['0', 0],
    ['12.34', 12.34],
    ['1000000', 1_000_000],
  ])('stores the price text "%s" as %s', async (text, stored) => {
    const { user } = open_console({ member_price: 100 });
    const price = screen.getByLabelText('🎟️ Member — ₹');
    await user.clear(price);
    if (text) await user.type(price, text);
    await user.click(save_button());
    expect(get_settings().member_price).toBe(stored);
  });

  const RANGE = 'A price must be from 0 to 1,000,000.';
  it.each([
    ['-5', RANGE],
    ['1000000.01', RANGE],
    ['1e21', RANGE],
    ['12.345', 'A price may have at most 2 decimal places.'],
  ])('refuses the price text "%s" once the field is left, and keeps the stored price', async (text, message) => {
    const { user } = open_console({ member_price: 100 });
    const price = screen.getByLabelText('🎟️ Member — ₹');
    await user.clear(price);
    await user.type(price, text);
    expect(screen.queryByRole('alert')).toBeNull();
    await user.tab();
    expect(price).toHaveAttribute('aria-invalid', 'true');
    expect(price).toHaveAccessibleDescription(message);
    await user.click(save_button());
    expect(screen.getAllByRole('alert').at(-1)).toHaveTextContent(`Not saved — Member price: ${message}`);
    expect(get_settings().member_price).toBe(100);
  });

  it('a mode switch keeps the stored price while the typed one is out of range, and leaves the typed one in its field', async () => {
    const { user } = open_console({ member_mode: 'adult_child', adult_price: 100, child_price: 40 });
    const child = screen.getByLabelText('👶 Child — ₹');
    await user.clear(child);
    await user.type(child, '5000000');
    await user.click(screen.getByRole('button', { name: /Male \+ Female \+ Child/ }));
    await user.click(screen.getByRole('button', { name: 'Yes, Clear & Switch' }));
    expect(get_settings()).toMatchObject({ member_mode: 'male_female_child', child_price: 40 });
    expect(screen.getByLabelText('👶 Child — ₹')).toHaveValue(5_000_000);
  });
});

describe('mode switch', () => {
  function seed() {
    add_transaction(SALE);
    next_ticket_number();
    next_ticket_number();
    add_commission({ person_name: 'Ravi', phone: '', amount: 50, date: '2026-01-01', notes: '' } as never);
    add_expense({ description: 'Tea', amount: 20, date: '2026-01-01' } as never);
  }
  const serials = () => local_store.keys().filter((k) => k.startsWith(SERIAL_PREFIX));

  it('opens no dialog for the current mode and changes nothing on Cancel', async () => {
    seed();
    const { user } = open_console({ member_mode: 'members' });
    await user.click(screen.getByRole('button', { name: /Members only/ }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await user.click(screen.getByRole('button', { name: /Adult \+ Child/ }));
    const dialog = screen.getByRole('dialog', { name: 'Change Member Count Mode?' });
    expect(dialog).toHaveTextContent(
      'Switching to Adult + Child mode will permanently delete all transaction records and reset ticket numbering. This action cannot be undone.',
    );
    // The backdrop does not close it.
    await user.click(dialog.parentElement!);
    expect(screen.getByRole('dialog')).toBeInTheDocument();

    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(get_settings().member_mode).toBe('members');
    expect(get_transactions()).toHaveLength(1);
    expect(serials()).toHaveLength(1);
  });

  it('clears transactions and numbering, stores unsaved prices with the new mode and keeps everything else', async () => {
    seed();
    const { user } = open_console({ member_mode: 'adult_child', child_price: 40 });
    const adult = screen.getByLabelText('👤 Adult — ₹');
    await user.clear(adult);
    await user.type(adult, '130');

    await user.click(screen.getByRole('button', { name: /Male \+ Female \+ Child/ }));
    await user.click(screen.getByRole('button', { name: 'Yes, Clear & Switch' }));

    expect(screen.queryByRole('dialog')).toBeNull();
    expect(get_transactions()).toEqual([]);
    expect(serials()).toEqual([]);
    expect(get_settings()).toMatchObject({ member_mode: 'male_female_child', adult_price: 130, child_price: 40 });
    expect(screen.getByLabelText('👶 Child — ₹')).toHaveValue(40);
    expect(screen.getByRole('button', { name: /Male \+ Female \+ Child/ })).toHaveAttribute('aria-pressed', 'true');
    expect(next_ticket_number()).toMatch(/-QORV-001$/);
    expect(read_value('zq_commissions')).not.toBeNull();
    expect(read_value('zq_expenses')).not.toBeNull();
  });
});

describe('UPI payee settings', () => {
  it('says what is wrong once the field is left, refuses to save until it is mended, then stores the trimmed ID', async () => {
    const { user } = open_console({ upi_id: 'old@okbank', upi_payee_name: 'Old Park' });
    const id = screen.getByLabelText('UPI ID');
    await user.clear(id);
    await user.type(id, 'sunrise park@ybl');
    expect(screen.queryByRole('alert')).toBeNull();
    await user.tab();
    expect(screen.getByRole('alert')).toHaveTextContent('A UPI ID has no spaces.');
    expect(id).toHaveAttribute('aria-invalid', 'true');

    await user.click(tab('Style'));
    await user.click(save_button());
    expect(screen.getAllByRole('alert').at(-1)).toHaveTextContent('Not saved — UPI ID: A UPI ID has no spaces.');
    expect(get_settings()).toMatchObject({ upi_id: 'old@okbank', upi_payee_name: 'Old Park' });

    await user.click(tab('Prices'));
    await user.clear(id);
    await user.type(id, '  sunrise.park@ybl ');
    const payee = screen.getByLabelText('Payee Name');
    await user.clear(payee);
    await user.type(payee, 'Sunrise Park');
    expect(screen.queryByRole('alert')).toBeNull();
    await user.click(save_button());
    expect(get_settings()).toMatchObject({ upi_id: 'sunrise.park@ybl', upi_payee_name: 'Sunrise Park' });
  });

  it('a mode switch keeps the stored ID while the typed one breaks the rule, and leaves the typed one in its field', async () => {
    const { user } = open_console({ upi_id: 'old@okbank' });
    const id = screen.getByLabelText('UPI ID');
    await user.clear(id);
    await user.type(id, 'broken');
    await user.click(screen.getByRole('button', { name: /Adult \+ Child/ }));
    await user.click(screen.getByRole('button', { name: 'Yes, Clear & Switch' }));
    expect(get_settings()).toMatchObject({ member_mode: 'adult_child', upi_id: 'old@okbank' });
    expect(screen.getByLabelText('UPI ID')).toHaveValue('broken');
  });
});

describe('change credentials', () => {
  it.each([
    [{ username: ' ', password: 'abcd', confirmation: 'abcd' }, 'Username cannot be empty'],
    [{ username: 'boss', password: 'abc', confirmation: 'xyz' }, 'New password must be at least 4 characters'],
    [{ username: 'boss', password: 'abcd', confirmation: 'abce' }, 'Passwords do not match'],
    [{ username: ' boss ', password: 'abcd', confirmation: 'abcd' }, null],
  ])('checks %o in order after the current password: %s', (form, expected) => {
    expect(changed_credentials_error(form)).toBe(expected);
  });

  async function fill(user: ReturnType<typeof userEvent.setup>, fields: Record<string, string>) {
    const form = within(screen.getByRole('form', { name: 'Change Login Credentials' }));
    for (const [label, value] of Object.entries(fields)) {
      await user.clear(form.getByLabelText(label));
      if (value) await user.type(form.getByLabelText(label), value);
    }
    await user.click(form.getByRole('button', { name: 'Update Credentials' }));
    return form;
  }

  it('reports a wrong current password first, then stores only a hash of the new one and keeps the session', async () => {
    write_value(CREDENTIALS_KEY, JSON.stringify({ username: 'boss', password: 'old-pass' }));
    const { user } = open_console();
    const form = within(screen.getByRole('form', { name: 'Change Login Credentials' }));
    expect(form.getByLabelText('New Username')).toHaveValue('boss');

    await fill(user, { 'New Username': ' ', 'Current Password': 'wrong', 'New Password': 'ab', 'Confirm New Password': 'cd' });
    expect(await form.findByRole('alert', {}, SLOW)).toHaveTextContent('Current password is incorrect');

    await fill(user, { 'New Username': ' chief ', 'Current Password': 'old-pass', 'New Password': 'abcd', 'Confirm New Password': 'abcd' });
    expect(await form.findByRole('status', {}, SLOW)).toHaveTextContent('Credentials updated successfully');
    expect(form.queryByRole('alert')).toBeNull();
    expect(form.getByLabelText('New Username')).toHaveValue(' chief ');
    for (const label of ['Current Password', 'New Password', 'Confirm New Password']) expect(form.getByLabelText(label)).toHaveValue('');
    const stored = read_value(CREDENTIALS_KEY)!;
    expect(stored).not.toContain('abcd');
    expect(JSON.parse(stored)).toMatchObject({ username: 'chief', password_hash: expect.any(String) });
    expect(JSON.parse(stored)).not.toHaveProperty('password');
  });

  it('switches each password field between masked and plain on its own', async () => {
    await set_credentials('boss', 'old-pass');
    const { user } = open_console();
    const form = within(screen.getByRole('form', { name: 'Change Login Credentials' }));
    const eyes = form.getAllByRole('button', { name: 'Show password' });
    expect(eyes).toHaveLength(3);
    await user.click(eyes[1]!);
    expect(form.getByLabelText('New Password')).toHaveAttribute('type', 'text');
    expect(form.getByLabelText('Current Password')).toHaveAttribute('type', 'password');
    expect(form.getByRole('button', { name: 'Hide password' })).toBeInTheDocument();
    await waitFor(() => expect(form.getByLabelText('New Password')).toHaveAttribute('autocomplete', 'new-password'));
  });
});
