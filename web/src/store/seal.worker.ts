// Value cipher worker: encrypts one value per message, in arrival order.
import { encrypt_text } from './cipher';

export interface SealRequest {
  id: number;
  plain: string;
  passphrase: string;
}

export interface SealReply {
  id: number;
  stored?: string;
  error?: string;
}

self.onmessage = (event: MessageEvent<SealRequest>) => {
  const { id, plain, passphrase } = event.data;
  let reply: SealReply;
  try {
    reply = { id, stored: encrypt_text(plain, passphrase) };
  } catch (error) {
    reply = { id, error: error instanceof Error ? error.message : String(error) };
  }
  (self as unknown as Worker).postMessage(reply);
};
