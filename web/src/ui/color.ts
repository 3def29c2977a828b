// Tints of the settings' colours are written as a colour plus a two-digit alpha suffix ("#8B5E3C" + "22").

/**
 * The colour with the given alpha suffix. Short hex forms are widened first so the suffix stays valid;
 * a colour in any other notation is returned unchanged, which leaves it untinted rather than invalid.
 */
export function with_alpha(color: string, alpha: string): string {
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(color);
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}${alpha}`;
  return /^#[0-9a-f]{6}$/i.test(color) ? `${color}${alpha}` : color;
}
