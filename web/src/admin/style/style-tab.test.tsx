import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { build_print_data } from '../../counter/counter-issue';
import { ZERO_COUNTS } from '../../counter/counter-totals';
import { build_ticket_document } from '../../counter/ticket-document';
import { get_settings } from '../../store/records';
import { reset_store_for_tests } from '../../store/testing';
import type { TicketSettings } from '../../store/types';
import { preview_ticket_document } from './preview-ticket';
import { StyleTab } from './style-tab';

beforeEach(reset_store_for_tests);

function Harness({ initial, on_settings }: { initial: Partial<TicketSettings>; on_settings(s: TicketSettings): void }) {
  const [settings, set_settings] = useState<TicketSettings>(() => ({ ...get_settings(), ...initial }));
  on_settings(settings);
  return <StyleTab settings={settings} set_settings={set_settings} saved={false} on_save={() => undefined} />;
}

function open_tab(initial: Partial<TicketSettings> = {}) {
  let working = get_settings();
  const user = userEvent.setup();
  render(<Harness initial={initial} on_settings={(s) => (working = s)} />);
  return { user, working: () => working };
}

/** The preview frame's document once the next frame has been drawn. */
async function preview(): Promise<Document> {
  await act(() => new Promise((resolve) => setTimeout(resolve, 40)));
  return screen.getByTestId<HTMLIFrameElement>('ticket-preview').contentDocument!;
}

describe('live ticket preview', () => {
  it('is the document the counter prints for three members at the member price, numbered 001 today', () => {
    const settings = { ...get_settings(), member_price: 80, ticket_subtitle: 'Gate A', currency_symbol: '$' };
    const moment = new Date(2026, 2, 5, 9, 7, 3);
    const printed = build_ticket_document(
      build_print_data(
        { mode: 'members', counts: { ...ZERO_COUNTS, member: 3 }, payment_method: 'cash', settings },
        '20260305-QORV-001',
        moment,
      ),
      settings,
    );
    expect(preview_ticket_document(settings, moment)).toBe(printed);
    expect(printed).toContain('20260305-QORV-001');
    expect(printed).toContain('05/03/2026');
    expect(printed).toContain('09:07:03');
    expect(printed).toContain('3 Members &times; $80.00 = $240.00');
  });

  it('shows three members at the member price whatever the mode, also at 0', async () => {
    open_tab({ member_mode: 'adult_child', member_price: 0, currency_symbol: '₹' });
    const doc = await preview();
    expect(doc.querySelector('.bk-line')).toHaveTextContent('3 Members × ₹0.00 = ₹0.00');
    expect(doc.querySelector('.price')).toHaveTextContent('₹0.00');
  });

  it.each([
    ['Top line (small)', 'Hello', '.venue-top', 'Hello'],
    ['Middle line (large title)', 'City Zoo', '.venue-title', 'City Zoo'],
    ['Bottom line (small)', 'Open daily', '.venue-bottom', 'Open daily'],
    ['Title', 'Day Pass', '.title', 'Day Pass'],
    ['Subtitle', 'Enjoy', '.subtitle', 'Enjoy'],
    ['Footer Text', 'See you', '.ticket-footer', 'See you'],
  ])('redraws as "%s" is typed', async (label, typed, selector, shown) => {
    const { user } = open_tab();
    await user.clear(screen.getByLabelText(label));
    await user.type(screen.getByLabelText(label), typed);
    expect((await preview()).querySelector(selector)).toHaveTextContent(shown);
  });

  it('stores null for an emptied logo address and an empty title as empty text', async () => {
    const { user, working } = open_tab({ logo_url: 'https://example.com/l.png', ticket_title: 'Entry' });
    expect((await preview()).querySelector('img.logo')).not.toBeNull();
    await user.clear(screen.getByLabelText('Logo URL'));
    await user.clear(screen.getByLabelText('Title'));
    expect(working()).toMatchObject({ logo_url: null, ticket_title: '' });
    expect((await preview()).querySelector('img')).toBeNull();
  });

  it('drops the number, date and time rows when both switches are off; the dotted rules stay', async () => {
    const { user, working } = open_tab();
    const before = (await preview()).querySelectorAll('.div-dot').length;
    const date = screen.getByRole('switch', { name: 'Show date & time — on' });
    const number = screen.getByRole('switch', { name: 'Show ticket number (YYYYMMDD-QORV-001) — on' });
    await user.click(date);
    await user.click(screen.getByText('Show ticket number (YYYYMMDD-QORV-001)'));
    expect(date).toHaveAttribute('aria-checked', 'false');
    expect(number).toHaveAccessibleName('Show ticket number (YYYYMMDD-QORV-001) — off');
    expect(working()).toMatchObject({ show_date_time: false, show_ticket_number: false });
    const doc = await preview();
    expect(doc.body.textContent).not.toMatch(/Ticket No\.|Date|Time/);
    expect(doc.querySelectorAll('.div-dot')).toHaveLength(before);
  });

  it('stores the chosen font stack and colour and draws the preview with them at once', async () => {
    const { user, working } = open_tab();
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['Nunito', 'Arial', 'Georgia', 'Courier New', 'Verdana', 'Tahoma']);
    await user.selectOptions(screen.getByLabelText('Font Family'), 'Courier New');
    expect(working().font_family).toBe('Courier New, monospace');
    const colour = screen.getByLabelText('Primary (header & members)');
    act(() => {
      // The native colour picker reports its choice as an input event.
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(colour, '#123456');
      colour.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(working().primary_color).toBe('#123456');
    expect(screen.getByText('#123456')).toBeInTheDocument();
    const style = (await preview()).querySelector('style')!.textContent;
    expect(style).toContain('font-family:Courier New, monospace');
    expect(style).toContain('color:#123456');
  });
});
