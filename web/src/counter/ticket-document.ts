// The printed entry ticket: one self-contained HTML document for 2-inch roll paper.

import type { CategoryFields, MemberMode, PaymentMethod, TicketSettings } from '../store/types';
import { amount_in_words } from './amount-in-words';

/** What the counter hands over for one issued ticket. */
export interface TicketPrintData extends CategoryFields {
  number: string;
  member_count: number;
  total_persons: number;
  total_price: number;
  member_price: number;
  currency_symbol: string;
  /** DD/MM/YYYY, local. */
  date: string;
  /** HH:MM:SS, 24-hour clock, local. */
  time: string;
  payment_method: PaymentMethod;
  member_mode: MemberMode;
}

/** The settings fields that shape the ticket; the admin preview may pass its working copy. */
export type TicketDocumentSettings = Pick<
  TicketSettings,
  | 'ticket_title'
  | 'ticket_subtitle'
  | 'header_top'
  | 'header_title'
  | 'header_bottom'
  | 'logo_url'
  | 'footer_text'
  | 'show_ticket_number'
  | 'show_date_time'
  | 'primary_color'
  | 'background_color'
  | 'font_family'
  | 'currency_symbol'
  | 'currency'
>;

/** A stored value as ticket text; a value of the wrong kind (an object, a list) shows as nothing. */
function text_of(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean' || typeof value === 'bigint') return String(value);
  return '';
}

