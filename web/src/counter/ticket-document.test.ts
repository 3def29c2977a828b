import { build_ticket_document, type TicketDocumentSettings, type TicketPrintData } from './ticket-document';

const SETTINGS: TicketDocumentSettings = {
  ticket_title: 'Entry Ticket',
  ticket_subtitle: 'Valid today',
  header_top: 'Welcome to',
  header_title: 'QORV Entry',
  header_bottom: 'Seamless Entry Management',
  logo_url: 'data:image/png;base64,iVBORw0KGgo=',
  footer_text: 'Thank you for visiting!',
  show_ticket_number: true,
  show_date_time: true,
  primary_color: '#8B5E3C',
  background_color: '#ffffff',
  font_family: 'Nunito, Arial, sans-serif',
  currency_symbol: '₹',
  currency: 'INR',
};

const MEMBERS: TicketPrintData = {
  number: '20250305-QORV-007',
  member_count: 1,
  total_persons: 1,
  total_price: 100,
  member_price: 100,
  currency_symbol: '₹',
  date: '05/03/2025',
  time: '09:07:45',
  payment_method: 'cash',
  member_mode: 'members',
};

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, 'text/html');
}

function build(data: Partial<TicketPrintData> = {}, settings: Partial<TicketDocumentSettings> = {}): Document {
  return parse(build_ticket_document({ ...MEMBERS, ...data }, { ...SETTINGS, ...settings }));
}

const texts = (doc: Document, selector: string) =>
  [...doc.querySelectorAll(selector)].map((el) => el.textContent);

const classes = (parent: Element | null) => [...(parent?.children ?? [])].map((el) => el.className);

