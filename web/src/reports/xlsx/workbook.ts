// A workbook as plain rows: each cell is a text or a number, an empty row has no cells.
import writeXlsxFile, { type Sheet } from 'write-excel-file/universal';

export type SheetCell = string | number;

export interface WorkbookSheet {
  name: string;
  rows: SheetCell[][];
}

export async function write_workbook(sheets: WorkbookSheet[]): Promise<Uint8Array> {
  const input: Sheet<Blob>[] = sheets.map((s) => ({ sheet: s.name, data: s.rows }));
  const blob = await writeXlsxFile(input).toBlob();
  return new Uint8Array(await blob.arrayBuffer());
}
