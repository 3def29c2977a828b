// Pure counter logic: which categories a mode shows, the totals, the breakdown wording and direct number entry.
import type { MemberMode, TicketSettings } from '../store/types';

export type CountKey = 'member' | 'adult' | 'child' | 'male' | 'female';
export type Counts = Record<CountKey, number>;

export const ZERO_COUNTS: Counts = Object.freeze({ member: 0, adult: 0, child: 0, male: 0, female: 0 });

type PriceField = 'member_price' | 'adult_price' | 'child_price' | 'male_price' | 'female_price';

export interface Category {
  key: CountKey;
  /** Card label. */
  label: string;
  emoji: string;
  price_field: PriceField;
  /** Fixed card colour; null means the settings' primary colour. */
  color: string | null;
  /** Breakdown words for one and for several. */
  one: string;
  many: string;
}

const MEMBERS: Category = {
  key: 'member',
  label: 'Members',
  emoji: '\u{1F39F}\u{FE0F}',
  price_field: 'member_price',
  color: null,
  one: 'Member',
  many: 'Members',
};
const ADULTS: Category = {
  key: 'adult',
  label: 'Adults',
  emoji: '\u{1F464}',
  price_field: 'adult_price',
  color: null,
  one: 'Adult',
  many: 'Adults',
};
const CHILDREN: Category = {
  key: 'child',
  label: 'Children',
  emoji: '\u{1F476}',
  price_field: 'child_price',
  color: '#3B82F6',
  one: 'Child',
  many: 'Children',
};
const MALES: Category = {
  key: 'male',
  label: 'Male',
  emoji: '\u{1F468}',
  price_field: 'male_price',
  color: null,
  one: 'Male',
  many: 'Males',
};
const FEMALES: Category = {
  key: 'female',
  label: 'Female',
  emoji: '\u{1F469}',
  price_field: 'female_price',
  color: '#8B5CF6',
  one: 'Female',
  many: 'Females',
};

const CATEGORIES: Record<MemberMode, readonly Category[]> = {
  members: [MEMBERS],
  adult_child: [ADULTS, CHILDREN],
  male_female_child: [MALES, FEMALES, CHILDREN],
};

/** The settings' mode; a missing or unknown value counts as "members". */
export function mode_of(settings: Pick<TicketSettings, 'member_mode'>): MemberMode {
  const mode = settings.member_mode as unknown;
  return mode === 'adult_child' || mode === 'male_female_child' ? mode : 'members';
}

export function categories_for(mode: MemberMode): readonly Category[] {
  return CATEGORIES[mode];
}

export function card_color(category: Category, settings: Pick<TicketSettings, 'primary_color'>): string {
  return category.color ?? settings.primary_color;
}

/** A price as a number; a stored value that is not a finite number counts as 0 so totals never turn to NaN. */
export function price_of(settings: Pick<TicketSettings, PriceField>, field: PriceField): number {
  const value = Number(settings[field]);
  return Number.isFinite(value) ? value : 0;
}

export function total_persons(mode: MemberMode, counts: Counts): number {
  return categories_for(mode).reduce((sum, c) => sum + counts[c.key], 0);
}

/** The unrounded total amount. */
export function total_amount(mode: MemberMode, counts: Counts, settings: Pick<TicketSettings, PriceField>): number {
  return categories_for(mode).reduce((sum, c) => sum + counts[c.key] * price_of(settings, c.price_field), 0);
}

export interface BreakdownLine {
  key: CountKey;
  /** "2 × Adults", "1 × Child". */
  label: string;
  amount: number;
}

export function breakdown_lines(
  mode: MemberMode,
  counts: Counts,
  settings: Pick<TicketSettings, PriceField>,
): BreakdownLine[] {
  return categories_for(mode)
    .filter((c) => counts[c.key] > 0)
    .map((c) => {
      const count = counts[c.key];
      return {
        key: c.key,
        label: `${count} \u00d7 ${count === 1 ? c.one : c.many}`,
        amount: count * price_of(settings, c.price_field),
      };
    });
}

/** "1 person", "3 persons". */
export function persons_text(total: number): string {
  return `${total} person${total === 1 ? '' : 's'}`;
}

/** The currency symbol followed by the amount with exactly two decimals, no grouping. */
export function format_money(symbol: string, amount: number): string {
  return `${symbol}${amount.toFixed(2)}`;
}

/**
 * Reads a typed count: a base-10 whole number from the start of the text (leading blanks and one sign allowed,
 * ending at the first non-digit). Empty text, text without a leading number and negatives give 0.
 * Numbers too large to count exactly are held at the largest safe integer, so a total never becomes Infinity.
 */
export function parse_count_entry(text: string): number {
  const value = Number.parseInt(text, 10);
  if (Number.isNaN(value) || value <= 0) return 0;
  return Math.min(value, Number.MAX_SAFE_INTEGER);
}

export function increment(counts: Counts, key: CountKey): Counts {
  return { ...counts, [key]: Math.min(counts[key] + 1, Number.MAX_SAFE_INTEGER) };
}

export function decrement(counts: Counts, key: CountKey): Counts {
  return { ...counts, [key]: Math.max(counts[key] - 1, 0) };
}
