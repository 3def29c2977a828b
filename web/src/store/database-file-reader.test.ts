import { describe, expect, test } from 'vitest';
import { all_or_null, decrypt_pieces, read_snapshot_members, type Pieces } from './database-file-reader';
import { encrypt_text } from './cipher';
import { prefer_native_aes } from './bulk-cipher';
import { file_members } from './snapshot-members';

const decrypted_text_pieces = (pieces: Pieces, passphrase: string) => all_or_null(decrypt_pieces(pieces, passphrase));
const snapshot_members = (pieces: Pieces) => all_or_null(read_snapshot_members(pieces));

/** Cuts a text into pieces of `size` characters. */
const cut = (text: string, size: number) => Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(i * size, (i + 1) * size));

describe('reading the database file in pieces', () => {
  const json = JSON.stringify({ zq_a: 'x'.repeat(5000), 'zq_"b"': 'ü\\\\n"₹'.repeat(700), zq_c: '' });

  test.each([
    [4, true],
    [16, true],
    [1000, true],
    [1 << 20, true],
    [1000, false],
  ])('ranges of %i characters decrypt to the same text (platform AES: %s)', async (size, native) => {
    prefer_native_aes(native);
    try {
      const pieces = await decrypted_text_pieces(cut(encrypt_text(json, 'pass'), size), 'pass');
      expect(pieces?.join('')).toBe(json);
    } finally {
      prefer_native_aes(true);
    }
  });

  test('the wrong passphrase, a cut file or text that is not cipher text give null', async () => {
    const file = encrypt_text(json, 'pass');
    expect(await decrypted_text_pieces(cut(file, 1000), 'other')).toBeNull();
    expect(await decrypted_text_pieces(cut(file.slice(0, 2000), 1000), 'pass')).toBeNull();
    expect(await decrypted_text_pieces(['e30='], 'pass')).toBeNull();
  });

  test.each([1, 3, 7, 1 << 20])('members read from pieces of %i characters match JSON.parse', async (size) => {
    expect(await snapshot_members(cut(json, size))).toEqual(Object.entries(JSON.parse(json) as Record<string, string>));
    expect(await snapshot_members(cut(' { } ', size))).toEqual([]);
  });

  test.each(['', '[]', '{"a":1}', '{"a":"b",}', '{"a":"b"} x', '{"a":"b"', '{"a" "b"}', '{"a":"\\x"}'])('%j is no snapshot', async (text) => {
    expect(await snapshot_members(cut(text, 2))).toBeNull();
  });

  test('each member comes as soon as its text has arrived, before the rest of the file', async () => {
    const file = cut(encrypt_text(JSON.stringify({ zq_a: 'first', zq_b: 'y'.repeat(4000) }), 'pass'), 64);
    let sent = 0;
    async function* arriving() {
      for (const piece of file) {
        sent++;
        yield piece;
      }
    }
    const members = file_members(arriving(), 'pass');
    expect((await members.next()).value).toEqual(['zq_a', 'first']);
    expect(sent).toBeLessThan(file.length / 2);
    expect((await members.next()).value).toEqual(['zq_b', 'y'.repeat(4000)]);
    expect((await members.next()).done).toBe(true);
  });
});
