// The database file's text produced piece by piece: the snapshot's JSON, AES-256-CBC and Base64 all
// stream, so a snapshot larger than the engine's longest string still reaches the host. Joined, the
// pieces are exactly what `encrypt_snapshot(snapshot_json(entries))` gives for the same salt.
import { cbc } from '@noble/ciphers/aes.js';
import { bytes_to_base64 } from './base64';
import { derive_key_iv, MAGIC } from './cipher';
import { in_mirror_order, is_mirrored } from './snapshot';
import { utf8_bytes } from './utf8';
import { cbc_encrypt_async } from './bulk-cipher';

/**
 * Base64 characters per piece, at most; a multiple of 4 so every piece but the last ends cleanly. Each
 * piece crosses the page's thread on its way to the host: at 4 MB a crossing held it up to 100 ms.
 */
export const PIECE_CHARS = 1024 * 1024;

/** Local backups' entries, perhaps read one at a time. */
type Backups = Iterable<[string, string]> | AsyncIterable<[string, string]>;

/** A member's JSON text, after a comma unless it is the first. */
const member_json = (key: string, value: string, first: boolean) => `${first ? '' : ','}${JSON.stringify(key)}:${JSON.stringify(value)}`;

/** The snapshot's JSON text in pieces: every non-empty entry whose key begins with "zq". */
export function* snapshot_json_pieces(entries: Iterable<[string, string]>): Generator<string> {
  yield '{';
  let first = true;
  for (const [key, value] of in_mirror_order(entries)) {
    if (!is_mirrored(key, value)) continue;
    yield member_json(key, value, first);
    first = false;
  }
  yield '}';
}

/**
 * `snapshot_json_pieces` of `entries` and then of local backups read one at a time: held all at
 * once, ten backups at a year's data are 150 MB in the worker.
 */
export async function* snapshot_json_pieces_async(entries: Iterable<[string, string]>, backups: Backups): AsyncGenerator<string> {
  yield '{';
  let first = true;
  for (const source of [in_mirror_order(entries), backups]) {
    for await (const [key, value] of source) {
      if (!is_mirrored(key, value)) continue;
      yield member_json(key, value, first);
      first = false;
    }
  }
  yield '}';
}

/** Base64 of a byte stream in pieces, cut at multiples of 3 bytes so they join into one encoding. */
class Base64Pieces {
  private readonly piece_bytes: number;
  private out: Uint8Array;
  private out_len = 0;

  constructor(piece_chars: number) {
    this.piece_bytes = Math.max(3, Math.floor(piece_chars / 4) * 3);
    this.out = new Uint8Array(this.piece_bytes + 32);
  }

  *push(bytes: Uint8Array, final: boolean): Generator<string> {
    let at = 0;
    while (at < bytes.length) {
      const take = Math.min(bytes.length - at, this.out.length - this.out_len);
      this.out.set(bytes.subarray(at, at + take), this.out_len);
      this.out_len += take;
      at += take;
      if (this.out_len >= this.piece_bytes) {
        yield bytes_to_base64(this.out.subarray(0, this.piece_bytes));
        this.out.copyWithin(0, this.piece_bytes, this.out_len);
        this.out_len -= this.piece_bytes;
      }
    }
    if (final && this.out_len > 0) yield bytes_to_base64(this.out.subarray(0, this.out_len));
    if (final) this.out = new Uint8Array(0);
  }
}

/** The file's header, its key and first IV. */
function file_start(passphrase: string, salt?: Uint8Array): { header: Uint8Array; key: Uint8Array; iv: Uint8Array } {
  const file_salt = salt ?? crypto.getRandomValues(new Uint8Array(8));
  const header = new Uint8Array(16);
  header.set(MAGIC, 0);
  header.set(file_salt, 8);
  return { header, ...derive_key_iv(passphrase, file_salt) };
}

/**
 * The plaintext in runs of whole cipher blocks (64 KB at least), then the rest, which the cipher
 * pads. CBC carries on from the last cipher block, so encrypting in runs equals one pass.
 */
class PlaintextRuns {
  private plain = new Uint8Array(0);

  /** The next run once `text` is added, or null while it is shorter than a run. */
  add(text: string): Uint8Array | null {
    // Encoded behind the bytes left over from the last run, so a large text is not copied again.
    const joined = utf8_bytes(text, this.plain.length);
    joined.set(this.plain, 0);
    const whole = joined.length - (joined.length % 16);
    if (whole < 64 * 1024) {
      this.plain = joined;
      return null;
    }
    this.plain = joined.slice(whole);
    return joined.subarray(0, whole);
  }

  /** The last run, which the cipher pads. */
  last(): Uint8Array {
    return this.plain;
  }
}

/** Encrypts a stream of text under `passphrase` and yields the Base64 of the whole file in pieces. */
export function* encrypted_pieces(texts: Iterable<string>, passphrase: string, piece_chars = PIECE_CHARS, salt?: Uint8Array): Generator<string> {
  const start = file_start(passphrase, salt);
  let iv = start.iv;
  const out = new Base64Pieces(piece_chars);
  yield* out.push(start.header, false);
  const runs = new PlaintextRuns();
  const encrypt = function* (run: Uint8Array, last: boolean) {
    const body = cbc(start.key, iv, { disablePadding: !last }).encrypt(run);
    iv = body.slice(body.length - 16);
    yield* out.push(body, last);
  };
  for (const text of texts) {
    const run = runs.add(text);
    if (run) yield* encrypt(run, false);
  }
  yield* encrypt(runs.last(), true);
}

/**
 * `encrypted_pieces` with the platform's AES where there is one (several times the speed of the
 * synchronous cipher; the mirror worker encrypts the whole file after every ticket), of text that may
 * still be on its way. The same text for the same salt.
 */
export async function* encrypted_pieces_async(texts: Iterable<string> | AsyncIterable<string>, passphrase: string, piece_chars = PIECE_CHARS, salt?: Uint8Array): AsyncGenerator<string> {
  const start = file_start(passphrase, salt);
  let iv = start.iv;
  const out = new Base64Pieces(piece_chars);
  yield* out.push(start.header, false);
  const runs = new PlaintextRuns();
  const encrypt = async function* (run: Uint8Array, last: boolean) {
    const padded = await cbc_encrypt_async(start.key, iv, run);
    // A run of whole blocks comes back with a block of padding after it, which the next run replaces.
    const body = last ? padded : padded.subarray(0, run.length);
    iv = body.slice(body.length - 16);
    yield* out.push(body, last);
  };
  for await (const text of texts) {
    const run = runs.add(text);
    if (run) yield* encrypt(run, false);
  }
  yield* encrypt(runs.last(), true);
}

/**
 * The database file's text for these entries and then these local backups, in pieces, with the
 * platform's AES where there is one.
 */
export function database_file_pieces_async(entries: Iterable<[string, string]>, backups: Backups, db_passphrase: string, piece_chars = PIECE_CHARS): AsyncGenerator<string> {
  return encrypted_pieces_async(snapshot_json_pieces_async(entries, backups), db_passphrase, piece_chars);
}

/** The database file's text for these entries, in pieces of at most `piece_chars` characters. */
export function database_file_pieces(entries: Iterable<[string, string]>, db_passphrase: string, piece_chars = PIECE_CHARS): Generator<string> {
  return encrypted_pieces(snapshot_json_pieces(entries), db_passphrase, piece_chars);
}
