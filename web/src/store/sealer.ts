// Encrypts large values off the page's thread. Where no worker exists (tests, old engines) the
// callers encrypt synchronously instead.
import type { SealReply, SealRequest } from './seal.worker';

/** Below this size encrypting on the page costs less than handing the text to the worker. */
export const WORKER_MIN_CHARS = 64 * 1024;

let worker: Worker | null | undefined;
const waiting = new Map<number, { resolve: (text: string) => void; reject: (error: Error) => void }>();
let next_id = 1;

function fail_all(message: string): void {
  for (const { reject } of waiting.values()) reject(new Error(message));
  waiting.clear();
}

function seal_worker(): Worker | null {
  if (worker !== undefined) return worker;
  if (typeof Worker === 'undefined') return (worker = null);
  try {
    const w = new Worker(new URL('./seal.worker.ts', import.meta.url), { type: 'module' });
    w.onmessage = (event: MessageEvent<SealReply>) => {
      const waiter = waiting.get(event.data.id);
      waiting.delete(event.data.id);
      if (!waiter) return;
      if (event.data.stored !== undefined) waiter.resolve(event.data.stored);
      else waiter.reject(new Error(event.data.error ?? 'sealing failed'));
    };
    w.onerror = (event) => {
      event.preventDefault();
      worker = null;
      w.terminate();
      fail_all(event.message || 'seal worker failed');
    };
    worker = w;
  } catch {
    worker = null;
  }
  return worker;
}

/** The stored text of `plain` under `passphrase`, produced by the worker; null when there is none. */
export function seal_in_worker(plain: string, passphrase: string): Promise<string> | null {
  const w = seal_worker();
  if (!w) return null;
  const id = next_id++;
  return new Promise<string>((resolve, reject) => {
    waiting.set(id, { resolve, reject });
    const request: SealRequest = { id, plain, passphrase };
    w.postMessage(request);
  });
}
