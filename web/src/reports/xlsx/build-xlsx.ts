import type { ReportRequest } from '../report-inputs';
import { commission_sheets, expenses_sheets } from './ledger-xlsx';
import { sales_sheets } from './sales-xlsx';
import { write_workbook, type WorkbookSheet } from './workbook';

function sheets_of(request: ReportRequest): WorkbookSheet[] {
  switch (request.kind) {
    case 'sales':
      return sales_sheets(request.input);
    case 'commission':
      return commission_sheets(request.input);
    case 'expenses':
      return expenses_sheets(request.input);
  }
}

export function build_xlsx(request: ReportRequest): Promise<Uint8Array> {
  return write_workbook(sheets_of(request));
}
