// Test helpers: read a PDF back with poppler's pdftotext, as text and as word boxes in millimetres.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

function with_file<T>(bytes: Uint8Array, read: (path: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), 'qorv-pdf-'));
  try {
    const path = join(dir, 'report.pdf');
    writeFileSync(path, bytes);
    return read(path);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The text of each page, as `pdftotext -layout` lays it out. */
export function pdf_pages(bytes: Uint8Array): string[] {
  const text = with_file(bytes, (path) => execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' }));
  return text.split('\f').slice(0, -1);
}

export interface Word {
  page: number;
  text: string;
  x_min: number;
  x_max: number;
  y_min: number;
  y_max: number;
}

const PT_TO_MM = 25.4 / 72;

/** Every word with its box in millimetres from the page's top-left corner. */
export function pdf_words(bytes: Uint8Array): Word[] {
  const html = with_file(bytes, (path) => execFileSync('pdftotext', ['-bbox', path, '-'], { encoding: 'utf8' }));
  const words: Word[] = [];
  let page = 0;
  for (const line of html.split('\n')) {
    if (line.includes('<page ')) page += 1;
    const m = /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)<\/word>/.exec(line);
    if (m) {
      const [x_min, y_min, x_max, y_max] = [m[1], m[2], m[3], m[4]].map((v) => Number(v) * PT_TO_MM) as [number, number, number, number];
      words.push({ page, text: m[5]!.replaceAll('&amp;', '&').replaceAll('&lt;', '<').replaceAll('&gt;', '>'), x_min, x_max, y_min, y_max });
    }
  }
  return words;
}

/** The strings drawn by text operators, exactly as written (pdftotext folds runs of spaces). */
export function pdf_drawn_strings(bytes: Uint8Array): string[] {
  const raw = Buffer.from(bytes).toString('latin1');
  const out: string[] = [];
  for (const m of raw.matchAll(/stream\r?\n([\s\S]*?)\r?\nendstream/g)) {
    const data = Buffer.from(m[1]!, 'latin1');
    let content: string;
    try {
      content = inflateSync(data).toString('latin1');
    } catch {
      content = m[1]!;
    }
    for (const s of content.matchAll(/\(((?:\\.|[^\\)])*)\) Tj/g)) out.push(s[1]!.replace(/\\(.)/g, '$1'));
  }
  return out;
}