describe('build_ticket_document', () => {
  it('lays out a full members ticket in the fixed order', () => {
    const html = build_ticket_document(MEMBERS, SETTINGS);
    expect(html.startsWith('<!DOCTYPE html>')).toBe(true);
    const doc = parse(html);

    expect(doc.querySelector('meta')?.getAttribute('charset')).toBe('utf-8');
    expect(doc.title).toBe('Entry Ticket');
    expect(doc.querySelectorAll('style')).toHaveLength(1);
    expect(doc.querySelectorAll('script')).toHaveLength(0);
    expect(classes(doc.body)).toEqual(['ticket']);
    expect(classes(doc.querySelector('.ticket'))).toEqual(['venue-header', 'ticket-header', 'ticket-body', 'ticket-footer']);
    expect(texts(doc, '.venue-header > div')).toEqual(['Welcome to', 'QORV Entry', 'Seamless Entry Management']);
    expect(classes(doc.querySelector('.ticket-header'))).toEqual(['logo', 'title', 'subtitle']);
    expect(doc.querySelector('img.logo')?.getAttribute('alt')).toBe('logo');
    expect(classes(doc.querySelector('.ticket-body'))).toEqual([
      'div-dot', 'row', 'row', 'row', 'row', 'div-dot', 'persons', 'div-dot', 'bk-line', 'div-dot',
      'row price-area', 'amount-words',
    ]);
    expect(texts(doc, '.ticket-body > .row')).toEqual([
      'Ticket No.20250305-QORV-007',
      'Date05/03/2025',
      'Time09:07:45',
      'PaymentCash',
      'Total Amount₹100.00',
    ]);
    expect(doc.querySelector('.mono')?.tagName).toBe('SPAN');
    expect(doc.querySelector('.pay-badge')?.className).toBe('pay-badge pay-cash');
    expect(texts(doc, '.pbox')).toEqual(['1Members']);
    expect(doc.querySelector('.persons')?.getAttribute('style')).toBeNull();
    expect(doc.querySelector('.pbox .num')?.getAttribute('style')).toBe('color:#8B5E3C');
    expect(texts(doc, '.bk-line')).toEqual(['1 Member × ₹100.00 = ₹100.00']);
    expect(doc.querySelector('.price')?.tagName).toBe('SPAN');
    expect(doc.querySelector('.lbl-w')?.textContent).toBe('Amount in Words');
    expect(doc.querySelector('.amount-words')?.textContent).toBe('Amount in WordsOne Hundred Rupees Only');
    expect(doc.querySelector('.ticket-footer')?.textContent).toBe('Thank you for visiting!');
  });

  it.each<[string, Partial<TicketPrintData>, string[], string[]]>([
    [
      'adult_child with no adults',
      { member_mode: 'adult_child', member_count: 3, adult_count: 0, adult_price: 100, child_count: 3, child_price: 50, total_price: 150 },
      ['3Children'],
      ['3 Children × ₹50.00 = ₹150.00'],
    ],
    [
      'adult_child with one of each',
      { member_mode: 'adult_child', member_count: 2, adult_count: 1, adult_price: 100, child_count: 1, child_price: 50, total_price: 150 },
      ['1Adults', '1Children'],
      ['1 Adult × ₹100.00 = ₹100.00', '1 Child × ₹50.00 = ₹50.00'],
    ],
    [
      'male_female_child with no males',
      {
        member_mode: 'male_female_child', member_count: 3, male_count: 0, male_price: 100, female_count: 2,
        female_price: 90, child_count: 1, child_price: 19.99, total_price: 199.99,
      },
      ['2Female', '1Children'],
      ['2 Females × ₹90.00 = ₹180.00', '1 Child × ₹19.99 = ₹19.99'],
    ],
    [
      'male_female_child with one male',
      {
        member_mode: 'male_female_child', member_count: 1, male_count: 1, male_price: 100, female_count: 0,
        female_price: 100, child_count: 0, child_price: 50, total_price: 100,
      },
      ['1Male'],
      ['1 Male × ₹100.00 = ₹100.00'],
    ],
    ['several members', { member_count: 7, member_price: 19.99, total_price: 139.93 }, ['7Members'], ['7 Members × ₹19.99 = ₹139.93']],
  ])('%s: person boxes and price lines', (_name, data, boxes, lines) => {
    const doc = build(data);
    expect(texts(doc, '.pbox')).toEqual(boxes);
    expect(texts(doc, '.bk-line')).toEqual(lines);
    if (data.member_mode) expect(doc.querySelector('.persons')?.getAttribute('style')).toBe('gap:8px');
  });

  it('prints a UPI badge and the words of a fractional total in the settings currency', () => {
    const doc = build({ payment_method: 'upi', total_price: 0.5 }, { currency: 'USD', currency_symbol: '$' });
    expect(doc.querySelector('.pay-badge')?.className).toBe('pay-badge pay-upi');
    expect(doc.querySelector('.pay-badge')?.textContent).toBe('UPI');
    expect(doc.querySelector('.price')?.textContent).toBe('$0.50');
    expect(doc.querySelector('.amount-words')?.textContent).toBe('Amount in WordsZero USD and Fifty Cents Only');
  });

  it.each<[string, Partial<TicketDocumentSettings>, string, boolean]>([
    ['no ticket number', { show_ticket_number: false }, '.mono', false],
    ['no date and time', { show_date_time: false }, '.val', false],
    ['no subtitle', { ticket_subtitle: '' }, '.subtitle', false],
    ['no logo', { logo_url: null }, 'img', false],
    ['empty logo address', { logo_url: '' }, 'img', false],
    ['no footer', { footer_text: '' }, '.ticket-footer', false],
  ])('%s', (_name, settings, selector, present) => {
    const doc = build({}, settings);
    expect(doc.querySelector(selector) !== null).toBe(present);
    // The payment row and the total stay whatever is switched off.
    expect(texts(doc, '.row .lbl')).toContain('Payment');
    expect(texts(doc, '.row .lbl')).toContain('Total Amount');
  });

  it('keeps the three header elements when the header lines are empty and ends with the body without a footer', () => {
    const doc = build({}, { header_top: '', header_title: '', header_bottom: '', footer_text: '' });
    expect(classes(doc.querySelector('.venue-header'))).toEqual(['venue-top', 'venue-title', 'venue-bottom']);
    expect(texts(doc, '.venue-header > div')).toEqual(['', '', '']);
    expect(doc.querySelector('.ticket')?.lastElementChild?.className).toBe('ticket-body');
  });

  it('prints hostile texts as plain text', () => {
    const hostile = `"><script>alert(1)</script><b>&amp;'`;
    const doc = build(
      { number: hostile, date: hostile, time: hostile },
      {
        ticket_title: hostile,
        ticket_subtitle: hostile,
        header_top: hostile,
        header_title: hostile,
        header_bottom: hostile,
        footer_text: hostile,
        logo_url: hostile,
        currency_symbol: '<i>',
        currency: '<u>',
      },
    );
    expect(doc.querySelectorAll('script, b, i, u')).toHaveLength(0);
    expect(doc.title).toBe(hostile);
    for (const selector of ['.title', '.subtitle', '.venue-top', '.venue-title', '.venue-bottom', '.ticket-footer', '.mono']) {
      expect(doc.querySelector(selector)?.textContent).toBe(hostile);
    }
    expect(texts(doc, '.val')).toEqual([hostile, hostile]);
    expect(doc.querySelector('img.logo')?.getAttribute('src')).toBe(hostile);
    expect(doc.querySelector('.price')?.textContent).toBe('<i>100.00');
    expect(doc.querySelector('.amount-words')?.textContent).toBe('Amount in WordsOne Hundred <u> Only');
  });

  it('prints a stored text of the wrong kind as nothing, numbers as their digits', () => {
    const doc = build({}, { ticket_title: { a: 1 } as never, footer_text: 42 as never, primary_color: ['red'] as never });
    expect(doc.querySelector('.title')?.textContent).toBe('');
    expect(doc.body.textContent).toContain('42');
    expect(doc.documentElement.outerHTML).not.toContain('[object Object]');
    expect(doc.querySelector('style')!.textContent).not.toContain('color:red');
  });

  it('strips style values so that they cannot add, end or break out of rules', () => {
    const benign = build().querySelector('style')!.textContent;
    const doc = build(
      {},
      {
        primary_color: 'red;}body{display:none',
        background_color: `"><script>alert(1)</script>`,
        font_family: `x'}</style><script>alert(1)</script>\\`,
      },
    );
    expect(doc.querySelectorAll('script')).toHaveLength(0);
    expect(doc.querySelectorAll('style')).toHaveLength(1);
    const css = doc.querySelector('style')!.textContent;
    expect(css).toContain('color:redbodydisplay:none}');
    expect(css).toContain('background:scriptalert1/script;');
    expect(css).toContain('font-family:x/stylescriptalert1/script;');
    // Same rule structure as with ordinary values: nothing was added or cut off.
    const braces = (text: string) => text.replace(/[^{}]/g, '');
    expect(braces(css)).toBe(braces(benign));
    expect(doc.querySelector('.pbox .num')?.getAttribute('style')).toBe('color:redbodydisplay:none');
  });

  it('carries the roll-paper page rules', () => {
    const css = build().querySelector('style')!.textContent;
    expect(css).toContain('@page{size:2in auto;margin:0}');
    expect(css).toMatch(/@media print\{\nhtml,body\{width:2in;[^}]*print-color-adjust:exact\}/);
  });
});
