import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import type { SystemPrinter } from '../../host/host';
import { report_print_failure } from '../../counter/silent-print';
import type { TicketSettings } from '../../store/types';
import { PrintingCard } from './printing-card';
import { TEST_TICKET_NUMBER } from './test-ticket';

const BASE = { ticket_title: 'Entry Ticket', currency_symbol: '₹', currency: 'INR', member_price: 100, primary_color: '#8B5E3C' };

const PRINTERS: SystemPrinter[] = [
  { name: 'Counter_58', is_default: true, state: 'idle' },
  { name: 'Office', is_default: false, state: 'stopped' },
];

function fake_host(printers: () => Promise<SystemPrinter[]>) {
  const invoke = vi.fn(async (name: string, _args?: Record<string, unknown>) => (name === 'list_printers' ? printers() : null));
  window.qorvHost = { invoke };
  return invoke;
}

function open_card(initial: Partial<TicketSettings> = {}, desktop = true) {
  let working = { ...BASE, ...initial } as TicketSettings;
  const on_save = vi.fn();
  function Harness() {
    const [settings, set_settings] = useState(working);
    working = settings;
    return <PrintingCard settings={settings} set_settings={set_settings} saved={false} on_save={on_save} desktop={desktop} />;
  }
  render(<Harness />);
  return { user: userEvent.setup(), working: () => working, on_save };
}

afterEach(() => {
  delete window.qorvHost;
});

describe('Printing card', () => {
  it('in a browser only explains that printing without a dialog needs the desktop app', () => {
    open_card({}, false);
    const card = screen.getByRole('region', { name: 'Printing' });
    expect(card).toHaveTextContent('Printing tickets without a dialog needs the desktop app.');
    expect(within(card).queryByRole('switch')).toBeNull();
    expect(within(card).queryByRole('button', { name: /Test print/ })).toBeNull();
  });

  it('offers the system printers with their state and edits the working settings', async () => {
    fake_host(async () => PRINTERS);
    const { user, working, on_save } = open_card();
    const select = screen.getByLabelText('Printer');
    await vi.waitFor(() => expect(select).toBeEnabled());
    expect([...(select as HTMLSelectElement).options].map((o) => o.textContent)).toEqual([
      'Choose a printer…',
      'Counter_58 (default) — ready',
      'Office — stopped',
    ]);
    expect(screen.getByRole('switch', { name: /Print tickets without a dialog/ })).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByRole('radio', { name: '58 mm roll' })).toBeChecked();

    await user.click(screen.getByRole('switch', { name: /Print tickets without a dialog/ }));
    expect(screen.getByRole('alert')).toHaveTextContent('Choose a printer, or tickets will not print.');
    await user.selectOptions(select, 'Counter_58');
    await user.click(screen.getByRole('radio', { name: '80 mm roll' }));
    await user.click(screen.getByRole('button', { name: /Save Settings/ }));
    expect(working()).toMatchObject({ silent_print: true, printer_name: 'Counter_58', paper_width_mm: 80 });
    expect(on_save).toHaveBeenCalledTimes(1);
  });

  it('keeps a stored printer that is no longer installed, and says when the printers cannot be listed', async () => {
    let answer: () => Promise<SystemPrinter[]> = async () => PRINTERS;
    fake_host(() => answer());
    const { user } = open_card({ printer_name: 'Gone', silent_print: true });
    await vi.waitFor(() => expect(screen.getByLabelText('Printer')).toHaveValue('Gone'));
    expect(screen.getByRole('option', { name: 'Gone — not found' })).toBeInTheDocument();

    answer = async () => {
      throw new Error('The print service cannot be reached (/run/cups/cups.sock)');
    };
    await user.click(screen.getByRole('button', { name: 'Look for printers again' }));
    expect(await screen.findByText(/The printers could not be listed: The print service cannot be reached/)).toBeInTheDocument();
    expect(screen.getByLabelText('Printer')).toHaveValue('Gone');
  });

  it('sends a marked test ticket to the chosen printer and shows a failure that comes back for it', async () => {
    const invoke = fake_host(async () => PRINTERS);
    const { user } = open_card({ printer_name: 'Counter_58', paper_width_mm: 80 });
    const test = screen.getByRole('button', { name: /Test print/ });
    await user.click(test);
    expect(screen.getByRole('status')).toHaveTextContent('Test ticket sent to Counter_58.');
    const [, args] = invoke.mock.calls.find(([name]) => name === 'print_ticket')!;
    expect(args).toMatchObject({ number: TEST_TICKET_NUMBER, printer: 'Counter_58', paperWidthMm: 80 });
    expect(args!.html).toContain('Test Print');
    expect(args!.html).toContain('Not valid for entry');

    act(() => report_print_failure({ number: 'OTHER-1', error: 'not ours' }));
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => report_print_failure({ number: TEST_TICKET_NUMBER, error: 'Printer Counter_58 is stopped' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Test print failed: Printer Counter_58 is stopped');
  });

  it('cannot test print before a printer is chosen', async () => {
    fake_host(async () => []);
    open_card();
    expect(await screen.findByText('No printers are installed on this computer.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: /Test print/ })).toBeDisabled();
  });
});
