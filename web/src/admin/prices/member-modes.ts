import type { MemberMode, TicketSettings } from '../../store/types';

export type PriceKey = 'member_price' | 'adult_price' | 'child_price' | 'male_price' | 'female_price';

export interface ModeOption {
  mode: MemberMode;
  label: string;
  description: string;
  /** The price fields shown in this mode: the label's emoji and word, then the price key. */
  prices: ReadonlyArray<{ label: string; key: PriceKey }>;
}

export const MODE_OPTIONS: readonly ModeOption[] = [
  {
    mode: 'members',
    label: 'Members only',
    description: 'Single counter — total members',
    prices: [{ label: '🎟️ Member — ', key: 'member_price' }],
  },
  {
    mode: 'adult_child',
    label: 'Adult + Child',
    description: 'Two counters with separate prices',
    prices: [
      { label: '👤 Adult — ', key: 'adult_price' },
      { label: '👶 Child — ', key: 'child_price' },
    ],
  },
  {
    mode: 'male_female_child',
    label: 'Male + Female + Child',
    description: 'Three counters with separate prices',
    prices: [
      { label: '👨 Male — ', key: 'male_price' },
      { label: '👩 Female — ', key: 'female_price' },
      { label: '👶 Child — ', key: 'child_price' },
    ],
  },
];

/** The option of the settings' mode; a missing or unknown mode counts as members. */
export function option_of(settings: Pick<TicketSettings, 'member_mode'>): ModeOption {
  return MODE_OPTIONS.find((o) => o.mode === settings.member_mode) ?? MODE_OPTIONS[0]!;
}
