// The sample ticket of the live preview: three members at the member price, numbered 001 of today,
// built by the same document builder the counter prints with.
import { build_print_data, local_date_text } from '../../counter/counter-issue';
import { ZERO_COUNTS } from '../../counter/counter-totals';
import { build_ticket_document } from '../../counter/ticket-document';
import type { TicketSettings } from '../../store/types';

export const PREVIEW_PERSONS = 3;

function compact_date(moment: Date): string {
  const [d, m, y] = local_date_text(moment).split('/');
  return `${y}${m}${d}`;
}

/** The preview's whole HTML document for the given working settings and moment. */
export function preview_ticket_document(settings: TicketSettings, moment: Date): string {
  const data = build_print_data(
    { mode: 'members', counts: { ...ZERO_COUNTS, member: PREVIEW_PERSONS }, payment_method: 'cash', settings },
    `${compact_date(moment)}-QORV-001`,
    moment,
  );
  return build_ticket_document(data, settings);
}
