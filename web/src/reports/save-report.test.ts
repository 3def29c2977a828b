import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { export_commission_xlsx, export_expenses_pdf } from './export-reports';
import { local_date_text } from './report-text';
import { report_base64, save_report } from './save-report';
import { make_commission } from './testing-records';

interface Download {
  name: string;
  blob: Blob;
}

let downloads: Download[];
let pending_blobs: Map<string, Blob>;

beforeEach(() => {
  downloads = [];
  pending_blobs = new Map();
  let n = 0;
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:report-${++n}`;
    pending_blobs.set(url, blob as Blob);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({ name: this.download, blob: pending_blobs.get(this.href)! });
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  delete window.qorvHost;
});

const BYTES = new Uint8Array([37, 80, 68, 70, 0, 255, 10]);

function host(answer: (args: Record<string, unknown>) => Promise<unknown>) {
  const calls: [string, Record<string, unknown>][] = [];
  window.qorvHost = {
    invoke: (name, args = {}) => {
      calls.push([name, args]);
      return answer(args);
    },
  };
  return calls;
}

describe('save_report', () => {
  it('in a browser downloads the bytes under the file name', async () => {
    await save_report(BYTES, 'ticket-report-2025-12-07.pdf', 'PDF Document', 'pdf');
    expect(downloads.map((d) => [d.name, d.blob.type])).toEqual([['ticket-report-2025-12-07.pdf', 'application/pdf']]);
    expect(new Uint8Array(await downloads[0]!.blob.arrayBuffer())).toEqual(BYTES);
  });

  it.each([true, false])('in the desktop window hands the Base64 bytes to the save dialog (answer %s)', async (answer) => {
    const calls = host(async () => answer);
    await save_report(BYTES, 'expenses-report-2025-12-07.xlsx', 'Excel Spreadsheet', 'xlsx');
    expect(calls).toEqual([
      ['save_report_file', { defaultName: 'expenses-report-2025-12-07.xlsx', dataB64: 'JVBERgD/Cg==', filterName: 'Excel Spreadsheet', filterExt: 'xlsx' }],
    ]);
    expect(downloads).toEqual([]);
  });

  it('falls back to the download with a console error when the host fails', async () => {
    host(async () => {
      throw new Error('Permission denied (os error 13)');
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await save_report(BYTES, 'a.pdf', 'PDF Document', 'pdf');
    expect(error).toHaveBeenCalledWith('save_report_file failed, falling back to browser download:', new Error('Permission denied (os error 13)'));
    expect(downloads.map((d) => d.name)).toEqual(['a.pdf']);
  });
});

describe('report_base64', () => {
  it('encodes large files in one piece without the native encoder', () => {
    const bytes = new Uint8Array(50_001).map((_, i) => (i * 7919) % 256);
    expect(report_base64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });
});

describe('exports', () => {
  it('build the document and save it under the dated report name', async () => {
    const calls = host(async () => true);
    await export_expenses_pdf([], 'Today', '₹');
    await export_commission_xlsx([make_commission({ date: '2025-12-07' })], 'Today', '₹');
    const today = local_date_text();
    expect(calls.map(([, a]) => [a.defaultName, a.filterName, a.filterExt])).toEqual([
      [`expenses-report-${today}.pdf`, 'PDF Document', 'pdf'],
      [`commission-ledger-${today}.xlsx`, 'Excel Spreadsheet', 'xlsx'],
    ]);
    const [pdf, xlsx] = calls.map(([, a]) => Buffer.from(a.dataB64 as string, 'base64'));
    expect(pdf!.subarray(0, 5).toString('latin1')).toBe('%PDF-');
    expect(xlsx!.subarray(0, 2).toString('latin1')).toBe('PK');
  });
});
