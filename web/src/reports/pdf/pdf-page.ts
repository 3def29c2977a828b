// Drawing primitives of the A4 reports: text styles, the title block, the standard table.
import { jsPDF } from 'jspdf';
import { clean_pdf_text } from '../report-text';

interface TextStyle {
  size: number;
  bold: boolean;
  grey: number;
}

export const STYLES = {
  title: { size: 20, bold: true, grey: 30 },
  subtitle: { size: 10, bold: false, grey: 110 },
  section: { size: 13, bold: true, grey: 40 },
  summary: { size: 9.5, bold: false, grey: 60 },
  header: { size: 9, bold: true, grey: 50 },
  body: { size: 8.5, bold: false, grey: 70 },
  entries: { size: 8, bold: false, grey: 70 },
} satisfies Record<string, TextStyle>;

const LEFT = 14;
const RIGHT = 196;
const WIDTH = 182;
const ROW = 7;
const PAGE_TOP = 20;
const LAST_ROW_TOP = 270;
const BAND_GREY = 235;
const RULE_GREY = 220;

export interface Column {
  title: string;
  x: number;
}

export interface StandardTable {
  heading: string;
  columns: Column[];
  body: TextStyle;
  rows: Iterable<string[]>;
  total?: { label: string; amount: string };
}

const pt = (v: number) => v.toFixed(2);

/** jsPDF's writer of operators into the current page, present at run time but not in its types. */
const raw = (doc: jsPDF) => doc.internal as unknown as { write(ops: string): void };

interface FontWithMetrics {
  id: string;
  metadata: { Unicode: { widths: Record<number, number> & { fof?: number }; kerning: Record<number, Record<number, number>> & { fof?: number } } };
}

const width_tables = new WeakMap<object, Float64Array>();

/** Width of a one-byte text at font size 1, as jsPDF measures it (widths and kerning). */
function unit_width(font: FontWithMetrics, text: string): number {
  const { widths, kerning } = font.metadata.Unicode;
  let table = width_tables.get(font);
  if (!table) {
    const fof = widths.fof || 1;
    table = new Float64Array(256).map((_, c) => (widths[c] || widths[0] || fof) / fof);
    width_tables.set(font, table);
  }
  const kfof = kerning.fof || 1;
  let width = 0;
  let prior = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i) & 0xff;
    const kern = kerning[c]?.[prior];
    width += table[c]! + (typeof kern === 'number' ? kern / kfof : 0);
    prior = c;
  }
  return width;
}

/** A PDF literal string's body: backslash and both parentheses escaped. */
const pdf_string = (text: string) => text.replace(/[\\()]/g, '\\$&');

/** A document with its running position y. */
export class ReportPage {
  readonly doc = new jsPDF({ unit: 'mm', format: 'a4', orientation: 'portrait', compress: true });
  y = PAGE_TOP;

  constructor() {
    this.doc.setLineWidth(0.2);
    this.doc.setDrawColor(RULE_GREY);
  }

  private text_grey = '0 g';

  style(s: TextStyle): void {
    this.doc.setFont('helvetica', s.bold ? 'bold' : 'normal');
    this.doc.setFontSize(s.size);
    this.doc.setTextColor(s.grey);
    this.text_grey = (s.grey / 255).toFixed(3);
  }

  new_page(): void {
    this.doc.addPage('a4', 'portrait');
    this.y = PAGE_TOP;
  }

  /** Starts a new page when y has passed the given limit. */
  break_after(limit: number): void {
    if (this.y > limit) this.new_page();
  }

  title_block(title: string, period_label: string, stamp: string): void {
    this.style(STYLES.title);
    this.doc.text(title, 105, 20, { align: 'center' });
    this.style(STYLES.subtitle);
    this.doc.text(clean_pdf_text(`Period: ${period_label}`), 105, 29, { align: 'center' });
    // The locale's date-and-time form may hold narrow or no-break spaces the fonts lack.
    this.doc.text(clean_pdf_text(stamp.replace(/[\u00A0\u2000-\u200B\u202F\u205F]/g, ' ')), 105, 34, { align: 'center' });
    this.y = 46;
  }

  section_heading(text: string): void {
    this.style(STYLES.section);
    this.doc.text(text, LEFT, this.y);
  }

  /** A label at the left and a value right-aligned, both on the baseline y. */
  summary_row(label: string, value: string): void {
    this.doc.text(label, 18, this.y);
    this.doc.text(clean_pdf_text(value), RIGHT, this.y, { align: 'right' });
    this.y += 6;
  }

  /**
   * One row of centred cells, written as text operators directly: a year of tickets is some
   * 180,000 cells, and the general text call costs several times more per cell. Placement is the
   * same as a centred text with a middle baseline.
   */
  private centred_cells(cells: string[], columns: Column[]): void {
    const doc = this.doc;
    const k = doc.internal.scaleFactor;
    const size = doc.getFontSize();
    const font = doc.getFont() as unknown as FontWithMetrics;
    // jsPDF's middle baseline: half the font height less the line-height descent (factor 1.15).
    const baseline_mm = this.y + ROW / 2 + (size / k) * 0.35;
    const y_pt = pt((doc.internal.pageSize.getHeight() - baseline_mm) * k);
    let ops = `BT\n/${font.id} ${size} Tf\n${this.text_grey} g\n`;
    for (let i = 0; i < columns.length; i++) {
      const text = clean_pdf_text(cells[i] ?? '');
      const width_pt = unit_width(font, text) * size;
      ops += `1 0 0 1 ${pt(columns[i]!.x * k - width_pt / 2)} ${y_pt} Tm\n(${pdf_string(text)}) Tj\n`;
    }
    raw(doc).write(`${ops}ET`);
  }

  private rule(): void {
    const k = this.doc.internal.scaleFactor;
    const y_pt = pt((this.doc.internal.pageSize.getHeight() - this.y) * k);
    raw(this.doc).write(`${pt(LEFT * k)} ${y_pt} m ${pt(RIGHT * k)} ${y_pt} l S`);
  }

  private band(): void {
    this.doc.setFillColor(BAND_GREY, BAND_GREY, BAND_GREY);
    this.doc.rect(LEFT, this.y, WIDTH, ROW, 'F');
    this.style(STYLES.header);
  }

  table(t: StandardTable): void {
    this.section_heading(t.heading);
    this.y += 7;
    this.band();
    this.centred_cells(t.columns.map((c) => c.title), t.columns);
    this.y += ROW;
    this.style(t.body);
    for (const row of t.rows) {
      if (this.y > LAST_ROW_TOP) this.new_page();
      this.centred_cells(row, t.columns);
      this.y += ROW;
      this.rule();
    }
    if (t.total) {
      this.band();
      const middle = this.y + ROW / 2;
      this.doc.text(clean_pdf_text(t.total.label), 18, middle, { baseline: 'middle' });
      this.doc.text(clean_pdf_text(t.total.amount), RIGHT, middle, { align: 'right', baseline: 'middle' });
    }
  }

  bytes(): Uint8Array {
    return new Uint8Array(this.doc.output('arraybuffer'));
  }
}
