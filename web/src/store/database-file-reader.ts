// Reading a database file too large for one string: byte ranges from the host, Base64 and
// AES-256-CBC decoded as they come, and the snapshot's flat JSON object read member by member.
import { cbc } from '@noble/ciphers/aes.js';
import { base64_to_bytes } from './base64';
import { cbc_decrypt_unpadded_async } from './bulk-cipher';
import { derive_key_iv, MAGIC } from './cipher';

/** Bytes per range asked of the host: its limit, and a multiple of 4 so every range is whole Base64. */
export const RANGE_BYTES = 16 * 1024 * 1024;

/**
 * Decrypts the Base64 pieces of a file in the passphrase format (pieces of whole Base64 quartets) and
 * yields the plaintext as text pieces; null when the file is not cipher text or does not open. The
 * blocks go to the platform's AES where there is one (three times the speed of the script's).
 */
export async function decrypted_text_pieces(pieces: string[], passphrase: string): Promise<string[] | null> {
  const out: string[] = [];
  const decoder = new TextDecoder('utf-8', { fatal: true });
  let key: Uint8Array | null = null;
  let iv: Uint8Array = new Uint8Array(16);
  let held = new Uint8Array(0);
  try {
    for (const piece of pieces) {
      const bytes = base64_to_bytes(piece);
      if (!bytes) return null;
      let joined = new Uint8Array(held.length + bytes.length);
      joined.set(held, 0);
      joined.set(bytes, held.length);
      if (key === null) {
        // "Salted__" and the salt come first, whatever the size of the ranges.
        if (joined.length < 16) {
          held = joined;
          continue;
        }
        if (!MAGIC.every((b, i) => joined[i] === b)) return null;
        ({ key, iv } = derive_key_iv(passphrase, joined.slice(8, 16)));
        joined = joined.subarray(16);
      }
      // The last block waits for the end: it carries the padding.
      const keep = joined.length % 16 === 0 ? 16 : joined.length % 16;
      const whole = Math.max(0, joined.length - keep);
      if (whole > 0) {
        const plain = await cbc_decrypt_unpadded_async(key, iv, joined.subarray(0, whole));
        iv = joined.slice(whole - 16, whole);
        out.push(decoder.decode(plain, { stream: true }));
      }
      held = joined.slice(whole);
    }
    if (key === null || held.length !== 16) return null;
    out.push(decoder.decode(cbc(key, iv).decrypt(held)));
  } catch {
    return null;
  }
  return out;
}

/**
 * Where a JSON string's closing quote is in `piece`, searching from `from`; -1 when it is not in this
 * piece, `state.escaped` then telling whether the piece ends inside an escape. The engine's own
 * search jumps from one quote or backslash to the next: a year's list is one 20 MB string.
 */
function closing_quote(piece: string, from: number, state: { escaped: boolean }): number {
  let at = from;
  let quote = -2;
  let slash = -2;
  for (;;) {
    if (state.escaped) {
      if (at >= piece.length) return -1;
      state.escaped = false;
      at++;
    }
    if (quote !== -1 && quote < at) quote = piece.indexOf('"', at);
    if (slash !== -1 && slash < at) slash = piece.indexOf('\\', at);
    if (slash === -1 || (quote !== -1 && quote < slash)) return quote;
    state.escaped = true;
    at = slash + 1;
  }
}

/**
 * The members of a snapshot (a JSON object whose values are texts) read from text pieces without
 * joining them; null when the text is not such an object.
 */
export function snapshot_members(pieces: string[]): Array<[string, string]> | null {
  const members: Array<[string, string]> = [];
  // Strings are read whole by JSON.parse; only the text between and around them is scanned.
  let p = 0;
  let i = 0;
  const peek = (): string | null => {
    while (p < pieces.length) {
      const piece = pieces[p]!;
      while (i < piece.length && /\s/.test(piece[i]!)) i++;
      if (i < piece.length) return piece[i]!;
      p++;
      i = 0;
    }
    return null;
  };
  const take = (expected: string): boolean => {
    if (peek() !== expected) return false;
    i++;
    return true;
  };
  const string = (): string | null => {
    if (peek() !== '"') return null;
    const parts: string[] = [];
    const state = { escaped: false };
    for (;;) {
      const piece = pieces[p];
      if (piece === undefined) return null;
      const start = i;
      const j = closing_quote(piece, parts.length === 0 ? i + 1 : i, state);
      if (j !== -1) {
        parts.push(piece.slice(start, j + 1));
        i = j + 1;
        try {
          const value: unknown = JSON.parse(parts.join(''));
          return typeof value === 'string' ? value : null;
        } catch {
          return null;
        }
      }
      parts.push(piece.slice(start));
      p++;
      i = 0;
    }
  };
  if (!take('{')) return null;
  if (take('}')) return peek() === null ? members : null;
  for (;;) {
    const key = string();
    if (key === null || !take(':')) return null;
    const value = string();
    if (value === null) return null;
    members.push([key, value]);
    if (take(',')) continue;
    if (take('}')) return peek() === null ? members : null;
    return null;
  }
}
