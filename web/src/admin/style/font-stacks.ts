/** The font stacks offered, in order; the list shows each stack's first family. */
export const FONT_STACKS: readonly string[] = [
  'Nunito, Arial, sans-serif',
  'Arial, sans-serif',
  'Georgia, serif',
  'Courier New, monospace',
  'Verdana, sans-serif',
  'Tahoma, sans-serif',
];

export function font_name(stack: string): string {
  return stack.split(',')[0]!.trim();
}
