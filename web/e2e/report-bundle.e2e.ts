// The built interface (web/dist, what the executable serves): the PDF writer comes without its
// optional HTML, sanitising and SVG helpers, and the report writers load only when asked for.
import { readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const assets = resolve(import.meta.dirname, '../dist/assets');
const scripts = readdirSync(assets).filter((name) => name.endsWith('.js'));
const text = (name: string) => readFileSync(join(assets, name), 'utf8');

// Strings found in each helper's own code and in no other part of the bundle.
const OPTIONAL_HELPERS = { html2canvas: 'data-html2canvas-ignore', dompurify: 'ALLOWED_ATTR', canvg: 'feColorMatrix' };

describe('report writers in the bundle', () => {
  it.each(Object.entries(OPTIONAL_HELPERS))('leaves out %s', (_name, marker) => {
    expect(scripts.filter((name) => text(name).includes(marker))).toEqual([]);
  });

  it('keeps jsPDF and the spreadsheet writer in chunks of their own, outside the pages and the report worker', () => {
    const pdf = scripts.filter((name) => text(name).includes('jsPDF') && name.startsWith('build-pdf'));
    const xlsx = scripts.filter((name) => name.startsWith('build-xlsx'));
    expect(pdf.length).toBeGreaterThan(0);
    expect(xlsx.length).toBeGreaterThan(0);
    for (const name of scripts.filter((n) => /^(main|admin|contact|notFound|page-shell|report\.worker)-/.test(n))) {
      expect(text(name)).not.toMatch(/FlateDecode|sharedStrings\.xml/);
    }
  });
});
