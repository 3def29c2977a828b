// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { describe, expect, test } from 'vitest';
import { decrypt_bytes_async, encrypt_bytes_async, prefer_native_aes } from './bulk-cipher';
import { decrypt_text, encrypt_text } from './cipher';

const PASSPHRASE = 'interop passphrase ✓ with spaces';

function openssl(mode: '-d' | '-e', input: string): string {
  return execFileSync('openssl', ['enc', mode, '-aes-256-cbc', '-md', 'md5', '-a', '-A', '-pass', 'env:QORV_TEST_PASS'], {
    input,
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { ...process.env, QORV_TEST_PASS: PASSPHRASE },
  }).toString('utf8');
}

// Lengths around the block size decide the padding; multi-byte text checks the UTF-8 handling.
const plaintexts = ['', 'a', 'x'.repeat(15), 'y'.repeat(16), 'z'.repeat(17), 'ZQ1:{"amount":"₹ 100","name":"Zoë"}', 'ℹ'.repeat(5000)];

describe('value cipher and OpenSSL', () => {
  test.each(plaintexts.map((p) => [p.slice(0, 20), p]))('OpenSSL opens what the cipher writes: %j', (_, plain) => {
    const stored = encrypt_text(plain, PASSPHRASE);
    expect(stored).toMatch(/^U2FsdGVkX1[A-Za-z0-9+/]*={0,2}$/);
    expect(openssl('-d', stored)).toBe(plain);
  });

  test.each(plaintexts.map((p) => [p.slice(0, 20), p]))('the cipher opens what OpenSSL writes: %j', (_, plain) => {
    expect(decrypt_text(openssl('-e', plain), PASSPHRASE)).toBe(plain);
  });

  test('fresh salt per encryption, and a wrong passphrase or damaged text opens to nothing', () => {
    const a = encrypt_text('same', PASSPHRASE);
    const b = encrypt_text('same', PASSPHRASE);
    expect(a).not.toBe(b);
    expect(decrypt_text(a, 'another passphrase')).toBeNull();
    for (const damaged of ['', 'abc', 'U2FsdGVkX1', a.slice(0, -8), `${a}!!`, 'U2FsdGVkX19zYWx0c2FsdA==']) {
      expect(decrypt_text(damaged, PASSPHRASE)).toBeNull();
    }
  });
});

describe('bulk cipher of the workers and OpenSSL', () => {
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  test.each([
    ['native AES', true],
    ['synchronous AES', false],
  ])('%s: each side opens what the other writes, and a wrong passphrase opens nothing', async (_, native) => {
    prefer_native_aes(native);
    try {
      for (const plain of plaintexts) {
        const stored = await encrypt_bytes_async(encoder.encode(plain), PASSPHRASE);
        expect(openssl('-d', stored)).toBe(plain);
        expect(decoder.decode((await decrypt_bytes_async(openssl('-e', plain), PASSPHRASE))!)).toBe(plain);
      }
      const stored = await encrypt_bytes_async(encoder.encode('same'), PASSPHRASE);
      // Random padding may pass now and then; what opens is never the text.
      expect(await decrypt_bytes_async(stored, 'another passphrase')).not.toEqual(encoder.encode('same'));
      expect(await decrypt_bytes_async(stored.slice(0, -8), PASSPHRASE)).toBeNull();
    } finally {
      prefer_native_aes(true);
    }
  }, 60_000);
});
