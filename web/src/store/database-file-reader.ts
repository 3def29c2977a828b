// Reading a database file too large for one string: byte ranges from the host, Base64 and
// AES-256-CBC decoded as they come, and the snapshot's flat JSON object read member by member.
import { cbc } from '@noble/ciphers/aes.js';
import { base64_to_bytes } from './base64';
import { cbc_decrypt_unpadded_async } from './bulk-cipher';
import { derive_key_iv, MAGIC } from './cipher';

/** Bytes per range asked of the host: its limit, and a multiple of 4 so every range is whole Base64. */
export const RANGE_BYTES = 16 * 1024 * 1024;

/** Pieces of text, whole or as they arrive. */
export type Pieces = Iterable<string> | AsyncIterable<string>;

/** The file does not open: not cipher text, the wrong passphrase, cut short, or no snapshot. */
export class UnreadableFile extends Error {}

/**
 * Decrypts the Base64 pieces of a file in the passphrase format (pieces of whole Base64 quartets) as
 * they come and yields the plaintext as text pieces; throws `UnreadableFile` when the file does not
 * open. The blocks go to the platform's AES where there is one (three times the speed of the script's).
 */
export async function* decrypt_pieces(pieces: Pieces, passphrase: string): AsyncGenerator<string> {
  const decoder = new TextDecoder('utf-8', { fatal: true });
  let key: Uint8Array | null = null;
  let iv: Uint8Array = new Uint8Array(16);
  let held = new Uint8Array(0);
  const unreadable = (error?: unknown) => new UnreadableFile('the database file does not open', { cause: error });
  for await (const piece of pieces) {
    const bytes = base64_to_bytes(piece);
    if (!bytes) throw unreadable();
    let joined = new Uint8Array(held.length + bytes.length);
    joined.set(held, 0);
    joined.set(bytes, held.length);
    if (key === null) {
      // "Salted__" and the salt come first, whatever the size of the ranges.
      if (joined.length < 16) {
        held = joined;
        continue;
      }
      if (!MAGIC.every((b, i) => joined[i] === b)) throw unreadable();
      ({ key, iv } = derive_key_iv(passphrase, joined.slice(8, 16)));
      joined = joined.subarray(16);
    }
    // The last block waits for the end: it carries the padding.
    const keep = joined.length % 16 === 0 ? 16 : joined.length % 16;
    const whole = Math.max(0, joined.length - keep);
    if (whole > 0) {
      let text: string;
      try {
        const plain = await cbc_decrypt_unpadded_async(key, iv, joined.subarray(0, whole));
        text = decoder.decode(plain, { stream: true });
      } catch (error) {
        throw unreadable(error);
      }
      iv = joined.slice(whole - 16, whole);
      yield text;
    }
    held = joined.slice(whole);
  }
  if (key === null || held.length !== 16) throw unreadable();
  let last: string;
  try {
    last = decoder.decode(cbc(key, iv).decrypt(held));
  } catch (error) {
    throw unreadable(error);
  }
  yield last;
}

/** Everything `items` yields; null when it proves to be no readable file. */
export async function all_or_null<T>(items: AsyncIterable<T>): Promise<T[] | null> {
  const all: T[] = [];
  try {
    for await (const item of items) all.push(item);
  } catch (error) {
    if (error instanceof UnreadableFile) return null;
    throw error;
  }
  return all;
}

/**
 * Where a JSON string's closing quote is in `piece`, searching from `from`; -1 when it is not in this
 * piece, `state.escaped` then telling whether the piece ends inside an escape. The engine's own
 * search jumps from one quote or backslash to the next: a year's list is one 20 MB string.
 */
function closing_quote(piece: string, from: number, state: { escaped: boolean; escapes: boolean }): number {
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
    state.escapes = true;
    at = slash + 1;
  }
}

/** JSON's own white space: a space, a tab, a line feed or a carriage return. */
const is_json_space = (code: number) => code === 0x20 || code === 0x09 || code === 0x0a || code === 0x0d;

/**
 * The members of a snapshot (a JSON object whose values are texts) read from text pieces as they
 * come, without joining them; throws `UnreadableFile` once the text proves not to be such an object.
 * `on_key` hears each key before its value is read.
 */
export async function* read_snapshot_members(pieces: Pieces, on_key?: (key: string) => void): AsyncGenerator<[string, string]> {
  const source = Symbol.asyncIterator in pieces ? pieces[Symbol.asyncIterator]() : pieces[Symbol.iterator]();
  let piece = '';
  let i = 0;
  /** Moves to the next piece that is not empty; false at the end. */
  const more = async (): Promise<boolean> => {
    for (;;) {
      const next = await source.next();
      if (next.done === true) return false;
      piece = next.value;
      i = 0;
      if (piece !== '') return true;
    }
  };
  const peek = async (): Promise<string | null> => {
    for (;;) {
      while (i < piece.length && is_json_space(piece.charCodeAt(i))) i++;
      if (i < piece.length) return piece[i]!;
      if (!(await more())) return null;
    }
  };
  const take = async (expected: string): Promise<boolean> => {
    if ((await peek()) !== expected) return false;
    i++;
    return true;
  };
  // Strings are read whole; only the text between and around them is scanned character by character.
  const string = async (): Promise<string | null> => {
    if ((await peek()) !== '"') return null;
    i++;
    // The text between the quotes. Most values (sealed lists, local backups) hold no escape and are
    // taken as they stand: parsed, a year's data took seconds.
    const parts: string[] = [];
    const state = { escaped: false, escapes: false };
    for (;;) {
      const j = closing_quote(piece, i, state);
      if (j !== -1) {
        parts.push(piece.slice(i, j));
        i = j + 1;
        if (!state.escapes) return parts.join('');
        try {
          const value: unknown = JSON.parse(`"${parts.join('')}"`);
          return typeof value === 'string' ? value : null;
        } catch {
          return null;
        }
      }
      parts.push(piece.slice(i));
      if (!(await more())) return null;
    }
  };
  const not_a_snapshot = () => new UnreadableFile('the database file holds no snapshot');
  if (!(await take('{'))) throw not_a_snapshot();
  if (await take('}')) {
    if ((await peek()) !== null) throw not_a_snapshot();
    return;
  }
  for (;;) {
    const key = await string();
    if (key === null || !(await take(':'))) throw not_a_snapshot();
    on_key?.(key);
    const value = await string();
    if (value === null) throw not_a_snapshot();
    yield [key, value];
    if (await take(',')) continue;
    if ((await take('}')) && (await peek()) === null) return;
    throw not_a_snapshot();
  }
}
