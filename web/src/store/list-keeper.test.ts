// Cutting a stored list's text into slices without parsing it: the slices must hold exactly the
// records the whole text parses to, and a text that is not a well-formed array must never pass.
import { describe, expect, test } from 'vitest';
import { array_slices } from './list-keeper';

const parses = (slice: string) => {
  try {
    JSON.parse(slice);
    return true;
  } catch {
    return false;
  }
};

describe('array_slices', () => {
  const tricky = [
    { id: 'a,b', note: 'brackets ] } [ { and a "quote" \\ backslash', n: [1, [2, { x: ']' }]] },
    { id: '\u20b9 ✓ \u{1F39F}', note: '\\"', empty: {}, list: [] },
    null,
    7,
    'text, with a comma',
    [1, 2],
    { id: 'last' },
  ];

  test.each([
    ['records with brackets, commas and escapes in strings', JSON.stringify(tricky)],
    ['spaces and line breaks around everything', ` \n[ ${tricky.map((r) => JSON.stringify(r, null, 2)).join(' ,\n ')} ]\n `],
    ['one record', '[{"id":"x"}]'],
    ['an empty list', '[]'],
    ['an empty list with spaces', ' [ \n ] '],
  ])('%s: the slices hold the records in order, at most `per` each', (_, text) => {
    const records = JSON.parse(text) as unknown[];
    for (const per of [1, 2, 3, 7, 100]) {
      const slices = array_slices(text, per)!;
      expect(slices).not.toBeNull();
      const parsed = slices.map((slice) => JSON.parse(slice) as unknown[]);
      expect(parsed.flat(1)).toEqual(records);
      expect(parsed.every((slice) => slice.length >= 1 && slice.length <= per)).toBe(true);
    }
  });

  test.each([['{"id":1}'], ['null'], ['"[1]"'], ['']])('%j is not an array: null, for the caller to parse', (text) => {
    expect(array_slices(text, 2)).toBeNull();
  });

  test.each([['[1,]'], ['[,1]'], ['[1,,2]'], ['[1 2]'], ['[1],[2]'], ['[1] x'], ['[[1]'], ['[1]]'], ['["a]'], ['[{]}'], ['[{"a":1]']])(
    '%j is malformed: refused, or a slice that does not parse',
    (text) => {
      for (const per of [1, 2]) {
        const slices = array_slices(text, per);
        expect(slices === null || !slices.every(parses)).toBe(true);
      }
    },
  );
});
