import { describe, expect, test } from 'vitest';
import { utf8_bytes } from './utf8';

describe('utf8_bytes', () => {
  test.each([
    ['', 0],
    ['[{"a":1}]', 0],
    ['ZQ1:', 4],
    ['café', 0],
    ['₹ 100', 4],
    ['ticket 🎟️ x', 2],
    ['\ud800 lone surrogate', 0],
  ])('%j with %i bytes of room encodes as TextEncoder does, in a buffer of its own size', (text, room) => {
    const bytes = utf8_bytes(text, room);
    expect([...bytes.subarray(room)]).toEqual([...new TextEncoder().encode(text)]);
    expect(bytes.buffer.byteLength).toBe(bytes.length);
  });
});
