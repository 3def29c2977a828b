// A workbook as plain rows: each cell is a text or a number, an empty row has no cells.
//
// The parts are written here as XML strings and zipped with fflate. A general spreadsheet writer
// builds an object per cell and spent about four fifths of a year's report on that; these sheets
// need no styles, formats or merges, so a row is one string.
import { zipSync } from 'fflate';

export type SheetCell = string | number;

export interface WorkbookSheet {
  name: string;
  rows: SheetCell[][];
}

// Level 1 writes a year's workbook in about a third of the default's time for some 40% more bytes.
const DEFLATE_LEVEL = 1;

const XML_HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const REL_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PACKAGE_REL_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const SHEET_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml';

// Characters XML 1.0 cannot carry at all (tab, line feed and carriage return can).
// eslint-disable-next-line no-control-regex
const NOT_XML = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;
const NEEDS_ESCAPE = /[&<>"]/;

function xml_text(text: string): string {
  const clean = text.replace(NOT_XML, '');
  if (!NEEDS_ESCAPE.test(clean)) return clean;
  return clean.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');
}

// Spreadsheet programs refuse or cut a cell longer than this many characters (UTF-16 units, as they count).
const CELL_TEXT_MAX = 32_767;

/** The text cut to CELL_TEXT_MAX, never between the halves of a surrogate pair. */
function cell_text(text: string): string {
  if (text.length <= CELL_TEXT_MAX) return text;
  const last = text.charCodeAt(CELL_TEXT_MAX - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? CELL_TEXT_MAX - 1 : CELL_TEXT_MAX);
}

function column_letters(index: number): string {
  let letters = '';
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) letters = String.fromCharCode(65 + ((n - 1) % 26)) + letters;
  return letters;
}

/** Texts are shared: a year's sheet repeats the same dates, payments and ticket numbers. */
class SharedStrings {
  private readonly index = new Map<string, number>();
  private readonly items: string[] = [];
  uses = 0;

  id_of(text: string): number {
    this.uses++;
    let id = this.index.get(text);
    if (id === undefined) {
      id = this.items.length;
      this.index.set(text, id);
      this.items.push(text);
    }
    return id;
  }

  xml(): string {
    const items = this.items.map((t) => {
      const body = xml_text(t);
      return /^\s|\s$/.test(t) ? `<si><t xml:space="preserve">${body}</t></si>` : `<si><t>${body}</t></si>`;
    });
    return `${XML_HEAD}<sst xmlns="${MAIN_NS}" count="${this.uses}" uniqueCount="${this.items.length}">${items.join('')}</sst>`;
  }
}

function sheet_xml(rows: SheetCell[][], strings: SharedStrings): string {
  const columns: string[] = [];
  const parts: string[] = [];
  rows.forEach((row, r) => {
    if (row.length === 0) return;
    const line = r + 1;
    let cells = '';
    row.forEach((value, c) => {
      const ref = (columns[c] ??= column_letters(c)) + line;
      if (typeof value === 'number') {
        // A number that is not finite has no spreadsheet form; the cell stays empty rather than break the file.
        if (Number.isFinite(value)) cells += `<c r="${ref}"><v>${value}</v></c>`;
      } else if (value !== '') {
        // An empty text is an empty cell, as spreadsheets keep it.
        cells += `<c r="${ref}" t="s"><v>${strings.id_of(cell_text(String(value)))}</v></c>`;
      }
    });
    parts.push(`<row r="${line}">${cells}</row>`);
  });
  return `${XML_HEAD}<worksheet xmlns="${MAIN_NS}"><sheetData>${parts.join('')}</sheetData></worksheet>`;
}

const STYLES_XML =
  `${XML_HEAD}<styleSheet xmlns="${MAIN_NS}">` +
  '<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>' +
  '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>' +
  '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
  '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
  '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>' +
  '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>' +
  '</styleSheet>';

function package_parts(sheets: WorkbookSheet[]): Record<string, string> {
  const strings = new SharedStrings();
  const parts: Record<string, string> = {};
  sheets.forEach((s, i) => {
    parts[`xl/worksheets/sheet${i + 1}.xml`] = sheet_xml(s.rows, strings);
  });
  const n = sheets.length;
  parts['xl/sharedStrings.xml'] = strings.xml();
  parts['xl/styles.xml'] = STYLES_XML;
  parts['xl/workbook.xml'] =
    `${XML_HEAD}<workbook xmlns="${MAIN_NS}" xmlns:r="${REL_NS}"><sheets>` +
    sheets.map((s, i) => `<sheet name="${xml_text(s.name)}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join('') +
    '</sheets></workbook>';
  parts['xl/_rels/workbook.xml.rels'] =
    `${XML_HEAD}<Relationships xmlns="${PACKAGE_REL_NS}">` +
    sheets.map((_, i) => `<Relationship Id="rId${i + 1}" Type="${REL_NS}/worksheet" Target="worksheets/sheet${i + 1}.xml"/>`).join('') +
    `<Relationship Id="rId${n + 1}" Type="${REL_NS}/styles" Target="styles.xml"/>` +
    `<Relationship Id="rId${n + 2}" Type="${REL_NS}/sharedStrings" Target="sharedStrings.xml"/>` +
    '</Relationships>';
  parts['_rels/.rels'] =
    `${XML_HEAD}<Relationships xmlns="${PACKAGE_REL_NS}">` +
    `<Relationship Id="rId1" Type="${REL_NS}/officeDocument" Target="xl/workbook.xml"/></Relationships>`;
  parts['[Content_Types].xml'] =
    `${XML_HEAD}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
    sheets.map((_, i) => `<Override PartName="/xl/worksheets/sheet${i + 1}.xml" ContentType="${SHEET_TYPE}"/>`).join('') +
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>' +
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>' +
    '</Types>';
  return parts;
}

export async function write_workbook(sheets: WorkbookSheet[]): Promise<Uint8Array> {
  const encoder = new TextEncoder();
  const files: Record<string, Uint8Array> = {};
  // The content types come first in the archive, as readers that sniff the package expect.
  const parts = package_parts(sheets);
  for (const name of ['[Content_Types].xml', '_rels/.rels', ...Object.keys(parts).filter((k) => !k.startsWith('[') && !k.startsWith('_rels/'))]) {
    files[name] = encoder.encode(parts[name]);
  }
  return zipSync(files, { level: DEFLATE_LEVEL });
}
