import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useCallback, useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { print_ticket_document } from '../../counter/print-ticket';
import { close_day } from '../../counter/close-day';
import { add_transaction, get_commissions, get_day_closes, get_expenses, get_transactions } from '../../store/records';
import { reset_store_for_tests } from '../../store/testing';
import type { DayClose } from '../../store/types';
import { ClosesCard } from './closes-card';
import { ReportsTab } from './reports-tab';

vi.mock('../../counter/print-ticket', () => ({ print_ticket_document: vi.fn() }));
vi.setConfig({ testTimeout: 20_000 });

// Wednesday 10 December 2025, local time.
const at = (day: number, hour: number) => new Date(2025, 11, day, hour, 0, 0).getTime();

function sale(ticket_number: string, amount: number) {
  add_transaction({
    ticket_number,
    transaction_date: new Date().toISOString(),
    member_count: 1,
    member_price: amount,
    total_amount: amount,
    currency: 'INR',
    payment_method: 'cash',
    notes: null,
  });
}

/** Sells at each hour given and closes the day after the last sale of each group. */
function day_with_closes() {
  vi.setSystemTime(at(7, 10));
  sale('20251207-QORV-001', 100);
  vi.setSystemTime(at(7, 20));
  close_day();
  vi.setSystemTime(at(10, 9));
  sale('20251210-QORV-001', 200);
  vi.setSystemTime(at(10, 10));
  sale('20251210-QORV-002', 300);
  vi.setSystemTime(at(10, 13));
  close_day();
  vi.setSystemTime(at(10, 15));
  sale('20251210-QORV-003', 50);
  vi.setSystemTime(at(10, 17));
  close_day();
  vi.setSystemTime(at(10, 18));
}

beforeEach(async () => {
  await reset_store_for_tests();
  vi.useFakeTimers({ toFake: ['Date'], now: at(10, 8) });
  vi.mocked(print_ticket_document).mockClear();
});
afterEach(() => vi.useRealTimers());

const rows = () => within(screen.getByRole('table', { name: /Day Closes/ })).getAllByRole('row').slice(1);

describe('the closes list', () => {
  test("lists the period's closes newest first with their recorded figures", () => {
    day_with_closes();
    render(<ClosesCard choice={{ period: 'today', from: '', to: '' }} />);
    expect(screen.getByRole('heading', { name: '🔒 Day Closes (2)' })).toBeInTheDocument();
    expect(rows().map((r) => [...r.children].slice(0, 4).map((c) => c.textContent))).toEqual([
      ['#3', '10/12/2025 17:00:00', '120251210-QORV-003', '₹50.00'],
      ['#2', '10/12/2025 13:00:00', '220251210-QORV-001 – 20251210-QORV-002', '₹500.00'],
    ]);
  });

  test('shows the empty state for a period without closes and the older one for the week', () => {
    day_with_closes();
    const { rerender } = render(<ClosesCard choice={{ period: 'custom', from: '2025-12-08', to: '2025-12-09' }} />);
    expect(screen.getByText('No day closes recorded for this period.')).toBeInTheDocument();
    rerender(<ClosesCard choice={{ period: 'week', from: '', to: '' }} />);
    expect(rows().map((r) => r.firstElementChild!.textContent)).toEqual(['#3', '#2', '#1']);
  });

  test('marks a close taken after the clock was set back, and only that one', () => {
    day_with_closes();
    vi.setSystemTime(at(10, 16));
    sale('20251210-QORV-004', 80);
    close_day();
    render(<ClosesCard choice={{ period: 'today', from: '', to: '' }} />);
    const [moved, ...others] = rows();
    expect(moved!.firstElementChild).toHaveTextContent('#4');
    expect(within(moved!).getByText('⚠ Clock changed')).toBeInTheDocument();
    expect(moved!.children[1]).toHaveTextContent(/since Day Close #3/);
    expect(moved!.children[2]!.textContent).toBe('120251210-QORV-004');
    expect(others.map((r) => r.children[1]!.textContent)).toEqual(['10/12/2025 17:00:00', '10/12/2025 13:00:00']);
  });

  test('reprints a close marked as a duplicate and saves one as a PDF, one export at a time', async () => {
    day_with_closes();
    const user = userEvent.setup();
    let finish!: () => void;
    const export_pdf = vi.fn((_: DayClose) => new Promise<void>((resolve) => (finish = resolve)));
    render(<ClosesCard choice={{ period: 'today', from: '', to: '' }} export_pdf={export_pdf} />);

    await user.click(screen.getByRole('button', { name: 'Reprint Day Close #2' }));
    const [html, label] = vi.mocked(print_ticket_document).mock.calls[0]!;
    expect(label).toBe('day-close-2');
    expect(html).toContain('DUPLICATE');
    expect(html).toMatch(/First<\/span><span>20251210-QORV-001<.*Last<\/span><span>20251210-QORV-002</);

    await user.click(screen.getByRole('button', { name: 'Save Day Close #3 as PDF' }));
    expect(export_pdf).toHaveBeenCalledWith(expect.objectContaining({ number: 3 }));
    expect(screen.getByRole('button', { name: 'Save Day Close #2 as PDF' })).toBeDisabled();
    await act(async () => finish());
    expect(screen.getByRole('button', { name: 'Save Day Close #2 as PDF' })).toBeEnabled();
  });
});

function Harness() {
  const read = () => ({ transactions: get_transactions(), commissions: get_commissions(), expenses: get_expenses() });
  const [lists, set_lists] = useState(read);
  const reload_lists = useCallback(() => set_lists(read()), []);
  return <ReportsTab settings={{ currency_symbol: '₹', member_mode: 'members', primary_color: '#8B5E3C' }} {...lists} reload_lists={reload_lists} />;
}

describe('deleting a ticket a close covers', () => {
  test('asks first, "Keep" keeps it, "Delete" removes it and the close keeps its figures', async () => {
    day_with_closes();
    sale('20251210-QORV-004', 70); // after the last close: covered by none
    const recorded = get_day_closes();
    const user = userEvent.setup();
    render(<Harness />);

    await user.click(screen.getByRole('button', { name: 'Delete transaction 20251210-QORV-001' }));
    const question = screen.getByRole('group', { name: 'Delete ticket 20251210-QORV-001 of Day Close #2?' });
    expect(question).toHaveTextContent('Ticket 20251210-QORV-001 is part of Day Close #2. Delete it anyway? The close keeps the figures it recorded.');
    expect(within(question).getByRole('button', { name: 'Keep' })).toHaveFocus();
    await user.keyboard('{Enter}');
    expect(get_transactions().map((t) => t.ticket_number)).toContain('20251210-QORV-001');

    await user.click(screen.getByRole('button', { name: 'Delete transaction 20251210-QORV-001' }));
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    expect(get_transactions().map((t) => t.ticket_number)).not.toContain('20251210-QORV-001');
    expect(get_day_closes()).toEqual(recorded);
    expect(rows()[1]!.children[3]!.textContent).toBe('₹500.00');

    await user.click(screen.getByRole('button', { name: 'Delete transaction 20251210-QORV-004' }));
    expect(screen.queryByRole('group', { name: /Day Close/ })).toBeNull();
    expect(get_transactions().map((t) => t.ticket_number)).not.toContain('20251210-QORV-004');
  });
});
