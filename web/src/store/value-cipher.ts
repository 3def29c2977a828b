// Stored values: "ZQ1:" + the value's text, encrypted under the value passphrase. These asynchronous
// forms serve the records worker; values.ts keeps the synchronous ones for the page.
import { decrypt_text_async, encrypt_bytes_async } from './bulk-cipher';
import { utf8_bytes } from './utf8';

export const VALUE_TAG = 'ZQ1:';

const TAG_BYTES = new TextEncoder().encode(VALUE_TAG);

export function seal_value_async(text: string, passphrase: string): Promise<string> {
  const plain = utf8_bytes(text, TAG_BYTES.length);
  plain.set(TAG_BYTES, 0);
  return encrypt_bytes_async(plain, passphrase);
}

async function open_with(stored: string, passphrase: string): Promise<string | null> {
  const text = await decrypt_text_async(stored, passphrase);
  return text?.startsWith(VALUE_TAG) ? text.slice(VALUE_TAG.length) : null;
}

/** The value's text under the first passphrase that opens it, or null. */
export async function open_value_async(stored: string, passphrases: readonly string[]): Promise<string | null> {
  for (const passphrase of passphrases) {
    const text = await open_with(stored, passphrase);
    if (text !== null) return text;
  }
  return null;
}
