import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { add_commission, add_transaction, get_day_closes } from '../store/records';
import { reset_store_for_tests } from '../store/testing';
import type { NewTransaction } from '../store/types';
import { print_ticket_document } from './print-ticket';
import { TodaySummaryPanel } from './today-summary-panel';

vi.mock('./print-ticket', () => ({ print_ticket_document: vi.fn() }));
vi.setConfig({ testTimeout: 20_000 });

// Only the clock is fixed, so the closes and tickets of one test are apart in time while user-event's timers run.
const T0 = new Date(2025, 11, 7, 9, 0).getTime();
beforeEach(async () => {
  await reset_store_for_tests();
  vi.useFakeTimers({ toFake: ['Date'], now: T0 });
  vi.mocked(print_ticket_document).mockClear();
});
afterEach(() => vi.useRealTimers());

function issue(number: string, amount: number, payment_method: NewTransaction['payment_method'] = 'cash') {
  add_transaction({
    ticket_number: number,
    transaction_date: new Date().toISOString(),
    member_count: amount / 100,
    member_price: 100,
    total_amount: amount,
    currency: 'INR',
    payment_method,
    notes: null,
  });
}
const later = (minutes: number) => vi.setSystemTime(Date.now() + minutes * 60_000);

async function close_day(user: ReturnType<typeof userEvent.setup>) {
  await user.click(screen.getByRole('button', { name: 'Close Day' }));
  const dialog = screen.getByRole('dialog');
  await user.click(within(dialog).getByRole('button', { name: 'Close Day' }));
}

describe('Close Day', () => {
  it('asks first, keeps the keyboard inside, and Escape records nothing', async () => {
    const user = userEvent.setup();
    issue('20251207-QORV-001', 200);
    render(<TodaySummaryPanel />);
    await user.click(screen.getByRole('button', { name: 'Close Day' }));

    const dialog = screen.getByRole('dialog', { name: 'Close Day #1?' });
    expect(dialog).toHaveAccessibleDescription(/since 07\/12\/2025 00:00:00 as Day Close #1.*cannot be changed/);
    expect(within(dialog).getByText('1 (20251207-QORV-001)')).toBeInTheDocument();
    const cancel = within(dialog).getByRole('button', { name: 'Cancel' });
    expect(cancel).toHaveFocus();
    await user.tab();
    expect(within(dialog).getByRole('button', { name: 'Close Day' })).toHaveFocus();
    await user.tab();
    expect(cancel).toHaveFocus();

    await user.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(get_day_closes()).toEqual([]);
    expect(print_ticket_document).not.toHaveBeenCalled();
  });

  it('records numbered closes, the second covering only what came after the first, and prints each', async () => {
    const user = userEvent.setup();
    issue('20251207-QORV-001', 200);
    later(5);
    issue('20251207-QORV-002', 300, 'upi');
    add_commission({ person_name: 'A', phone: '1111111111', amount: 50, currency: 'INR', date: '2025-12-07', notes: null });
    render(<TodaySummaryPanel />);
    later(5);
    await close_day(user);

    expect(screen.getByRole('status')).toHaveTextContent('Day Close #1 recorded and sent to the printer.');
    later(60);
    act(() => issue('20251207-QORV-003', 100));
    later(1);
    await close_day(user);

    const [second, first] = get_day_closes();
    expect(first).toMatchObject({ number: 1, first_ticket: '20251207-QORV-001', last_ticket: '20251207-QORV-002', ticket_count: 2, cash_revenue: 200, upi_revenue: 300, total_commissions: 50, net_revenue: 450 });
    expect(second).toMatchObject({ number: 2, first_ticket: '20251207-QORV-003', last_ticket: '20251207-QORV-003', ticket_count: 1, total_revenue: 100, total_commissions: 0, net_revenue: 100 });

    const printed = vi.mocked(print_ticket_document).mock.calls;
    expect(printed.map(([, label]) => label)).toEqual(['day-close-1', 'day-close-2']);
    expect(printed[0]![0]).toContain('Day Close #1');
    expect(printed[0]![0]).not.toContain('DUPLICATE');
    // The panel itself still shows the whole day.
    expect(screen.getByText('Tickets').nextElementSibling).toHaveTextContent('3');
  });

  it('counts what was sold after the clock was set back, and says so on the dialog and the printed close', async () => {
    const user = userEvent.setup();
    issue('20251207-QORV-001', 200);
    render(<TodaySummaryPanel />);
    later(60);
    await close_day(user);
    later(-60);
    act(() => issue('20251207-QORV-002', 500, 'upi'));
    later(10);

    await user.click(screen.getByRole('button', { name: 'Close Day' }));
    const dialog = screen.getByRole('dialog', { name: 'Close Day #2?' });
    expect(dialog).toHaveAccessibleDescription(/The clock was changed during this period: this close counts every record made since Day Close #1/);
    expect(within(dialog).getByText('1 (20251207-QORV-002)')).toBeInTheDocument();
    await user.click(within(dialog).getByRole('button', { name: 'Close Day' }));

    const [second, first] = get_day_closes();
    expect(first).toMatchObject({ ticket_count: 1, total_revenue: 200, clock_changed: false });
    expect(second).toMatchObject({ ticket_count: 1, upi_revenue: 500, clock_changed: true });
    expect(vi.mocked(print_ticket_document).mock.calls[1]![0]).toContain('The clock was changed during this period');
    expect(vi.mocked(print_ticket_document).mock.calls[0]![0]).not.toContain('The clock was changed');
  });

  it('closes an empty shift too', async () => {
    const user = userEvent.setup();
    render(<TodaySummaryPanel />);
    await close_day(user);
    expect(get_day_closes()).toMatchObject([{ number: 1, ticket_count: 0, first_ticket: null, net_revenue: 0 }]);
  });
});
