import type { ReportRequest } from '../report-inputs';
import { build_commission_pdf } from './commission-pdf';
import { build_expenses_pdf } from './expenses-pdf';
import { build_sales_pdf } from './sales-pdf';

// Loaded with the other documents, so jsPDF stays in one chunk.
export { build_close_pdf } from './close-pdf';

export function build_pdf(request: ReportRequest): Uint8Array {
  switch (request.kind) {
    case 'sales':
      return build_sales_pdf(request.input);
    case 'commission':
      return build_commission_pdf(request.input);
    case 'expenses':
      return build_expenses_pdf(request.input);
  }
}
