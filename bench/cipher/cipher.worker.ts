// Encrypts and decrypts the bench's bytes (data.bin, served beside the page) with one implementation
// of the bulk cipher, into and out of the stored text, as the records worker does.
import { decrypt_bytes_async, encrypt_bytes_async, prefer_native_aes } from '../../web/src/store/bulk-cipher';

export interface CipherRun {
  bytes: number;
  encrypt_ms: number;
  decrypt_ms: number;
  same: boolean;
}

let data: Promise<Uint8Array> | null = null;

self.onmessage = async (event: MessageEvent<{ native: boolean; passphrase: string }>) => {
  data ??= fetch(new URL('../data.bin', self.location.href)).then(async (r) => new Uint8Array(await r.arrayBuffer()));
  const bytes = await data;
  prefer_native_aes(event.data.native);
  const t0 = performance.now();
  const stored = await encrypt_bytes_async(bytes, event.data.passphrase);
  const t1 = performance.now();
  const back = await decrypt_bytes_async(stored, event.data.passphrase);
  const t2 = performance.now();
  const same = back !== null && back.length === bytes.length && back.every((b, i) => b === bytes[i]);
  const run: CipherRun = { bytes: bytes.length, encrypt_ms: t1 - t0, decrypt_ms: t2 - t1, same };
  (self as unknown as Worker).postMessage(run);
};
