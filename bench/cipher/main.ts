// Bench page: the bulk cipher in a worker, as the records worker runs it, driven by bench/cipher.bench.mjs.
import type { CipherRun } from './cipher.worker';

const worker = new Worker(new URL('./cipher.worker.ts', import.meta.url), { type: 'module' });

declare global {
  interface Window {
    __bench: { run(native: boolean, passphrase: string): Promise<CipherRun> };
  }
}

window.__bench = {
  run: (native, passphrase) =>
    new Promise((resolve) => {
      worker.onmessage = (event: MessageEvent<CipherRun>) => resolve(event.data);
      worker.postMessage({ native, passphrase });
    }),
};
document.title = 'ready';
