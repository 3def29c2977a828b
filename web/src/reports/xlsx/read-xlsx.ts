// Test helper: reads a workbook back with Python's openpyxl (Debian's python3-openpyxl).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const READER = `
import json, sys, warnings
warnings.simplefilter("ignore")
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
out = []
for ws in wb.worksheets:
    rows = []
    for r in ws.iter_rows(values_only=True):
        cells = list(r)
        while cells and cells[-1] is None:
            cells.pop()
        rows.append(cells)
    out.append({"name": ws.title, "rows": rows})
print(json.dumps(out))
`;

export interface ReadSheet {
  name: string;
  /** Cells as openpyxl reads them; trailing empty cells dropped, so an empty row is []. */
  rows: (string | number | null)[][];
}

export function read_xlsx(bytes: Uint8Array): ReadSheet[] {
  const dir = mkdtempSync(join(tmpdir(), 'qorv-xlsx-'));
  try {
    const path = join(dir, 'report.xlsx');
    writeFileSync(path, bytes);
    // Debian's interpreter carries python3-openpyxl; a python3 earlier on PATH may not.
    const python = process.env.QORV_PYTHON ?? '/usr/bin/python3';
    return JSON.parse(execFileSync(python, ['-c', READER, path], { encoding: 'utf8' })) as ReadSheet[];
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
