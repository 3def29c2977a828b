import { PRINT_FRAME_ID, print_ticket as print_ticket_soon, warm_print_frame } from './print-ticket';
import type { TicketDocumentSettings, TicketPrintData } from './ticket-document';

const SETTINGS: TicketDocumentSettings = {
  ticket_title: 'Entry Ticket',
  ticket_subtitle: '',
  header_top: 'Welcome to',
  header_title: 'QORV Entry',
  header_bottom: 'Seamless Entry Management',
  logo_url: null,
  footer_text: 'Thank you for visiting!',
  show_ticket_number: true,
  show_date_time: true,
  primary_color: '#8B5E3C',
  background_color: '#ffffff',
  font_family: 'Nunito, Arial, sans-serif',
  currency_symbol: '₹',
  currency: 'INR',
};

const ticket = (number: string): TicketPrintData => ({
  number,
  member_count: 2,
  total_persons: 2,
  total_price: 200,
  member_price: 100,
  currency_symbol: '₹',
  date: '05/03/2025',
  time: '09:07:45',
  payment_method: 'cash',
  member_mode: 'members',
});

/** Hands the ticket over and lets the frame be set up, as happens right after the next paint. */
function print_ticket(data: TicketPrintData, settings: TicketDocumentSettings) {
  print_ticket_soon(data, settings);
  vi.advanceTimersByTime(100);
}

const frames = () => [...document.querySelectorAll<HTMLIFrameElement>('iframe')];

