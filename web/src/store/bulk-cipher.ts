// The passphrase format of cipher.ts with the platform's native AES-CBC (WebCrypto) where there is
// one, for the workers' bulk work; the synchronous cipher serves where it is missing. The key and IV
// are derived exactly as there (EVP_BytesToKey, MD5), so either side opens what the other wrote.
import { cbc } from '@noble/ciphers/aes.js';
import { base64_to_bytes, bytes_to_base64 } from './base64';
import { CIPHER_TEXT_PREFIX, decrypt_bytes, derive_key_iv, encrypt_bytes, MAGIC } from './cipher';

type Subtle = SubtleCrypto;

function native_aes(): Subtle | null {
  const subtle = (globalThis.crypto as Crypto | undefined)?.subtle;
  return subtle && typeof subtle.importKey === 'function' ? subtle : null;
}

let use_native = true;

/** Chooses the implementation: the platform's AES where it exists (true) or the synchronous one. */
export function prefer_native_aes(native: boolean): void {
  use_native = native;
}

function subtle_in_use(): Subtle | null {
  return use_native ? native_aes() : null;
}

export async function encrypt_bytes_async(plain: Uint8Array, passphrase: string): Promise<string> {
  const subtle = subtle_in_use();
  if (!subtle) return encrypt_bytes(plain, passphrase);
  const salt = crypto.getRandomValues(new Uint8Array(8));
  const { key, iv } = derive_key_iv(passphrase, salt);
  const aes = await subtle.importKey('raw', key as BufferSource, 'AES-CBC', false, ['encrypt']);
  const body = new Uint8Array(await subtle.encrypt({ name: 'AES-CBC', iv: iv as BufferSource }, aes, plain as BufferSource));
  const all = new Uint8Array(16 + body.length);
  all.set(MAGIC, 0);
  all.set(salt, 8);
  all.set(body, 16);
  return bytes_to_base64(all);
}

/** The plaintext bytes, or null when the text is not cipher text or the passphrase does not open it. */
export async function decrypt_bytes_async(stored: string, passphrase: string): Promise<Uint8Array | null> {
  const subtle = subtle_in_use();
  if (!subtle) return decrypt_bytes(stored, passphrase);
  if (!stored.startsWith(CIPHER_TEXT_PREFIX)) return null;
  const all = base64_to_bytes(stored);
  if (!all || all.length < 32 || (all.length - 16) % 16 !== 0) return null;
  for (let i = 0; i < 8; i++) if (all[i] !== MAGIC[i]) return null;
  const { key, iv } = derive_key_iv(passphrase, all.subarray(8, 16));
  try {
    const aes = await subtle.importKey('raw', key as BufferSource, 'AES-CBC', false, ['decrypt']);
    return new Uint8Array(await subtle.decrypt({ name: 'AES-CBC', iv: iv as BufferSource }, aes, all.subarray(16) as BufferSource));
  } catch {
    // a wrong passphrase shows as bad padding
    return null;
  }
}

/** The UTF-8 text of `stored`, or null when it does not open or is not text. */
export async function decrypt_text_async(stored: string, passphrase: string): Promise<string | null> {
  const plain = await decrypt_bytes_async(stored, passphrase);
  if (!plain) return null;
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(plain);
  } catch {
    return null;
  }
}

/** AES-256-CBC with PKCS#7 padding under a raw key and IV, natively where the platform has it. */
export async function cbc_encrypt_async(key: Uint8Array, iv: Uint8Array, plain: Uint8Array): Promise<Uint8Array> {
  const subtle = subtle_in_use();
  if (!subtle) return cbc(key, iv).encrypt(plain);
  const aes = await subtle.importKey('raw', key as BufferSource, 'AES-CBC', false, ['encrypt']);
  return new Uint8Array(await subtle.encrypt({ name: 'AES-CBC', iv: iv as BufferSource }, aes, plain as BufferSource));
}

/**
 * AES-256-CBC decryption of whole blocks that carry no padding (a part of a longer text), natively
 * where the platform has it. The platform only opens padded text: one more block, made so that it
 * decrypts to a whole block of padding, is added and comes off again.
 */
export async function cbc_decrypt_unpadded_async(key: Uint8Array, iv: Uint8Array, blocks: Uint8Array): Promise<Uint8Array> {
  const subtle = subtle_in_use();
  if (!subtle || blocks.length === 0) return cbc(key, iv, { disablePadding: true }).decrypt(blocks);
  const aes = await subtle.importKey('raw', key as BufferSource, 'AES-CBC', false, ['encrypt', 'decrypt']);
  const last = blocks.slice(blocks.length - 16);
  // Its first block, decrypted after `last`, gives sixteen bytes of 16.
  const padding = new Uint8Array(await subtle.encrypt({ name: 'AES-CBC', iv: last }, aes, new Uint8Array(16).fill(16)));
  const padded = new Uint8Array(blocks.length + 16);
  padded.set(blocks, 0);
  padded.set(padding.subarray(0, 16), blocks.length);
  return new Uint8Array(await subtle.decrypt({ name: 'AES-CBC', iv: iv as BufferSource }, aes, padded));
}
