import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { renderToString } from 'react-dom/server';
import { add_transaction, get_transactions, next_ticket_number, records_committed, take_back_ticket, update_settings } from '../store/records';
import { BUILD } from '../build-settings';
import { decrypt_text } from '../store/cipher';
import { local_store, refuse_writes_for_tests } from '../store/local-store';
import { save_mirror_now } from '../store/mirror';
import { prepare_to_close } from '../store/startup';
import { TRANSACTIONS_KEY } from '../store/records';
import { install_fake_host, reset_store_for_tests } from '../store/testing';
import type { TicketSettings } from '../store/types';
import type { IssueStore } from './counter-issue';
import { TicketCounter } from './counter-ticket-panel';
import { print_ticket_document } from './print-ticket';

// The reprint's real print starts a frame on a timer that could outlive this file's page.
vi.mock('./print-ticket', async (original) => ({ ...(await original<typeof import('./print-ticket')>()), print_ticket_document: vi.fn() }));

beforeEach(reset_store_for_tests);

function setup(settings: Partial<TicketSettings> = {}) {
  update_settings({ member_price: 100, adult_price: 100, child_price: 50, male_price: 80, female_price: 60, ...settings });
  const print = vi.fn();
  const user = userEvent.setup();
  const view = render(<TicketCounter print={print} />);
  return { print, user, ...view };
}

const inc = (label: string) => screen.getByRole('button', { name: `Increase ${label} count` });
const dec = (label: string) => screen.getByRole('button', { name: `Decrease ${label} count` });
const count = (label: string) => screen.getByRole('button', { name: new RegExp(`^${label} count: \\d+\\. Activate to type a number\\.$`) });
const issue = () => screen.getByRole('button', { name: /generate .*ticket/i });
const breakdown = () => screen.queryByRole('heading', { name: 'Price Breakdown' })?.parentElement ?? null;

async function add(user: ReturnType<typeof userEvent.setup>, label: string, times: number) {
  for (let i = 0; i < times; i++) await user.click(inc(label));
}

