// The one way a finished report leaves the interface: the host's save dialog, else a download.
import { invoke, is_desktop } from '../host/host';

const MIME: Record<string, string> = {
  pdf: 'application/pdf',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
};

/** Standard Base64 of the whole file, built from byte strings of 8192 bytes at a time. */
export function report_base64(bytes: Uint8Array): string {
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += 8192) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 8192) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

/** Lets the web view download the bytes under the given name. */
export function download_report(bytes: Uint8Array, file_name: string, extension: string): void {
  const blob = new Blob([bytes as Uint8Array<ArrayBuffer>], { type: MIME[extension] ?? 'application/octet-stream' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = file_name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken its copy once the click has been handled.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/**
 * Desktop: the host's save dialog (a cancel also ends the report). When the host call fails, or in a
 * browser, the fallback runs: by default a download of the same bytes under the same name.
 */
export async function save_report(
  bytes: Uint8Array,
  file_name: string,
  filter_name: string,
  extension: string,
  fallback: () => void | Promise<void> = () => download_report(bytes, file_name, extension),
): Promise<void> {
  if (is_desktop()) {
    try {
      await invoke('save_report_file', { defaultName: file_name, dataB64: report_base64(bytes), filterName: filter_name, filterExt: extension });
      return;
    } catch (error) {
      console.error('save_report_file failed, falling back to browser download:', error);
    }
  }
  await fallback();
}
