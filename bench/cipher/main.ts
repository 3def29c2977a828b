// Bench page: the bulk cipher in a worker, as the records worker runs it, driven by bench/cipher.bench.mjs.
import type { CipherRun } from './cipher.worker';

const worker = new Worker(new URL('./cipher.worker.ts', import.meta.url), { type: 'module' });

const run = (native: boolean, passphrase: string) =>
  new Promise<CipherRun>((resolve) => {
    worker.onmessage = (event: MessageEvent<CipherRun>) => resolve(event.data);
    worker.postMessage({ native, passphrase });
  });

// Each bench page hands the runner its own functions; no global declaration, the pages are checked together.
Object.assign(window, { __bench: { run } });
document.title = 'ready';