describe('ticket counter', () => {
  it('shows the cards of each mode in order with their prices', () => {
    for (const [mode, labels] of [
      ['members', ['Members']],
      ['adult_child', ['Adults', 'Children']],
      ['male_female_child', ['Male', 'Female', 'Children']],
    ] as const) {
      const { unmount } = setup({ member_mode: mode });
      expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual([...labels, 'Payment Method']);
      unmount();
    }
    setup({ member_mode: 'adult_child', currency_symbol: '$' });
    expect(document.querySelectorAll('.ticket-card-price')[1]).toHaveTextContent('$50.00 / person');
  });

  it('counts up without limit and down to 0, with the disabled states, hint and spoken labels', async () => {
    const { user } = setup({ member_mode: 'adult_child' });
    expect(dec('Adults')).toBeDisabled();
    expect(issue()).toBeDisabled();
    expect(issue()).toHaveAccessibleName('Add at least one person to generate a ticket');
    expect(screen.getByText('Select number of members to generate a ticket')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Reset all counts' })).toBeNull();
    expect(breakdown()).toBeNull();

    await add(user, 'Adults', 12);
    expect(count('Adults')).toHaveAccessibleName('Adults count: 12. Activate to type a number.');
    expect(dec('Adults')).toBeEnabled();
    expect(issue()).toHaveAccessibleName('Generate and print ticket for 12 persons');
    expect(screen.queryByText('Select number of members to generate a ticket')).toBeNull();
    expect(screen.getByText('Subtotal: ₹1200.00')).toBeInTheDocument();

    await user.click(dec('Adults'));
    await user.click(inc('Children'));
    expect(count('Children')).toHaveTextContent('1');
    for (let i = 0; i < 11; i++) await user.click(dec('Adults'));
    expect(count('Adults')).toHaveTextContent('0');
    expect(dec('Adults')).toBeDisabled();
    expect(issue()).toHaveAccessibleName('Generate and print ticket for 1 person');
  });

  it('shows the breakdown lines and total of the current mode', async () => {
    const { user } = setup({ member_mode: 'adult_child' });
    await add(user, 'Adults', 2);
    await add(user, 'Children', 1);
    const panel = within(breakdown()!);
    expect(panel.getByText('2 × Adults').nextSibling).toHaveTextContent('₹200.00');
    expect(panel.getByText('1 × Child').nextSibling).toHaveTextContent('₹50.00');
    expect(panel.getByText('Total — 3 persons').nextSibling).toHaveTextContent('₹250.00');
  });

  it('shows amounts with two decimals', async () => {
    const { user } = setup({ member_mode: 'members', member_price: 19.99 });
    await add(user, 'Members', 7);
    expect(within(breakdown()!).getByText('Total — 7 persons').nextSibling).toHaveTextContent('₹139.93');
  });

  it.each([
    ['12.9', '12'],
    ['-3', '0'],
    ['abc', '0'],
    ['', '0'],
    [' 40 people', '40'],
  ])('direct entry of %j gives %s', async (typed, expected) => {
    const { user } = setup({ member_mode: 'members' });
    await add(user, 'Members', 2);
    await user.click(count('Members'));
    const field = screen.getByRole('textbox', { name: 'Members count' });
    expect(field).toHaveFocus();
    expect(field).toHaveValue('2');
    await user.clear(field);
    if (typed) await user.type(field, typed);
    await user.keyboard('{Enter}');
    expect(count('Members')).toHaveTextContent(expected);
    expect(count('Members')).toHaveFocus();
  });

  it('opens direct entry from the keyboard, empty at 0; Escape keeps the count and leaving the field confirms', async () => {
    const { user } = setup({ member_mode: 'members' });
    count('Members').focus();
    await user.keyboard('{Enter}');
    expect(screen.getByRole('textbox', { name: 'Members count' })).toHaveValue('');
    await user.keyboard('55{Escape}');
    expect(count('Members')).toHaveTextContent('0');

    await user.keyboard(' ');
    await user.keyboard('8');
    await user.click(screen.getByRole('button', { name: 'Pay by UPI' }));
    expect(count('Members')).toHaveTextContent('8');
  });

  it('keeps the children count across a mode change on reload, and the other counts out of the totals', async () => {
    const { user } = setup({ member_mode: 'adult_child' });
    await add(user, 'Adults', 2);
    await add(user, 'Children', 1);
    update_settings({ member_mode: 'male_female_child' });
    expect(count('Adults')).toBeInTheDocument(); // not followed until reload
    await user.click(screen.getByRole('button', { name: 'Reload settings from saved configuration' }));
    expect(count('Children')).toHaveTextContent('1');
    expect(count('Male')).toHaveTextContent('0');
    expect(count('Female')).toHaveTextContent('0');
    expect(issue()).toHaveAccessibleName('Generate and print ticket for 1 person');
  });

  it('resets all counts and hides the banner, keeping the payment method', async () => {
    const { user } = setup();
    await add(user, 'Members', 1);
    await user.click(screen.getByRole('button', { name: 'Pay by UPI' }));
    await user.click(issue());
    await user.click(screen.getByRole('button', { name: /^Confirm and print/ }));
    expect(await screen.findByRole('status')).toHaveTextContent(/printed & recorded/);
    await add(user, 'Members', 3);
    await user.click(screen.getByRole('button', { name: 'Reset all counts' }));
    expect(count('Members')).toHaveTextContent('0');
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.getByRole('button', { name: 'Pay by UPI' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('draws a spoken loading placeholder before the settings are read', () => {
    // The first draw, before any effect has run.
    const html = renderToString(<TicketCounter print={vi.fn()} />);
    expect(html).toContain('Loading ticket counter…');
    expect(html).not.toContain('Generate');
  });
});

describe('confirmation dialog', () => {
  async function open_dialog(settings: Partial<TicketSettings> = {}) {
    const s = setup({ member_mode: 'adult_child', ...settings });
    await add(s.user, 'Adults', 2);
    await add(s.user, 'Children', 1);
    await s.user.click(issue());
    return { ...s, dialog: screen.getByRole('dialog', { name: 'Confirm & Print' }) };
  }

  it('summarises the ticket and starts with the focus on Print', async () => {
    const { dialog } = await open_dialog();
    const box = within(dialog);
    expect(box.getByText('2 × Adults')).toBeInTheDocument();
    expect(box.getByText('1 × Child')).toBeInTheDocument();
    expect(box.getByText('💵 Cash')).toHaveClass('pay-chip-cash');
    expect(box.getByText('Total — 3 persons').nextSibling).toHaveTextContent('₹250.00');
    expect(box.getByText('Confirm & print')).toHaveAttribute('aria-current', 'step');
    expect(box.getByRole('button', { name: 'Confirm and print ticket — total ₹250.00' })).toHaveFocus();
    expect(get_transactions()).toEqual([]);
  });

  it.each([
    ['Cancel', async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: 'Cancel' }))],
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    ['a click outside', async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByTestId('confirm-backdrop'))],
  ])('closes without effect on %s', async (_name, close) => {
    const { user, print } = await open_dialog();
    await close(user);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(count('Adults')).toHaveTextContent('2');
    expect(get_transactions()).toEqual([]);
    expect(print).not.toHaveBeenCalled();
  });

  it('stays open on a click inside the box and keeps Tab within it', async () => {
    const { user, dialog } = await open_dialog();
    await user.click(within(dialog).getByText('Payment'));
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    within(dialog).getByRole('button', { name: /^Confirm and print/ }).focus();
    await user.tab();
    expect(within(dialog).getByRole('button', { name: 'Cancel' })).toHaveFocus();
  });

  it('issues on Enter: records, closes and resets at once, then shows the banner and prints once it is on disk', async () => {
    const { user, print } = await open_dialog();
    const on_disk_when_printed: boolean[] = [];
    print.mockImplementation(() => on_disk_when_printed.push(local_store.is_persisted()));
    await user.keyboard('{Enter}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(count('Adults')).toHaveTextContent('0');
    await screen.findByRole('status');
    expect(on_disk_when_printed).toEqual([true]);
    const [stored, ...others] = get_transactions();
    expect(others).toEqual([]);
    expect(stored).toMatchObject({ member_count: 3, member_price: 0, total_amount: 250, adult_count: 2, child_count: 1, payment_method: 'cash' });
    expect(print).toHaveBeenCalledTimes(1);
    expect(print.mock.calls[0]![0]).toMatchObject({ number: stored!.ticket_number, total_price: 250, member_mode: 'adult_child' });
    expect(screen.getByRole('status')).toHaveTextContent(`Ticket ${stored!.ticket_number} printed & recorded.`);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(count('Adults')).toHaveTextContent('0');
    expect(count('Children')).toHaveTextContent('0');
    expect(screen.queryByRole('button', { name: 'Reset all counts' })).toBeNull();
    expect(screen.getByText('Select number of members to generate a ticket')).toBeInTheDocument();
    expect(issue()).toBeDisabled();
    // The next group starts from the keyboard too: the focus is on the first card's increase button.
    await waitFor(() => expect(screen.getByRole('button', { name: 'Increase Adults count' })).toHaveFocus());
  });

  it('keeps the payment method for the next ticket', async () => {
    const { user } = setup();
    await user.click(screen.getByRole('button', { name: 'Pay by UPI' }));
    for (let i = 0; i < 2; i++) {
      await add(user, 'Members', 1);
      await user.click(issue());
      expect(within(screen.getByRole('dialog')).getByText('📱 UPI')).toHaveClass('pay-chip-upi');
      await user.keyboard('{Enter}');
      await screen.findByText(`${get_transactions()[0]!.ticket_number}`);
    }
    expect(get_transactions().map((t) => t.payment_method)).toEqual(['upi', 'upi']);
    expect(screen.getByRole('status')).toHaveTextContent(get_transactions()[0]!.ticket_number);
  });

  it('stops when the store refuses the write: nothing printed, dialog open and saying why, counts kept', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { user, print } = await open_dialog();
    refuse_writes_for_tests(new DOMException('full', 'QuotaExceededError'));
    await user.keyboard('{Enter}');
    expect(print).not.toHaveBeenCalled();
    expect(within(screen.getByRole('dialog')).getByRole('alert')).toHaveTextContent('Ticket not recorded: the storage is full.');
    expect(screen.queryByRole('status')).toBeNull();
    refuse_writes_for_tests(null);
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(count('Adults')).toHaveTextContent('2');
    expect(get_transactions()).toEqual([]);
    warn.mockRestore();
  });

  it('keeps the record and closes when printing throws', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { user, print } = await open_dialog();
    print.mockImplementation(() => {
      throw new Error('no printer');
    });
    await act(() => user.keyboard('{Enter}'));
    expect(get_transactions()).toHaveLength(1);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await screen.findByRole('status')).toHaveTextContent('printed & recorded');
    expect(print).toHaveBeenCalledTimes(1);
    warn.mockRestore();
  });

  it('says so when storage refuses the ticket after the dialog closed: nothing printed, record and number taken back, counts given back', async () => {
    const host = install_fake_host();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { user, print } = await open_dialog();
    const put = vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    await user.keyboard('{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent('Ticket not recorded: the storage is full. Nothing was printed.');
    expect(print).not.toHaveBeenCalled();
    expect(screen.queryByRole('status')).toBeNull();
    expect(get_transactions()).toEqual([]);
    expect(count('Adults')).toHaveTextContent('2');
    expect(count('Children')).toHaveTextContent('1');
    await save_mirror_now();
    expect(JSON.parse(decrypt_text(host.db!, BUILD.db_passphrase)!)).not.toHaveProperty(TRANSACTIONS_KEY);

    put.mockRestore();
    await user.click(issue());
    await user.keyboard('{Enter}');
    expect(await screen.findByRole('status')).toHaveTextContent(/-QORV-001 printed & recorded\./);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(print).toHaveBeenCalledTimes(1);
    host.uninstall();
    warn.mockRestore();
  });
});

