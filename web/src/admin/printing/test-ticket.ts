// The "Test print" ticket: the counter's own document with the working settings, one member,
// marked so nobody takes it for a sold ticket.
import { build_print_data } from '../../counter/counter-issue';
import { ZERO_COUNTS } from '../../counter/counter-totals';
import { build_ticket_document } from '../../counter/ticket-document';
import type { TicketSettings } from '../../store/types';

export const TEST_TICKET_NUMBER = 'TEST-PRINT';

export function test_ticket_document(settings: TicketSettings, moment: Date): string {
  const marked = { ...settings, ticket_title: 'Test Print', ticket_subtitle: 'Not valid for entry' };
  const data = build_print_data(
    { mode: 'members', counts: { ...ZERO_COUNTS, member: 1 }, payment_method: 'cash', settings: marked },
    TEST_TICKET_NUMBER,
    moment,
  );
  return build_ticket_document(data, { ...marked, show_ticket_number: true });
}
