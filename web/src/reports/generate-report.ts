// Runs report building in a worker, so a year's report never stalls the counter; where no worker
// can be started (tests, an old engine) it is built on this thread instead.
import type { ReportFormat, ReportRequest } from './report-inputs';
import type { WorkerAnswer, WorkerMessage } from './report.worker';

// A few hundred tickets clone in a few milliseconds; a year's list in one message would not.
const PART_SIZE = 500;

interface Pending {
  format: ReportFormat;
  request: ReportRequest;
  resolve: (bytes: Uint8Array) => void;
  reject: (error: Error) => void;
}

let worker: Worker | null = null;
let worker_failed = false;
let next_id = 1;
const pending = new Map<number, Pending>();

async function build_here(format: ReportFormat, request: ReportRequest): Promise<Uint8Array> {
  const { build_report } = await import('./build-report');
  return build_report(format, request);
}

/** A worker that cannot start or has died leaves its reports to this thread. */
function take_over_pending(): void {
  const left = [...pending.values()];
  pending.clear();
  for (const p of left) build_here(p.format, p.request).then(p.resolve, p.reject);
}

function report_worker(): Worker | null {
  if (worker || worker_failed) return worker;
  if (typeof Worker === 'undefined') {
    worker_failed = true;
    return null;
  }
  try {
    worker = new Worker(new URL('./report.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    worker_failed = true;
    return null;
  }
  worker.onmessage = (event: MessageEvent<WorkerAnswer>) => {
    const answer = event.data;
    const p = pending.get(answer.id);
    if (!p) return;
    pending.delete(answer.id);
    if ('bytes' in answer) p.resolve(answer.bytes);
    else p.reject(new Error(answer.error));
  };
  worker.onerror = (event) => {
    event.preventDefault();
    worker?.terminate();
    worker = null;
    worker_failed = true;
    take_over_pending();
  };
  return worker;
}

/** Resolves in a later task, so the page can paint and handle input between two parts. */
const next_turn = () =>
  new Promise<void>((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });

/** The finished document's bytes. */
export async function generate_report(format: ReportFormat, request: ReportRequest): Promise<Uint8Array> {
  const w = report_worker();
  if (!w) return build_here(format, request);
  const id = next_id++;
  const answer = new Promise<Uint8Array>((resolve, reject) => pending.set(id, { format, request, resolve, reject }));
  let message: WorkerMessage = { id, format, request };
  if (request.kind === 'sales' && request.input.transactions.length > PART_SIZE) {
    const list = request.input.transactions;
    for (let i = 0; i < list.length; i += PART_SIZE) {
      w.postMessage({ id, part: list.slice(i, i + PART_SIZE) } satisfies WorkerMessage);
      await next_turn();
    }
    message = { id, format, request: { kind: 'sales', input: { ...request.input, transactions: [] } } };
  }
  w.postMessage(message);
  return answer;
}