describe('tickets confirmed while the records are still opening', () => {
  /** A counter whose store is still opening until `open_now()`. */
  function opening_counter() {
    let open_now = () => undefined as void;
    let opening: Promise<void> | null = new Promise<void>((resolve) => (open_now = resolve));
    const store: IssueStore = { next_ticket_number, add_transaction, committed: records_committed, take_back: take_back_ticket, opening: () => opening };
    update_settings({ member_price: 100 });
    const print = vi.fn();
    const user = userEvent.setup();
    render(<TicketCounter print={print} store={store} />);
    const open = () =>
      act(async () => {
        opening = null;
        open_now();
      });
    return { user, print, open };
  }

  async function confirm(user: ReturnType<typeof userEvent.setup>, members: number) {
    await add(user, 'Members', members);
    await user.click(issue());
    await user.keyboard('{Enter}');
  }

  it('start the next group at once and are recorded in turn, at the time confirmed, once the records open', async () => {
    const { user, print, open } = opening_counter();
    await confirm(user, 2);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(count('Members')).toHaveTextContent('0');
    await confirm(user, 1);
    const confirmed_by = new Date().toISOString();
    expect(get_transactions()).toEqual([]);
    expect(print).not.toHaveBeenCalled();

    await new Promise((resolve) => setTimeout(resolve, 5));
    await open();
    await vi.waitFor(() => expect(print).toHaveBeenCalledTimes(2));
    const stored = get_transactions();
    expect(stored.map((t) => [t.member_count, t.ticket_number.slice(-3)])).toEqual([
      [1, '002'],
      [2, '001'],
    ]);
    expect(stored.every((t) => t.transaction_date <= confirmed_by)).toBe(true);
    expect(print.mock.calls.map(([data]) => (data as { member_count: number }).member_count)).toEqual([2, 1]);
    expect(screen.getByRole('status')).toHaveTextContent(`Ticket ${stored[0]!.ticket_number} printed & recorded.`);

    // Open now: the next ticket is recorded as it is confirmed.
    await confirm(user, 3);
    expect(get_transactions()[0]!.member_count).toBe(3);
  });

  it('hold a close asked for meanwhile until they are written', async () => {
    const { user, open } = opening_counter();
    await confirm(user, 2);
    let closed = false;
    const closing = prepare_to_close().then(() => (closed = true));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(closed).toBe(false);
    await open();
    await closing;
    expect(get_transactions().map((t) => t.member_count)).toEqual([2]);
    expect(local_store.has_unwritten_changes()).toBe(false);
  });

  it('that storage then refuses say so and give the counts back; nothing is printed', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { user, print, open } = opening_counter();
    await confirm(user, 2);
    refuse_writes_for_tests(new DOMException('full', 'QuotaExceededError'));
    await open();
    expect(await screen.findByRole('alert')).toHaveTextContent('Ticket not recorded: the storage is full. Nothing was printed.');
    expect(count('Members')).toHaveTextContent('2');
    expect(print).not.toHaveBeenCalled();
    refuse_writes_for_tests(null);
    warn.mockRestore();
  });
});

