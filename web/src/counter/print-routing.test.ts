// Which way print_ticket_document sends a document: the frame (dialog) or the host's printer.
import type { TicketSettings } from '../store/types';

let stored: Partial<TicketSettings> = {};
vi.mock('../store/records', () => ({ get_settings: () => stored }));

const { print_ticket_document, remembered_document } = await import('./print-ticket');

const frames = () => document.querySelectorAll('iframe[data-qorv-print-frame]');

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.runOnlyPendingTimers();
  document.body.innerHTML = '';
  delete window.qorvHost;
  vi.useRealTimers();
});

describe('print_ticket_document', () => {
  it('sends the document to the chosen printer once the page has painted, with no frame and no dialog', async () => {
    stored = { silent_print: true, printer_name: 'Counter', paper_width_mm: 58 };
    const invoke = vi.fn(async () => null);
    window.qorvHost = { invoke };
    print_ticket_document('<html><head></head><body>T1</body></html>', 'T-1');
    expect(invoke).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(100);
    expect(invoke).toHaveBeenCalledWith('print_ticket', expect.objectContaining({ number: 'T-1', printer: 'Counter', paperWidthMm: 58 }));
    expect(frames()).toHaveLength(0);
  });

  it('prints from the frame when printing without a dialog is off, and in a browser', async () => {
    for (const [settings, host] of [
      [{ silent_print: false, printer_name: 'Counter' }, true],
      [{ silent_print: true, printer_name: 'Counter' }, false],
    ] as const) {
      stored = settings;
      const invoke = vi.fn(async () => null);
      if (host) window.qorvHost = { invoke };
      else delete window.qorvHost;
      print_ticket_document('<p>T2</p>', 'T-2');
      await vi.advanceTimersByTimeAsync(100);
      expect(invoke).not.toHaveBeenCalled();
      expect(frames()).toHaveLength(1);
    }
  });

  it('keeps the last twenty documents by number for printing again', () => {
    stored = {};
    for (let i = 1; i <= 21; i++) print_ticket_document(`<p>${i}</p>`, `N-${i}`);
    print_ticket_document('<p>2 again</p>', 'N-2');
    expect(remembered_document('N-1')).toBeUndefined();
    expect(remembered_document('N-2')).toBe('<p>2 again</p>');
    expect(remembered_document('N-21')).toBe('<p>21</p>');
  });
});
