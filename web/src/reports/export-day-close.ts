// Saves one day close as a PDF, through the same save path as the other reports.
import type { DayClose } from '../store/types';
import { generation_stamp, local_date_text } from './report-text';
import { save_report } from './save-report';

/** "day-close-3-2025-12-07.pdf": the close's number and the local date it was taken. */
export function close_file_name(close: Pick<DayClose, 'number' | 'closed_at'>): string {
  return `day-close-${close.number}-${local_date_text(new Date(close.closed_at))}.pdf`;
}

export async function export_day_close_pdf(close: DayClose): Promise<void> {
  const { build_close_pdf } = await import('./pdf/build-pdf');
  const bytes = build_close_pdf(close, generation_stamp(new Date()));
  await save_report(bytes, close_file_name(close), 'PDF Document', 'pdf');
}
