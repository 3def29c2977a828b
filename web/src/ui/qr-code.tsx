// A QR code drawn as one SVG path, so it stays sharp at any size and costs a single element.
import { encodeQR } from 'qr';

/** Light modules around the symbol that scanners need to find it. */
export const QUIET_ZONE = 4;

/** The dark modules as a path in module units, one subpath per run of dark modules in a row. */
export function qr_path(matrix: readonly (readonly boolean[])[]): string {
  const parts: string[] = [];
  matrix.forEach((row, y) => {
    let x = 0;
    while (x < row.length) {
      if (!row[x]) {
        x += 1;
        continue;
      }
      const start = x;
      while (x < row.length && row[x]) x += 1;
      parts.push(`M${start} ${y}h${x - start}v1h${start - x}z`);
    }
  });
  return parts.join('');
}

/** A drawn symbol: the dark modules as a path, and its width in modules, quiet zone included. */
export interface QrSymbol {
  path: string;
  modules: number;
}

/** The symbol carrying a text, or null when it cannot be drawn (more than the largest symbol holds). */
export function qr_symbol(text: string): QrSymbol | null {
  try {
    const matrix = encodeQR(text, 'raw', { ecc: 'medium', border: QUIET_ZONE });
    return { path: qr_path(matrix), modules: matrix.length };
  } catch (error) {
    console.warn('[qr] the code could not be drawn', error);
    return null;
  }
}

export interface QrImageProps {
  symbol: QrSymbol;
  /** Rendered width and height in CSS pixels. */
  size: number;
  /** Spoken name of the image. */
  label: string;
  className?: string;
}

export function QrImage({ symbol: { path, modules }, size, label, className }: QrImageProps) {
  return (
    <svg
      className={className}
      role="img"
      aria-label={label}
      width={size}
      height={size}
      viewBox={`0 0 ${modules} ${modules}`}
      shapeRendering="crispEdges"
    >
      <rect width={modules} height={modules} fill="#fff" />
      <path d={path} fill="#000" />
    </svg>
  );
}