describe('UPI QR code in the confirmation dialog', () => {
  const qr = () => screen.queryByRole('img', { name: /^UPI QR code/ });

  it.each<[string, Partial<TicketSettings>, 'cash' | 'upi', boolean]>([
    ['UPI chosen and an ID set: shown', { upi_id: 'venue@okbank' }, 'upi', true],
    ['cash chosen: none', { upi_id: 'venue@okbank' }, 'cash', false],
    ['no ID set: none', { upi_id: '' }, 'upi', false],
  ])('%s', async (_, settings, method, shown) => {
    const { user } = setup({ member_mode: 'adult_child', ...settings });
    await add(user, 'Adults', 2);
    await add(user, 'Children', 1);
    await user.click(screen.getByRole('button', { name: method === 'upi' ? 'Pay by UPI' : 'Pay by Cash' }));
    await user.click(issue());
    const dialog = screen.getByRole('dialog', { name: 'Confirm & Print' });
    expect(qr() !== null).toBe(shown);
    expect(dialog.classList.contains('has-upi')).toBe(shown);
    if (shown) {
      const pay = within(dialog).getByRole('group', { name: 'Pay by UPI' });
      expect(pay).toHaveTextContent('₹250.00');
      expect(pay).toHaveTextContent('Two Hundred Fifty Rupees Only');
      expect(qr()).toHaveAccessibleName('UPI QR code for ₹250.00');
    }
  });
});

