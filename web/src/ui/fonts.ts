// The bundled faces are fetched only when a drawn text first needs one. The pages that wait for the
// store ask for every face fonts.css declares at once instead, so they arrive while it opens and the
// first frame is drawn in them, not drawn again in full when they come (font-display: swap).

export function load_fonts_early(): void {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (!fonts) return;
  fonts.forEach((face) => void face.load().catch(() => undefined));
}
