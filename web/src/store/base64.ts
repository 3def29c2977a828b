// Standard Base64 with padding. The web view's native Uint8Array methods are several times
// faster than btoa/atob on large values; the fallback serves engines without them.

interface NativeBase64 {
  toBase64?: (this: Uint8Array) => string;
}
interface NativeBase64Ctor {
  fromBase64?: (text: string) => Uint8Array;
}

const native_encode = (Uint8Array.prototype as NativeBase64).toBase64;
const native_decode = (Uint8Array as unknown as NativeBase64Ctor).fromBase64;

const CHUNK = 0x8000;

export function bytes_to_base64(bytes: Uint8Array): string {
  if (native_encode) return native_encode.call(bytes);
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]);
  }
  return btoa(binary);
}

/** Decodes Base64; null when the text is not Base64. */
export function base64_to_bytes(text: string): Uint8Array | null {
  try {
    if (native_decode) return native_decode(text);
    const binary = atob(text);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}
