// Printing without a dialog in the desktop app: the ticket goes to a system printer through the host,
// which answers at once and reports a failure later as the window event "qorv-print-failed".

import { invoke, is_desktop, type SystemPrinter } from '../host/host';
import type { PaperWidthMm, TicketSettings } from '../store/types';

export const PRINT_FAILED_EVENT = 'qorv-print-failed';
export const PAPER_WIDTHS: readonly PaperWidthMm[] = [58, 80];

/** What the host (or the page itself) says of a ticket that was not printed. */
export interface PrintFailure {
  number: string;
  error: string;
  printer?: string;
  folder?: string;
}

export interface PrintRoute {
  printer: string;
  paper_width_mm: PaperWidthMm;
}

export interface PrintSettings {
  silent: boolean;
  printer: string;
  paper_width_mm: PaperWidthMm;
}

/** The printing fields of stored settings, with what older records lack taken as off, none and 58 mm. */
export function print_settings_of(settings: Partial<TicketSettings>): PrintSettings {
  return {
    silent: settings.silent_print === true,
    printer: typeof settings.printer_name === 'string' ? settings.printer_name : '',
    paper_width_mm: settings.paper_width_mm === 80 ? 80 : 58,
  };
}

/** Where a ticket goes: a printer when the desktop app prints without a dialog, else null (the dialog). */
export function silent_route(settings: Partial<TicketSettings>, desktop: boolean = is_desktop()): PrintRoute | null {
  const chosen = print_settings_of(settings);
  if (!desktop || !chosen.silent) return null;
  return { printer: chosen.printer, paper_width_mm: chosen.paper_width_mm };
}

/**
 * The ticket document laid out on the roll's width: the page and the ticket's print width follow the
 * roll instead of the 2-inch strip. Only the print rules change; the document is otherwise the same.
 */
export function fit_to_roll(html: string, width_mm: PaperWidthMm): string {
  const rules = `<style>@media print{html,body{width:${width_mm}mm}}@page{size:${width_mm}mm auto;margin:0}</style>`;
  const end = html.search(/<\/head>/i);
  return end < 0 ? rules + html : html.slice(0, end) + rules + html.slice(end);
}

export function report_print_failure(failure: PrintFailure): void {
  window.dispatchEvent(new CustomEvent<PrintFailure>(PRINT_FAILED_EVENT, { detail: failure }));
}

/** Hands the document to the host for the route's printer. Never throws; a refusal becomes a failure event. */
export async function send_to_printer(html: string, number: string, route: PrintRoute): Promise<void> {
  if (route.printer === '') {
    report_print_failure({ number, error: 'No printer is chosen for printing without a dialog (admin console, Style tab)' });
    return;
  }
  try {
    await invoke('print_ticket', {
      html: fit_to_roll(html, route.paper_width_mm),
      number,
      printer: route.printer,
      paperWidthMm: route.paper_width_mm,
    });
  } catch (error) {
    report_print_failure({ number, printer: route.printer, error: error instanceof Error ? error.message : String(error) });
  }
}

export function list_system_printers(): Promise<SystemPrinter[]> {
  return invoke('list_printers');
}

/** Reads a failure event's detail, whatever shape a page script gave it. */
export function failure_of(event: Event): PrintFailure | null {
  const detail = (event as CustomEvent<unknown>).detail;
  if (detail === null || typeof detail !== 'object') return null;
  const { number, error, printer, folder } = detail as Record<string, unknown>;
  if (typeof number !== 'string' || number === '') return null;
  return {
    number,
    error: typeof error === 'string' && error !== '' ? error : 'The ticket could not be printed',
    ...(typeof printer === 'string' ? { printer } : {}),
    ...(typeof folder === 'string' ? { folder } : {}),
  };
}
