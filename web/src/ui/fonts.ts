// The bundled faces are fetched only when a drawn text first needs one. The pages that wait for the
// store ask for them at once instead, so they arrive while it opens and the first frame is drawn in
// them, not drawn again in full when they come (font-display: swap).

/** Every face the pages draw with, weight and family as fonts.css declares them. */
const FACES = ['400 1em Inter', '500 1em Inter', '600 1em Inter', '400 1em Syne', '600 1em Syne', '700 1em Syne', '800 1em Syne'];

/** Latin and the rupee sign: both ranges of each face. */
const SAMPLE = 'A\u20b9';

export function load_fonts_early(): void {
  const fonts = typeof document === 'undefined' ? undefined : document.fonts;
  if (!fonts) return;
  for (const face of FACES) fonts.load(face, SAMPLE).catch(() => undefined);
}
