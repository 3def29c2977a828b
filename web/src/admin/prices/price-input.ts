import type { TicketSettings } from '../../store/types';
import { MODE_OPTIONS, option_of, type PriceKey } from './member-modes';

/** The dearest price per person a save accepts: far above any entry fee, so a larger one is a typing slip. */
export const PRICE_MAX = 1_000_000;

/** A price field's text as typed: a decimal number, or 0 when empty or unparsable. Its range is price_problem's. */
export function parse_price(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isNaN(value) ? 0 : value;
}

/** Why a price cannot be saved, or null when it can: 0 to PRICE_MAX, whole paise. */
export function price_problem(value: number): string | null {
  if (!Number.isFinite(value) || value < 0 || value > PRICE_MAX) return `A price must be from 0 to ${PRICE_MAX.toLocaleString('en-US')}.`;
  // toFixed gives the nearest two-decimal text; only a price already at two decimals reads back the same.
  if (Number(value.toFixed(2)) !== value) return 'A price may have at most 2 decimal places.';
  return null;
}

const PRICE_NAMES: Record<PriceKey, string> = {
  member_price: 'Member price',
  adult_price: 'Adult price',
  child_price: 'Child price',
  male_price: 'Male price',
  female_price: 'Female price',
};

/** The first reason a price of the settings' mode cannot be saved, or null. */
export function prices_problem(settings: Pick<TicketSettings, PriceKey | 'member_mode'>): string | null {
  for (const { key } of option_of(settings).prices) {
    const problem = price_problem(Number(settings[key]));
    if (problem !== null) return `${PRICE_NAMES[key]}: ${problem}`;
  }
  return null;
}

const PRICE_KEYS: readonly PriceKey[] = [...new Set(MODE_OPTIONS.flatMap((o) => o.prices.map((p) => p.key)))];

/** The prices a save stores: each typed one that can be saved, else the one stored before. */
export function storable_prices(working: Pick<TicketSettings, PriceKey>, stored: Pick<TicketSettings, PriceKey>): Pick<TicketSettings, PriceKey> {
  const prices = {} as Pick<TicketSettings, PriceKey>;
  for (const key of PRICE_KEYS) prices[key] = price_problem(Number(working[key])) === null ? Number(working[key]) : stored[key];
  return prices;
}

/** The typed prices, to put back in their fields after a store that kept some of them out. */
export function typed_prices(working: Pick<TicketSettings, PriceKey>): Pick<TicketSettings, PriceKey> {
  const prices = {} as Pick<TicketSettings, PriceKey>;
  for (const key of PRICE_KEYS) prices[key] = working[key];
  return prices;
}
