import type { TicketSettings } from '../store/types';
import {
  failure_of,
  fit_to_roll,
  print_settings_of,
  PRINT_FAILED_EVENT,
  send_to_printer,
  silent_route,
  type PrintFailure,
} from './silent-print';

type Invoke = (name: string, args?: Record<string, unknown>) => Promise<unknown>;

function fake_host(invoke: Invoke) {
  const spy = vi.fn(invoke);
  window.qorvHost = { invoke: spy };
  return spy;
}

function collect_failures() {
  const seen: PrintFailure[] = [];
  const on = (e: Event) => seen.push((e as CustomEvent<PrintFailure>).detail);
  window.addEventListener(PRINT_FAILED_EVENT, on);
  return { seen, stop: () => window.removeEventListener(PRINT_FAILED_EVENT, on) };
}

afterEach(() => {
  delete window.qorvHost;
});

describe('print settings', () => {
  it.each<[string, Partial<TicketSettings>, boolean, ReturnType<typeof silent_route>]>([
    ['records older than the setting', {}, true, null],
    ['switched off', { silent_print: false, printer_name: 'Counter' }, true, null],
    ['on in the desktop app', { silent_print: true, printer_name: 'Counter' }, true, { printer: 'Counter', paper_width_mm: 58 }],
    ['on with an 80 mm roll', { silent_print: true, printer_name: 'C', paper_width_mm: 80 }, true, { printer: 'C', paper_width_mm: 80 }],
    ['on without a printer', { silent_print: true }, true, { printer: '', paper_width_mm: 58 }],
    ['on in a browser', { silent_print: true, printer_name: 'Counter' }, false, null],
    ['stored values of the wrong kind', { silent_print: 'yes', printer_name: 7, paper_width_mm: 72 } as never, true, null],
  ])('%s', (_, settings, desktop, route) => {
    expect(silent_route(settings, desktop)).toEqual(route);
  });

  it('reads an unknown paper width as the 58 mm roll', () => {
    expect(print_settings_of({ paper_width_mm: 100 as never }).paper_width_mm).toBe(58);
  });
});

describe('fit_to_roll', () => {
  it('adds print rules for the roll before the end of the head and changes nothing else', () => {
    const html = '<!DOCTYPE html>\n<html><head><style>@page{size:2in auto;margin:0}</style></HEAD><body>x</body></html>';
    const fitted = fit_to_roll(html, 80);
    expect(fitted).toBe(
      '<!DOCTYPE html>\n<html><head><style>@page{size:2in auto;margin:0}</style>' +
        '<style>@media print{html,body{width:80mm}}@page{size:80mm auto;margin:0}</style></HEAD><body>x</body></html>',
    );
  });

  it('puts the rules first in a document without a head', () => {
    expect(fit_to_roll('<p>x</p>', 58)).toMatch(/^<style>@media print\{html,body\{width:58mm\}\}.*<p>x<\/p>$/);
  });
});

describe('send_to_printer', () => {
  it('hands the fitted document to the host and reports nothing when it is queued', async () => {
    const invoke = fake_host(async () => null);
    const failures = collect_failures();
    await send_to_printer('<html><head></head><body>t</body></html>', '20261216-QORV-004', { printer: 'Counter', paper_width_mm: 80 });
    failures.stop();
    expect(invoke).toHaveBeenCalledWith('print_ticket', {
      html: expect.stringContaining('width:80mm'),
      number: '20261216-QORV-004',
      printer: 'Counter',
      paperWidthMm: 80,
    });
    expect(failures.seen).toEqual([]);
  });

  it('turns a refusal, a missing bridge and a missing printer into a failure for the notice', async () => {
    const failures = collect_failures();
    fake_host(async () => {
      throw new Error('invalid args `printer` for command `print_ticket`: not a printer name');
    });
    await send_to_printer('<p>1</p>', 'N-1', { printer: 'bad name', paper_width_mm: 58 });
    delete window.qorvHost;
    await send_to_printer('<p>2</p>', 'N-2', { printer: 'Counter', paper_width_mm: 58 });
    const invoke = fake_host(async () => null);
    await send_to_printer('<p>3</p>', 'N-3', { printer: '', paper_width_mm: 58 });
    failures.stop();

    expect(invoke).not.toHaveBeenCalled();
    expect(failures.seen).toEqual([
      { number: 'N-1', printer: 'bad name', error: 'invalid args `printer` for command `print_ticket`: not a printer name' },
      { number: 'N-2', printer: 'Counter', error: 'The host bridge is not available' },
      { number: 'N-3', error: expect.stringContaining('No printer is chosen') },
    ]);
  });
});

describe('failure_of', () => {
  const event = (detail: unknown) => new CustomEvent(PRINT_FAILED_EVENT, { detail });
  it.each<[string, unknown, PrintFailure | null]>([
    ['a printer failure', { number: 'A-1', printer: 'P', error: 'stopped' }, { number: 'A-1', printer: 'P', error: 'stopped' }],
    ['a folder failure', { number: 'A-2', folder: '/x', error: 'Not a directory' }, { number: 'A-2', folder: '/x', error: 'Not a directory' }],
    ['no reason given', { number: 'A-3' }, { number: 'A-3', error: 'The ticket could not be printed' }],
    ['no number', { error: 'x' }, null],
    ['an empty number', { number: '' }, null],
    ['no detail', null, null],
    ['a text detail', 'A-4', null],
  ])('%s', (_, detail, failure) => {
    expect(failure_of(event(detail))).toEqual(failure);
  });
});
