import type { TicketSettings } from '../store/types';
import {
  ZERO_COUNTS,
  breakdown_lines,
  format_money,
  mode_of,
  parse_count_entry,
  persons_text,
  total_amount,
  total_persons,
  type Counts,
} from './counter-totals';

const prices = { member_price: 100, adult_price: 100, child_price: 50, male_price: 80, female_price: 60 };
const counts = (c: Partial<Counts>): Counts => ({ ...ZERO_COUNTS, ...c });

describe('direct number entry', () => {
  it.each([
    ['12', 12],
    ['12.9', 12],
    ['  7', 7],
    ['+5', 5],
    ['3e2', 3],
    ['4abc', 4],
    ['-3', 0],
    ['abc', 0],
    ['', 0],
    ['   ', 0],
    ['-0', 0],
    ['9'.repeat(400), Number.MAX_SAFE_INTEGER],
  ])('%j reads as %d', (text, expected) => {
    expect(parse_count_entry(text)).toBe(expected);
  });
});

describe('totals and breakdown', () => {
  it.each<[string, TicketSettings['member_mode'], Partial<Counts>, string[], number, number]>([
    ['adult_child', 'adult_child', { adult: 2, child: 1, member: 9, male: 4 }, ['2 × Adults', '1 × Child'], 3, 250],
    ['members with one', 'members', { member: 1, child: 5 }, ['1 × Member'], 1, 100],
    ['only females', 'male_female_child', { female: 2, adult: 3 }, ['2 × Females'], 2, 120],
    ['children plural', 'male_female_child', { male: 1, child: 3 }, ['1 × Male', '3 × Children'], 4, 230],
  ])('%s: counts only the categories the mode shows', (_name, mode, c, labels, persons, amount) => {
    const all = counts(c);
    expect(breakdown_lines(mode, all, prices).map((l) => l.label)).toEqual(labels);
    expect(total_persons(mode, all)).toBe(persons);
    expect(total_amount(mode, all, prices)).toBe(amount);
  });

  it('keeps amounts unrounded and shows them with two decimals', () => {
    const amount = total_amount('members', counts({ member: 7 }), { ...prices, member_price: 19.99 });
    expect(amount).toBe(7 * 19.99);
    expect(amount).not.toBe(139.93);
    expect(format_money('₹', amount)).toBe('₹139.93');
    expect(format_money('$', 0)).toBe('$0.00');
  });

  it('reads a price that is not a number as 0 rather than spoiling the total', () => {
    const broken = { ...prices, adult_price: 'abc' as unknown as number };
    expect(total_amount('adult_child', counts({ adult: 2, child: 1 }), broken)).toBe(50);
  });

  it('words the person total', () => {
    expect([0, 1, 2].map(persons_text)).toEqual(['0 persons', '1 person', '2 persons']);
  });

  it('takes a missing or unknown mode as members', () => {
    expect(mode_of({} as TicketSettings)).toBe('members');
    expect(mode_of({ member_mode: 'groups' as never })).toBe('members');
    expect(mode_of({ member_mode: 'adult_child' })).toBe('adult_child');
  });
});
