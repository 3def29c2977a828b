// The counter's page is drawn while the records worker is still opening the lists: counting works
// at once, and what shows the lists says so until they are open.
import { render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { local_date_text } from '../reports/report-text';
import { handle_records_request, ListKeeper } from '../store/list-keeper';
import { add_commission, add_transaction, get_transactions } from '../store/records';
import { use_records_worker_for_tests } from '../store/records-worker';
import { reset_store_for_tests, restart_page_for_tests } from '../store/testing';
import { CommissionPanel } from './commission-panel';
import { TicketCounter } from './counter-ticket-panel';
import { StorageLocationChooser } from './storage-location-chooser';
import { TodaySummaryPanel } from './today-summary-panel';

beforeEach(reset_store_for_tests);
afterEach(() => use_records_worker_for_tests(undefined));

/** A store with one ticket and one commission today, on disk, and a page about to start over it. */
async function stored_day(): Promise<void> {
  add_transaction({
    ticket_number: 'T-1',
    transaction_date: new Date().toISOString(),
    member_count: 2,
    member_price: 100,
    total_amount: 200,
    currency: 'INR',
    payment_method: 'cash',
    notes: null,
  });
  add_commission({ person_name: 'A', phone: '1111111111', amount: 150, currency: 'INR', date: local_date_text(new Date()), notes: null });
  await restart_page_for_tests();
}

test('counts before the lists are open; the summary and the panels show them once they are', async () => {
  await stored_day();
  let open_lists = () => undefined as void;
  const gate = new Promise<void>((resolve) => (open_lists = resolve));
  const keeper = new ListKeeper();
  use_records_worker_for_tests(async (request) => {
    if (request.type === 'open') await gate;
    return handle_records_request(keeper, request);
  });
  const print = vi.fn();
  const user = userEvent.setup();
  render(
    <StorageLocationChooser until="counter">
      <TicketCounter print={print} />
      <CommissionPanel />
      <TodaySummaryPanel />
    </StorageLocationChooser>,
  );

  const increase = await screen.findByRole('button', { name: 'Increase Members count' });
  await user.click(increase);
  expect(screen.getByRole('button', { name: /^Members count: 1\./ })).toBeInTheDocument();
  const summary = screen.getByRole('region', { name: "Today's Summary" });
  expect(summary).toHaveAttribute('aria-busy', 'true');
  expect(within(summary).getAllByText('…').length).toBeGreaterThan(0);
  expect(within(summary).getByRole('status')).toHaveTextContent("Opening today's records…");
  expect(within(summary).getByRole('button', { name: /Close Day/ })).toBeDisabled();
  expect(screen.getByRole('button', { name: 'Expand commission section' })).toHaveAccessibleDescription('Today: …');

  open_lists();
  await vi.waitFor(() => expect(summary).toHaveAttribute('aria-busy', 'false'));
  expect(summary.querySelector('.today-stats .stat-value')).toHaveTextContent('1');
  expect(screen.getByRole('button', { name: 'Expand commission section' })).toHaveAccessibleDescription('Today: ₹150.00 · 1 entry');
  expect(get_transactions()).toHaveLength(1);
  expect(print).not.toHaveBeenCalled();
});
