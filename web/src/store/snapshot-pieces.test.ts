import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { BUILD } from '../build-settings';
import { decrypt_text } from './cipher';
import { database_file_pieces, encrypted_pieces, encrypted_pieces_async, snapshot_json_pieces, snapshot_json_pieces_async } from './snapshot-pieces';
import { snapshot_json } from './snapshot';

/** Entries with values around the runs the cipher works in, multi-byte characters across their edges. */
const entries: Array<[string, string]> = [
  ['zq_ticket_transactions', 'U2FsdGVkX1' + 'ab₹"\\'.repeat(40_000)],
  ['zq_empty', ''],
  ['other', 'not mirrored'],
  ['zq_serial_20250131', '12'],
  ['zq_backup_1', 'x'.repeat(65_536 - 7)],
  ['zq__device_mid', 'c2NyYW1ibGVk'],
];

function openssl_decrypt(text: string): string {
  const dir = mkdtempSync(join(tmpdir(), 'qorv-pieces-'));
  try {
    const file = join(dir, 'gatewise-data.enc');
    writeFileSync(file, text);
    return execFileSync('openssl', ['enc', '-d', '-aes-256-cbc', '-md', 'md5', '-a', '-A', '-pass', `pass:${BUILD.db_passphrase}`, '-in', file], {
      encoding: 'utf8',
      maxBuffer: 64 * 1024 * 1024,
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe('the database file in pieces', () => {
  test('the JSON pieces join into the snapshot text', () => {
    expect([...snapshot_json_pieces(entries)].join('')).toBe(snapshot_json(entries));
    expect([...snapshot_json_pieces([])].join('')).toBe('{}');
  });

  test('local backups come last, so a restore has every other member before them', () => {
    expect(Object.keys(JSON.parse([...snapshot_json_pieces(entries)].join('')) as object)).toEqual(['zq_ticket_transactions', 'zq_serial_20250131', 'zq__device_mid', 'zq_backup_1']);
  });

  test.each([1_000, 4 * 1024 * 1024])('pieces of at most %i characters decrypt with openssl to the same snapshot', (size) => {
    const pieces = [...database_file_pieces(entries, BUILD.db_passphrase, size)];
    for (const piece of pieces) expect(piece.length).toBeLessThanOrEqual(size);
    // Every piece but the last is whole Base64 on its own.
    for (const piece of pieces.slice(0, -1)) expect(piece.length % 4).toBe(0);
    const file = pieces.join('');
    expect(openssl_decrypt(file)).toBe(snapshot_json(entries));
    expect(decrypt_text(file, BUILD.db_passphrase)).toBe(snapshot_json(entries));
  });

  test.each([
    [1_000, 'the entries', entries],
    [4 * 1024 * 1024, 'the entries', entries],
    [1_000, 'no entries', []],
  ] as Array<[number, string, Array<[string, string]>]>)('with the platform AES and local backups read as they come, pieces of %i of %s give the same file for the same salt', async (size, _, given) => {
    expect(typeof crypto.subtle?.importKey).toBe('function');
    const salt = new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]);
    const native: string[] = [];
    // Local backups read one at a time, after the rest.
    const is_backup = ([key]: [string, string]) => key.startsWith('zq_backup_');
    async function* backups() {
      for (const entry of given.filter(is_backup)) yield await Promise.resolve(entry);
    }
    const texts = snapshot_json_pieces_async(
      given.filter((entry) => !is_backup(entry)),
      backups(),
    );
    for await (const piece of encrypted_pieces_async(texts, BUILD.db_passphrase, size, salt)) native.push(piece);
    expect(native).toEqual([...encrypted_pieces(snapshot_json_pieces(given), BUILD.db_passphrase, size, salt)]);
    expect(openssl_decrypt(native.join(''))).toBe(snapshot_json(given));
  });
});
