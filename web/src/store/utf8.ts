// UTF-8 of large texts. The engine's TextEncoder.encode takes several times as long as encodeInto
// on a long string (a year's transaction list: about 270 ms against 95 in Chromium).
const encoder = new TextEncoder();

/** The text's UTF-8 bytes, after `room` bytes left free at the front for the caller to fill. */
export function utf8_bytes(text: string, room = 0): Uint8Array<ArrayBuffer> {
  // Sized for an ASCII text, which then fills it exactly; any other is encoded again with room for the worst case.
  const ascii = new Uint8Array(room + text.length);
  if (encoder.encodeInto(text, ascii.subarray(room)).read === text.length) return ascii;
  const wide = new Uint8Array(room + text.length * 3);
  const { written } = encoder.encodeInto(text, wide.subarray(room));
  return wide.slice(0, room + written);
}