describe('UPI with settings no field refused', () => {
  // Settings an older build, a restored file or the header title (which has no length rule) may hold.
  it.each<[string, Partial<TicketSettings>, boolean]>([
    ['a 300-character header title names the payee', { upi_payee_name: '', header_title: 'क'.repeat(300) }, true],
    ['a payee name holding a lone surrogate', { upi_payee_name: 'Gate \uD800 Two' }, true],
    ['a price too large for the link', { member_price: 1e21 }, false],
  ])('%s: the counter stays, the ticket is recorded', async (_, settings, drawn) => {
    const { user, print } = setup({ member_mode: 'members', upi_id: 'venue@okbank', currency: 'INR', ...settings });
    await user.click(inc('Members'));
    await user.click(screen.getByRole('button', { name: 'Pay by UPI' }));
    await user.click(issue());
    const pay = within(screen.getByRole('dialog', { name: 'Confirm & Print' })).getByRole('group', { name: 'Pay by UPI' });
    expect(screen.getByRole('heading', { name: 'Entry Ticket' })).toBeInTheDocument();
    expect(within(pay).queryByRole('img', { name: /^UPI QR code/ }) !== null).toBe(drawn);
    if (!drawn) {
      expect(pay).toHaveTextContent('The QR code could not be drawn for this ticket. Pay to the UPI ID below.');
      expect(pay).toHaveTextContent('venue@okbank');
    }
    await user.click(screen.getByRole('button', { name: /^Confirm and print ticket/ }));
    expect(await screen.findByRole('status')).toHaveTextContent(/-QORV-001 printed & recorded\./);
    expect(get_transactions().map((t) => t.payment_method)).toEqual(['upi']);
    expect(print).toHaveBeenCalledTimes(1);
  });
});

describe('reprinting the last ticket', () => {
  it('offers Reprint on the banner; a reprint records the copy on the same transaction and takes no number', async () => {
    const { user } = setup();
    await user.click(inc('Members'));
    await user.click(issue());
    await user.keyboard('{Enter}');
    expect(await screen.findByRole('status')).toHaveTextContent(/-QORV-001 printed & recorded\./);
    await user.click(screen.getByRole('button', { name: /^Reprint ticket .*-QORV-001$/ }));
    expect(await screen.findByText(/^Duplicate printed at \d\d:\d\d:\d\d\.$/)).toBeInTheDocument();
    expect(vi.mocked(print_ticket_document)).toHaveBeenCalledWith(expect.stringContaining('DUPLICATE'), expect.stringMatching(/-QORV-001$/));
    const [t] = get_transactions();
    expect(get_transactions()).toHaveLength(1);
    expect(t!.reprinted_at).toHaveLength(1);
    expect(screen.getByRole('status')).toHaveTextContent(/-QORV-001 printed & recorded\.$/);
  });

  it('says so on the counter when the reprint fails', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    update_settings({ member_price: 100 });
    const user = userEvent.setup();
    const reprint = vi.fn().mockRejectedValue(new DOMException('full', 'QuotaExceededError'));
    render(<TicketCounter print={vi.fn()} reprint={reprint} />);
    await user.click(inc('Members'));
    await user.click(issue());
    await user.keyboard('{Enter}');
    await user.click(await screen.findByRole('button', { name: /^Reprint ticket / }));
    expect(reprint).toHaveBeenCalledWith(get_transactions()[0]!.id, expect.objectContaining({ member_price: 100 }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/^Ticket \d{8}-QORV-001 not reprinted: the storage is full\. Nothing was printed\.$/);
    warn.mockRestore();
  });
});