export function escape_html(value: unknown): string {
  return text_of(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

/** Strips what could end a declaration, a rule or a string in a style sheet. */
export function sanitize_style_value(value: unknown): string {
  return text_of(value).replace(/[<>"'\\;{}()]/g, '');
}

const money = (amount: number | undefined): string => (Number(amount) || 0).toFixed(2);
const count_of = (count: number | undefined): number => Math.max(0, Math.trunc(Number(count) || 0));

interface Category {
  /** Word on the person box. */
  box: string;
  /** Price-line word for one person and for several. */
  one: string;
  many: string;
  count: number;
  price: number;
}

function categories(data: TicketPrintData): Category[] {
  const adult = { box: 'Adults', one: 'Adult', many: 'Adults' };
  const child = { box: 'Children', one: 'Child', many: 'Children' };
  const male = { box: 'Male', one: 'Male', many: 'Males' };
  const female = { box: 'Female', one: 'Female', many: 'Females' };
  switch (data.member_mode) {
    case 'adult_child':
      return [
        { ...adult, count: count_of(data.adult_count), price: Number(data.adult_price) || 0 },
        { ...child, count: count_of(data.child_count), price: Number(data.child_price) || 0 },
      ];
    case 'male_female_child':
      return [
        { ...male, count: count_of(data.male_count), price: Number(data.male_price) || 0 },
        { ...female, count: count_of(data.female_count), price: Number(data.female_price) || 0 },
        { ...child, count: count_of(data.child_count), price: Number(data.child_price) || 0 },
      ];
    default:
      return [
        {
          box: 'Members',
          one: 'Member',
          many: 'Members',
          count: count_of(data.member_count),
          price: Number(data.member_price) || 0,
        },
      ];
  }
}

function persons_block(data: TicketPrintData, p: string): string {
  const members_mode = data.member_mode !== 'adult_child' && data.member_mode !== 'male_female_child';
  const boxes = categories(data)
    .filter((c) => members_mode || c.count > 0)
    .map(
      (c) =>
        `<div class="pbox"><div class="num" style="color:${escape_html(p)}">${c.count}</div>` +
        `<div class="type">${c.box}</div></div>`,
    )
    .join('');
  const gap = members_mode ? '' : ' style="gap:8px"';
  return `<div class="persons"${gap}>${boxes}</div>`;
}

function price_lines(data: TicketPrintData, symbol: string): string {
  return categories(data)
    .filter((c) => c.count > 0)
    .map(
      (c) =>
        `<div class="bk-line">${c.count} ${c.count === 1 ? c.one : c.many} &times; ` +
        `${symbol}${money(c.price)} = ${symbol}${money(c.count * c.price)}</div>`,
    )
    .join('');
}

function row(label: string, value_html: string): string {
  return `<div class="row"><span class="lbl">${label}</span>${value_html}</div>`;
}

function style_sheet(p: string, background: string, font: string): string {
  return `*{box-sizing:border-box;margin:0;padding:0;font-weight:400}
body{font-family:${font};background:#fff;display:flex;justify-content:center;padding:20px;color:${p}}
.ticket{background:${background};border-radius:14px;overflow:hidden;border:1px solid #ddd;width:340px;box-shadow:0 2px 16px rgba(0,0,0,.1)}
.venue-header{padding:10px 18px 8px;text-align:center;border-bottom:2px solid #333}
.venue-top{font-size:6px;text-transform:uppercase;letter-spacing:.03em;color:#111;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.venue-title{font-size:14px;font-weight:900;color:${p};line-height:1.2;margin:2px 0}
.venue-bottom{font-size:6px;color:#111;letter-spacing:.04em}
.ticket-header{padding:14px 18px;text-align:center}
.logo{height:30px;object-fit:contain;display:block;margin:0 auto 6px}
.title{font-size:15px;line-height:1.2;color:${p}}
.subtitle{font-size:11px;color:#888;margin-top:2px}
.ticket-body{padding:14px 18px;display:flex;flex-direction:column;gap:8px}
.row{display:flex;justify-content:space-between;align-items:center;gap:6px}
.lbl{font-size:11px;color:#000;text-transform:uppercase;letter-spacing:.06em}
.val{font-size:13px;color:#000}
.mono{font-family:monospace;font-size:12px;letter-spacing:.03em;color:#000}
.div-dot{border-top:1px dotted #888;margin:3px 0}
.persons{display:flex;justify-content:center;flex-wrap:wrap;margin:2px 0;gap:6px}
.pbox{background:#f7f7f7;border-radius:9px;padding:10px 16px;text-align:center;border:1px solid #ccc;min-width:70px}
.pbox .num{font-size:28px}
.pbox .type{font-size:10px;color:#000;text-transform:uppercase;letter-spacing:.05em;margin-top:2px}
.price-area .price{font-size:26px;color:${p}}
.amount-words{font-size:10px;color:#000;font-style:italic;margin-top:3px;line-height:1.35;text-align:right}
.amount-words .lbl-w{display:block;font-size:9px;color:#666;font-style:normal;text-transform:uppercase;letter-spacing:.05em;text-align:left;margin-bottom:1px}
.bk-line{font-size:10.5px;color:#000;margin-top:2px}
.pay-badge{border-radius:4px;padding:1px 7px;font-size:10px;font-weight:900;letter-spacing:.04em}
.pay-cash{background:#dcfce7;color:#15803d}
.pay-upi{background:#ede9fe;color:#7c3aed}
.ticket-footer{padding:9px 18px;text-align:center;font-size:11px;color:#000;border-top:2px solid #333}
.duplicate-mark{margin:10px 18px 0;padding:4px;border:2px dashed #000;text-align:center;color:#000}
.dup-word{font-size:16px;font-weight:900;letter-spacing:.3em}
.dup-time{font-size:10px}
@media print{
html,body{width:2in;margin:0;padding:0;display:block;-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{padding:1mm}
.ticket{width:90%;border-radius:0;border:none;box-shadow:none}
.venue-header{padding:5px 7px 4px}
.venue-top{font-size:5.5pt;letter-spacing:.02em;color:#000}
.venue-title{font-size:11pt;font-weight:900;margin:1px 0}
.venue-bottom{font-size:5.5pt;letter-spacing:.01em;color:#000}
.ticket-header{padding:5px 7px}
.logo{height:22px}
.title{font-size:10pt}
.subtitle{font-size:7.5pt}
.ticket-body{padding:5px 7px;gap:4px}
.lbl{font-size:7pt;color:#000}
.val{font-size:8pt;color:#000}
.mono{font-size:7.5pt;color:#000;letter-spacing:.04em}
.div-dot{margin:2px 0}
.pbox{padding:6px 10px;border-radius:5px;border:1px solid #999;min-width:55px}
.pbox .num{font-size:18pt}
.pbox .type{font-size:7pt;color:#000}
.price-area .price{font-size:16pt}
.amount-words{font-size:6.5pt;margin-top:2px;line-height:1.25}
.amount-words .lbl-w{font-size:6pt}
.bk-line{font-size:6.5pt;color:#000;margin-top:1px}
.ticket-footer{padding:5px 7px;font-size:7pt;color:#000;border-top:2px solid #000}
.duplicate-mark{margin:5px 7px 0;padding:2px}
.dup-word{font-size:11pt}
.dup-time{font-size:6.5pt}
}
@page{size:2in auto;margin:0}`;
}

/** Marks a reprinted ticket as a copy; the original is printed without it. */
export interface DuplicateMark {
  /** When the copy was printed, as shown: DD/MM/YYYY HH:MM:SS, local. */
  reprinted_at: string;
}

function duplicate_block(mark: DuplicateMark | undefined): string {
  if (!mark) return '';
  return (
    `<div class="duplicate-mark"><div class="dup-word">DUPLICATE</div>` +
    `<div class="dup-time">Reprinted ${escape_html(mark.reprinted_at)}</div></div>`
  );
}

/** The complete HTML text of one ticket; with a mark, the same ticket as a marked copy. */
export function build_ticket_document(data: TicketPrintData, settings: TicketDocumentSettings, duplicate?: DuplicateMark): string {
  const p = sanitize_style_value(settings.primary_color);
  const background = sanitize_style_value(settings.background_color);
  const font = sanitize_style_value(settings.font_family);
  const symbol = escape_html(settings.currency_symbol);
  const title = escape_html(settings.ticket_title);

  const header =
    `<div class="venue-header">` +
    `<div class="venue-top">${escape_html(settings.header_top)}</div>` +
    `<div class="venue-title">${escape_html(settings.header_title)}</div>` +
    `<div class="venue-bottom">${escape_html(settings.header_bottom)}</div>` +
    `</div>`;

  const logo = settings.logo_url ? `<img class="logo" alt="logo" src="${escape_html(settings.logo_url)}">` : '';
  const subtitle = settings.ticket_subtitle ? `<div class="subtitle">${escape_html(settings.ticket_subtitle)}</div>` : '';
  const ticket_header = `<div class="ticket-header">${logo}<div class="title">${title}</div>${subtitle}</div>`;

  const dot = '<div class="div-dot"></div>';
  const number_row =
    settings.show_ticket_number !== false ? row('Ticket No.', `<span class="mono">${escape_html(data.number)}</span>`) : '';
  const date_rows =
    settings.show_date_time !== false
      ? row('Date', `<span class="val">${escape_html(data.date)}</span>`) +
        row('Time', `<span class="val">${escape_html(data.time)}</span>`)
      : '';
  const badge =
    data.payment_method === 'upi'
      ? '<span class="pay-badge pay-upi">UPI</span>'
      : '<span class="pay-badge pay-cash">Cash</span>';
  const words = escape_html(amount_in_words(Number(data.total_price) || 0, String(settings.currency ?? '')));

  const body =
    `<div class="ticket-body">` +
    dot +
    number_row +
    date_rows +
    row('Payment', badge) +
    dot +
    persons_block(data, p) +
    dot +
    price_lines(data, symbol) +
    dot +
    `<div class="row price-area"><span class="lbl">Total Amount</span>` +
    `<span class="price">${symbol}${money(data.total_price)}</span></div>` +
    `<div class="amount-words"><span class="lbl-w">Amount in Words</span>${words}</div>` +
    `</div>`;

  const footer = settings.footer_text ? `<div class="ticket-footer">${escape_html(settings.footer_text)}</div>` : '';

  return (
    `<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>${title}</title>\n` +
    `<style>\n${style_sheet(p, background, font)}\n</style>\n</head>\n<body>\n` +
    `<div class="ticket">${duplicate_block(duplicate)}${header}${ticket_header}${body}${footer}</div>\n</body>\n</html>\n`
  );
}
