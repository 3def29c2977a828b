// Builds report documents away from the page's thread. A request's transaction list may arrive
// in parts ahead of the request itself, so that no single hand-over holds the page up.
import { build_report } from './build-report';
import type { ReportFormat, ReportRequest } from './report-inputs';
import type { Transaction } from '../store/types';

export type WorkerMessage =
  | { id: number; part: Transaction[] }
  | { id: number; format: ReportFormat; request: ReportRequest };

export type WorkerAnswer = { id: number; bytes: Uint8Array } | { id: number; error: string };

const parts = new Map<number, Transaction[][]>();

self.onmessage = async (event: MessageEvent<WorkerMessage>) => {
  const message = event.data;
  if ('part' in message) {
    const list = parts.get(message.id) ?? [];
    list.push(message.part);
    parts.set(message.id, list);
    return;
  }
  const { id, format, request } = message;
  const received = parts.get(id);
  parts.delete(id);
  if (received && request.kind === 'sales') request.input.transactions = received.flat();
  try {
    const bytes = await build_report(format, request);
    (self as unknown as Worker).postMessage({ id, bytes } satisfies WorkerAnswer, [bytes.buffer]);
  } catch (error) {
    (self as unknown as Worker).postMessage({ id, error: String(error) } satisfies WorkerAnswer);
  }
};
