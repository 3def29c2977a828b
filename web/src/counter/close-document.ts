// The printed day close: one self-contained HTML document on the ticket's 2-inch roll.
import { close_categories, close_clock_note, close_ticket_range, format_close_moment } from '../reports/day-close';
import type { DayClose, TicketSettings } from '../store/types';
import { escape_html } from './ticket-document';

export type CloseDocumentSettings = Pick<TicketSettings, 'header_title'>;

const money = (symbol: string, amount: number) => `${escape_html(symbol)}${(Number(amount) || 0).toFixed(2)}`;

function row(label: string, value: string, kind = ''): string {
  return `<div class="row${kind ? ` ${kind}` : ''}"><span>${label}</span><span>${value}</span></div>`;
}

const STYLE = `*{box-sizing:border-box;margin:0;padding:0}
body{font-family:"Courier New",Courier,monospace;color:#000;background:#fff;padding:12px;display:flex;justify-content:center}
.close{width:300px;font-size:12px;line-height:1.35}
.venue{text-align:center;font-weight:700;font-size:14px}
.title{text-align:center;font-weight:700;font-size:15px;margin:4px 0}
.copy{text-align:center;font-weight:700;border:1px solid #000;margin:4px 0;padding:1px 0}
.rule{border-top:1px dashed #000;margin:5px 0}
.row{display:flex;justify-content:space-between;gap:6px}
.row span:last-child{text-align:right}
.strong{font-weight:700}
.range{text-align:center;word-break:break-all}
.clock{font-weight:700;margin-top:3px}
.foot{text-align:center;margin-top:6px;font-size:10px}
@media print{
html,body{width:2in;margin:0;padding:1mm;display:block}
.close{width:auto;font-size:7.5pt}
.venue{font-size:9pt}
.title{font-size:10pt}
.foot{font-size:6.5pt}
}
@page{size:2in auto;margin:0}`;

/** The close as printed; a reprint carries "DUPLICATE" and the time it was printed again. */
export function build_close_document(close: DayClose, settings: CloseDocumentSettings, reprinted_at: Date | null = null): string {
  const sym = close.currency_symbol;
  const rule = '<div class="rule"></div>';
  const copy = reprinted_at
    ? `<div class="copy">DUPLICATE</div>${row('Reprinted', escape_html(format_close_moment(reprinted_at.toISOString())))}`
    : '';
  const clock_note = close_clock_note(close);
  const persons = close_categories(close)
    .map(([label, count]) => row(escape_html(label), String(count)))
    .join('');
  const body =
    `<div class="venue">${escape_html(settings.header_title)}</div>` +
    `<div class="title">Day Close #${close.number}</div>` +
    copy +
    rule +
    row('Closed', escape_html(format_close_moment(close.closed_at))) +
    row('From', escape_html(format_close_moment(close.covers_from))) +
    (clock_note ? `<div class="clock">${escape_html(clock_note)}</div>` : '') +
    rule +
    (close.first_ticket
      ? row('First', escape_html(close.first_ticket)) + row('Last', escape_html(close.last_ticket))
      : `<div class="range">${escape_html(close_ticket_range(close))}</div>`) +
    rule +
    row('Tickets', String(close.ticket_count), 'strong') +
    persons +
    rule +
    row('Revenue', money(sym, close.total_revenue), 'strong') +
    row(`Cash (${close.cash_count})`, money(sym, close.cash_revenue)) +
    row(`UPI (${close.upi_count})`, money(sym, close.upi_revenue)) +
    row(`Commission (${close.commission_count})`, `-${money(sym, close.total_commissions)}`) +
    row(`Expenses (${close.expense_count})`, `-${money(sym, close.total_expenses)}`) +
    rule +
    row('Net Revenue', money(sym, close.net_revenue), 'strong') +
    `<div class="foot">End of Day Close #${close.number}</div>`;
  return (
    `<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Day Close #${close.number}</title>\n` +
    `<style>\n${STYLE}\n</style>\n</head>\n<body>\n<div class="close">${body}</div>\n</body>\n</html>\n`
  );
}