/** Replaces print and focus of the frame's window, which jsdom does not implement. */
function stub_print(frame: HTMLIFrameElement, print: () => void = () => {}) {
  const win = frame.contentWindow!;
  const spy = vi.fn(print);
  win.print = spy;
  win.focus = vi.fn();
  return spy;
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  window.dispatchEvent(new Event('afterprint'));
  vi.runOnlyPendingTimers();
  document.body.innerHTML = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('print_ticket', () => {
  it('sets up the frame after the confirming task, still printing 300 ms after the hand-over', () => {
    print_ticket_soon(ticket('20250305-QORV-003'), SETTINGS);
    expect(frames()).toHaveLength(0);
    vi.advanceTimersByTime(100);
    const print = stub_print(frames()[0]!);
    vi.advanceTimersByTime(199);
    expect(print).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(print).toHaveBeenCalledTimes(1);
  });

  it('gives the focus back to the operator once the frame has printed', () => {
    const button = document.body.appendChild(document.createElement('button'));
    button.focus();
    print_ticket(ticket('20250305-QORV-002'), SETTINGS);
    stub_print(frames()[0]!, () => frames()[0]!.focus());
    vi.advanceTimersByTime(300);
    expect(document.activeElement).toBe(button);
  });

  it('prints the ticket from a hidden frame after 300 ms and keeps the frame for the next ticket', () => {
    print_ticket(ticket('20250305-QORV-001'), SETTINGS);

    const [frame] = frames();
    expect(frames()).toHaveLength(1);
    expect(frame!.id).toBe(PRINT_FRAME_ID);
    expect(frame!.hasAttribute('data-qorv-print-frame')).toBe(true);
    expect(frame!.getAttribute('data-ticket-number')).toBe('20250305-QORV-001');
    expect(frame!.style).toMatchObject({ position: 'fixed', left: '-10000px', width: '192px', height: '600px', zIndex: '-1' });
    expect(frame!.contentDocument!.title).toBe('Entry Ticket');
    expect(frame!.contentDocument!.querySelector('.ticket .mono')?.textContent).toBe('20250305-QORV-001');

    const print = stub_print(frame!);
    vi.advanceTimersByTime(199); // 100 ms went by in the hand-over
    expect(print).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(print).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event('afterprint'));
    expect(frames()).toEqual([frame]);
  });

  it('writes the next ticket into the same frame, and makes one anew when it was taken out of the page', () => {
    print_ticket(ticket('20250305-QORV-001'), SETTINGS);
    const [frame] = frames();
    const print = stub_print(frame!);
    vi.advanceTimersByTime(300);

    print_ticket(ticket('20250305-QORV-002'), SETTINGS);
    expect(frames()).toEqual([frame]);
    expect(frame!.getAttribute('data-ticket-number')).toBe('20250305-QORV-002');
    expect(frame!.contentDocument!.querySelectorAll('.ticket .mono')).toHaveLength(1);
    expect(frame!.contentDocument!.querySelector('.ticket .mono')?.textContent).toBe('20250305-QORV-002');
    vi.advanceTimersByTime(300);
    expect(print).toHaveBeenCalledTimes(2);

    frame!.remove();
    print_ticket(ticket('20250305-QORV-003'), SETTINGS);
    const [made] = frames();
    expect(made).not.toBe(frame);
    expect(made!.getAttribute('data-ticket-number')).toBe('20250305-QORV-003');
    const next_print = stub_print(made!);
    vi.advanceTimersByTime(300);
    expect(next_print).toHaveBeenCalledTimes(1);
  });

  it('prints tickets confirmed in quick succession in turn, each written after the print call before it, and opens no window', () => {
    const open = vi.spyOn(window, 'open');
    const printed: string[] = [];
    const frame = () => frames()[0]!;
    print_ticket(ticket('20250305-QORV-001'), SETTINGS);
    stub_print(frame(), () => printed.push(frame().contentDocument!.querySelector('.ticket .mono')!.textContent));
    print_ticket_soon(ticket('20250305-QORV-002'), SETTINGS);
    print_ticket_soon(ticket('20250305-QORV-003'), SETTINGS);
    vi.advanceTimersByTime(100);
    // The later ones wait: the frame is not written again before it prints.
    expect(frame().getAttribute('data-ticket-number')).toBe('20250305-QORV-001');
    vi.advanceTimersByTime(100);
    expect(printed).toEqual(['20250305-QORV-001']);

    // Each next ticket follows the print call before it and still gets the full delay of its own.
    for (const number of ['20250305-QORV-002', '20250305-QORV-003']) {
      while (frame().getAttribute('data-ticket-number') !== number) vi.advanceTimersByTime(1);
      vi.advanceTimersByTime(299);
      expect(printed.at(-1)).not.toBe(number);
      vi.advanceTimersByTime(1);
      expect(printed.at(-1)).toBe(number);
    }
    expect(printed).toEqual(['20250305-QORV-001', '20250305-QORV-002', '20250305-QORV-003']);
    expect(frames()).toHaveLength(1);
    expect(open).not.toHaveBeenCalled();
  });

  it('makes the frame and lays out a sample ticket while idle, once, and the first ticket then prints from it', () => {
    warm_print_frame(SETTINGS);
    warm_print_frame(SETTINGS);
    expect(frames()).toHaveLength(0);
    vi.advanceTimersByTime(1000);
    const [frame] = frames();
    expect(frames()).toHaveLength(1);
    vi.advanceTimersByTime(1000);
    expect(frame!.contentDocument!.title).toBe('Entry Ticket');
    expect(frame!.contentDocument!.querySelector('.ticket .mono')?.textContent).toBe('00000000-QORV-000');

    print_ticket(ticket('20250305-QORV-001'), SETTINGS);
    const print = stub_print(frame!);
    vi.advanceTimersByTime(300);
    expect(print).toHaveBeenCalledTimes(1);
    expect(frames()).toEqual([frame]);
    expect(frame!.contentDocument!.querySelector('.ticket .mono')?.textContent).toBe('20250305-QORV-001');
    vi.advanceTimersByTime(10_000);
    expect(frame!.contentDocument!.querySelector('.ticket .mono')?.textContent).toBe('20250305-QORV-001');
  });

  describe('when the frame cannot print', () => {
    function fake_window() {
      const written: string[] = [];
      const doc = { open: vi.fn(), write: (html: string) => written.push(html), close: vi.fn() };
      return { win: { document: doc } as unknown as Window, written };
    }

    it('shows the ticket in a new window', () => {
      const { win, written } = fake_window();
      const open = vi.spyOn(window, 'open').mockReturnValue(win);
      print_ticket(ticket('20250305-QORV-001'), SETTINGS);
      stub_print(frames()[0]!, () => {
        throw new Error('printing is not available');
      });

      expect(() => vi.advanceTimersByTime(300)).not.toThrow();
      expect(open).toHaveBeenCalledWith('', '_blank');
      expect(written).toHaveLength(1);
      expect(written[0]).toContain('20250305-QORV-001');
    });

    it('ends silently when no window can be opened, the frame has no document or the settings are unusable', () => {
      vi.spyOn(window, 'open').mockReturnValue(null);
      print_ticket(ticket('20250305-QORV-001'), SETTINGS);
      stub_print(frames()[0]!, () => {
        throw new Error('printing is not available');
      });
      expect(() => vi.advanceTimersByTime(300)).not.toThrow();

      vi.spyOn(HTMLIFrameElement.prototype, 'contentDocument', 'get').mockReturnValue(null);
      expect(() => print_ticket(ticket('20250305-QORV-002'), SETTINGS)).not.toThrow();
      expect(frames()).toHaveLength(0);

      vi.spyOn(console, 'warn').mockImplementation(() => {});
      expect(() => print_ticket(ticket('20250305-QORV-003'), null as unknown as TicketDocumentSettings)).not.toThrow();
      expect(() => vi.runAllTimers()).not.toThrow();
      expect(frames()).toHaveLength(0);
    });
  });
});
