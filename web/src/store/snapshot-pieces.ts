// The database file's text produced piece by piece: the snapshot's JSON, AES-256-CBC and Base64 all
// stream, so a snapshot larger than the engine's longest string still reaches the host. Joined, the
// pieces are exactly what `encrypt_snapshot(snapshot_json(entries))` gives for the same salt.
import { cbc } from '@noble/ciphers/aes.js';
import { bytes_to_base64 } from './base64';
import { derive_key_iv, MAGIC } from './cipher';
import { is_mirrored } from './snapshot';
import { utf8_bytes } from './utf8';

/** Base64 characters per piece, at most; a multiple of 4 so every piece but the last ends cleanly. */
export const PIECE_CHARS = 4 * 1024 * 1024;

/** The snapshot's JSON text in pieces: every non-empty entry whose key begins with "zq". */
export function* snapshot_json_pieces(entries: Iterable<[string, string]>): Generator<string> {
  yield '{';
  let first = true;
  for (const [key, value] of entries) {
    if (!is_mirrored(key, value)) continue;
    yield `${first ? '' : ','}${JSON.stringify(key)}:${JSON.stringify(value)}`;
    first = false;
  }
  yield '}';
}

/** Encrypts a stream of text under `passphrase` and yields the Base64 of the whole file in pieces. */
export function* encrypted_pieces(texts: Iterable<string>, passphrase: string, piece_chars = PIECE_CHARS, salt?: Uint8Array): Generator<string> {
  const file_salt = salt ?? crypto.getRandomValues(new Uint8Array(8));
  const { key } = derive_key_iv(passphrase, file_salt);
  let { iv } = derive_key_iv(passphrase, file_salt);
  // Base64 is cut at multiples of 3 bytes, so the pieces join into the same text as one encoding.
  const piece_bytes = Math.max(3, Math.floor(piece_chars / 4) * 3);
  let out = new Uint8Array(piece_bytes + 32);
  let out_len = 0;
  let plain = new Uint8Array(0);

  function* emit(bytes: Uint8Array, final: boolean): Generator<string> {
    let at = 0;
    while (at < bytes.length) {
      const take = Math.min(bytes.length - at, out.length - out_len);
      out.set(bytes.subarray(at, at + take), out_len);
      out_len += take;
      at += take;
      if (out_len >= piece_bytes) {
        yield bytes_to_base64(out.subarray(0, piece_bytes));
        out.copyWithin(0, piece_bytes, out_len);
        out_len -= piece_bytes;
      }
    }
    if (final && out_len > 0) yield bytes_to_base64(out.subarray(0, out_len));
  }

  const header = new Uint8Array(16);
  header.set(MAGIC, 0);
  header.set(file_salt, 8);
  yield* emit(header, false);

  for (const text of texts) {
    const bytes = utf8_bytes(text);
    const joined = new Uint8Array(plain.length + bytes.length);
    joined.set(plain, 0);
    joined.set(bytes, plain.length);
    const whole = joined.length - (joined.length % 16);
    if (whole >= 64 * 1024) {
      // CBC carries on from the last cipher block, so encrypting in runs equals one pass.
      const body = cbc(key, iv, { disablePadding: true }).encrypt(joined.subarray(0, whole));
      iv = body.slice(body.length - 16);
      yield* emit(body, false);
      plain = joined.slice(whole);
    } else {
      plain = joined;
    }
  }
  const last = cbc(key, iv).encrypt(plain);
  yield* emit(last, true);
  out = new Uint8Array(0);
}

/** The database file's text for these entries, in pieces of at most `piece_chars` characters. */
export function database_file_pieces(entries: Iterable<[string, string]>, db_passphrase: string, piece_chars = PIECE_CHARS): Generator<string> {
  return encrypted_pieces(snapshot_json_pieces(entries), db_passphrase, piece_chars);
}
