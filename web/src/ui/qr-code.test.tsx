import { render } from '@testing-library/react';
import jsQR from 'jsqr';
import { describe, expect, test, vi } from 'vitest';
import { QrImage, qr_symbol } from './qr-code';

const SCALE = 4;

/** Paints the SVG's path (runs of "M x y h w v1 h-w z") onto white RGBA pixels, as a screen would. */
function rasterise(svg: SVGSVGElement): { data: Uint8ClampedArray; width: number; height: number } {
  const modules = Number(svg.getAttribute('viewBox')!.split(' ')[2]);
  const width = modules * SCALE;
  const data = new Uint8ClampedArray(width * width * 4).fill(255);
  const d = svg.querySelector('path')!.getAttribute('d')!;
  for (const [, x, y, w] of d.matchAll(/M(\d+) (\d+)h(\d+)v1h-\d+z/g)) {
    for (let py = Number(y) * SCALE; py < (Number(y) + 1) * SCALE; py++)
      for (let px = Number(x) * SCALE; px < (Number(x) + Number(w)) * SCALE; px++) data.fill(0, (py * width + px) * 4, (py * width + px) * 4 + 3);
  }
  return { data, width, height: width };
}

describe('QR code', () => {
  test.each([
    'upi://pay?pa=venue@okbank&pn=Sunrise%20Park&am=250.00&cu=INR',
    'upi://pay?pa=a.b-c_d@ybl&pn=A%26B%3DC%3F%23%2B%25%2F%20Caf%C3%A9&am=12345678.90&cu=INR',
    `upi://pay?pa=${'v'.repeat(200)}@okbank&pn=${'x'.repeat(100)}&am=1.00&cu=INR`,
  ])('a scanner reads back %s', (text) => {
    const { container } = render(<QrImage symbol={qr_symbol(text)!} size={240} label="code" />);
    const svg = container.querySelector('svg')!;
    expect(svg).toHaveAttribute('width', '240');
    const image = rasterise(svg);
    expect(jsQR(image.data, image.width, image.height)?.data).toBe(text);
  });

  test('gives no symbol, rather than throwing, for a text beyond the largest one', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    expect(qr_symbol(`upi://pay?pa=venue@okbank&pn=${'%E0%A4%95'.repeat(300)}&am=1.00&cu=INR`)).toBeNull();
    warn.mockRestore();
  });
});
