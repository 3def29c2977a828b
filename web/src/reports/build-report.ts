// Builds a report's bytes; each writer is loaded the first time its format is asked for.
import type { ReportFormat, ReportRequest } from './report-inputs';

export async function build_report(format: ReportFormat, request: ReportRequest): Promise<Uint8Array> {
  if (format === 'pdf') {
    const { build_pdf } = await import('./pdf/build-pdf');
    return build_pdf(request);
  }
  const { build_xlsx } = await import('./xlsx/build-xlsx');
  return build_xlsx(request);
}
