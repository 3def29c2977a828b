import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { PrintFailureNotices } from './print-failure-notices';
import { print_ticket_document } from './print-ticket';
import { report_print_failure } from './silent-print';

vi.mock('../store/records', () => ({ get_settings: () => ({ silent_print: true, printer_name: 'Counter' }) }));

const fail = (number: string, error = 'Printer Counter is stopped') => act(() => report_print_failure({ number, printer: 'Counter', error }));

afterEach(() => {
  delete window.qorvHost;
});

describe('print failure notices', () => {
  it('names the ticket and the reason, says the sale is kept, and prints the same document again', async () => {
    const invoke = vi.fn(async () => null);
    window.qorvHost = { invoke };
    print_ticket_document('<html><head></head><body>ticket 7</body></html>', '20261216-QORV-007');
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(1));

    const user = userEvent.setup();
    render(<PrintFailureNotices />);
    fail('20261216-QORV-007');
    const notice = screen.getByRole('alert');
    expect(notice).toHaveTextContent('Ticket 20261216-QORV-007 was not printed. The sale is recorded.');
    expect(notice).toHaveTextContent('Printer Counter is stopped');

    await user.click(screen.getByRole('button', { name: 'Print again' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(2));
    expect(invoke).toHaveBeenLastCalledWith(
      'print_ticket',
      expect.objectContaining({ number: '20261216-QORV-007', html: expect.stringContaining('ticket 7') }),
    );
  });

  it('keeps one notice per ticket, newest first, and lets each be dismissed', async () => {
    const user = userEvent.setup();
    render(<PrintFailureNotices />);
    fail('T-1', 'first reason');
    fail('T-2');
    fail('T-1', 'second reason');
    const notices = screen.getAllByRole('alert');
    expect(notices.map((n) => n.querySelector('.ticket-number')?.textContent)).toEqual(['T-1', 'T-2']);
    expect(notices[0]).toHaveTextContent('second reason');
    // A ticket the page no longer holds (another page printed it) can only be dismissed.
    expect(screen.queryByRole('button', { name: 'Print again' })).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Dismiss the notice for ticket T-1' }));
    expect(screen.getAllByRole('alert').map((n) => n.querySelector('.ticket-number')?.textContent)).toEqual(['T-2']);
  });

  it('ignores events that name no ticket', () => {
    render(<PrintFailureNotices />);
    act(() => {
      window.dispatchEvent(new CustomEvent('qorv-print-failed', { detail: { error: 'x' } }));
      window.dispatchEvent(new CustomEvent('qorv-print-failed'));
    });
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
