// Passphrase encryption in the format of `openssl enc -aes-256-cbc -md md5 -a -A`:
// Base64("Salted__" + 8-byte salt + AES-256-CBC/PKCS#7 ciphertext), key and IV from
// EVP_BytesToKey (MD5, one iteration).
import { cbc } from '@noble/ciphers/aes.js';
import { md5 } from '@noble/hashes/legacy.js';
import { base64_to_bytes, bytes_to_base64 } from './base64';
import { utf8_bytes } from './utf8';

export const MAGIC = new TextEncoder().encode('Salted__');
const encoder = new TextEncoder();
const strict_decoder = new TextDecoder('utf-8', { fatal: true });

/** The prefix every cipher text shares: Base64 of "Salted__". */
export const CIPHER_TEXT_PREFIX = 'U2FsdGVkX1';

export function derive_key_iv(passphrase: string, salt: Uint8Array): { key: Uint8Array; iv: Uint8Array } {
  const pass = encoder.encode(passphrase);
  const out = new Uint8Array(48);
  let previous = new Uint8Array(0);
  for (let filled = 0; filled < 48; filled += 16) {
    const block = new Uint8Array(previous.length + pass.length + salt.length);
    block.set(previous, 0);
    block.set(pass, previous.length);
    block.set(salt, previous.length + pass.length);
    previous = md5(block);
    out.set(previous, filled);
  }
  return { key: out.subarray(0, 32), iv: out.subarray(32, 48) };
}

export function encrypt_bytes(plain: Uint8Array, passphrase: string): string {
  const salt = crypto.getRandomValues(new Uint8Array(8));
  const { key, iv } = derive_key_iv(passphrase, salt);
  const body = cbc(key, iv).encrypt(plain);
  const all = new Uint8Array(16 + body.length);
  all.set(MAGIC, 0);
  all.set(salt, 8);
  all.set(body, 16);
  return bytes_to_base64(all);
}

/** The plaintext bytes, or null when the text is not cipher text or the passphrase does not open it. */
export function decrypt_bytes(stored: string, passphrase: string): Uint8Array | null {
  if (!stored.startsWith(CIPHER_TEXT_PREFIX)) return null;
  const all = base64_to_bytes(stored);
  if (!all || all.length < 32 || (all.length - 16) % 16 !== 0) return null;
  for (let i = 0; i < 8; i++) if (all[i] !== MAGIC[i]) return null;
  const { key, iv } = derive_key_iv(passphrase, all.subarray(8, 16));
  try {
    return cbc(key, iv).decrypt(all.subarray(16));
  } catch {
    return null;
  }
}

export function encrypt_text(text: string, passphrase: string): string {
  return encrypt_bytes(utf8_bytes(text), passphrase);
}

/** The plaintext as text, or null when it does not open or is not valid UTF-8. */
export function decrypt_text(stored: string, passphrase: string): string | null {
  const plain = decrypt_bytes(stored, passphrase);
  if (!plain) return null;
  try {
    return strict_decoder.decode(plain);
  } catch {
    return null;
  }
}
