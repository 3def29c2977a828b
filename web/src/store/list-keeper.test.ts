// Cutting a stored list's text into slices without parsing it: the slices must hold exactly the
// records the whole text parses to, and a text that is not a well-formed array must never pass.
// The worker's copy, kept as text only, must store what applying the changes to the records would.
import { describe, expect, test } from 'vitest';
import { apply_list_change, type ListChange } from './list-change';
import { array_slices, ListKeeper } from './list-keeper';
import { open_value_async, seal_value_async } from './value-cipher';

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

describe("the worker's copy of a list", () => {
  const PASS = 'list passphrase';
  const a = { id: 'a', n: 1 };
  const b = { id: 'b', n: 2 };
  const c = { id: 'c', note: 'é ₹ "q"' };
  const a_again = { id: 'a', n: 9 };
  test.each<[string, string | null, ListChange[][]]>([
    ['no list yet, then adds', null, [[{ op: 'add', record: a }], [{ op: 'add', record: b }, { op: 'add', record: c }]]],
    ['an empty list with spaces', ' [ ] ', [[{ op: 'add', record: a }]]],
    ['a spaced list, an add, a delete and a replace', '[ {"id":"x","n":0} ,\n{"id":"y"} ]', [[{ op: 'add', record: a }], [{ op: 'delete', id: 'x' }], [{ op: 'replace', record: a_again }], [{ op: 'add', record: b }]]],
    ['a value that is no list reads as empty', '{"id":"x"}', [[{ op: 'add', record: c }]]],
  ])('%s', async (_name, text, steps) => {
    const keeper = new ListKeeper();
    const stored = text === null ? null : await seal_value_async(text, PASS);
    expect(await keeper.open('k', stored, [PASS])).not.toBeNull();
    const value: unknown = text === null ? [] : JSON.parse(text);
    let expected: unknown[] = Array.isArray(value) ? (value as unknown[]) : [];
    for (const changes of steps) {
      for (const change of changes) expected = apply_list_change(expected, change);
      const sealed = await keeper.change('k', changes, PASS);
      expect(JSON.parse((await open_value_async(sealed ?? '', [PASS])) ?? 'null')).toEqual(expected);
    }
  });

  test('a stored text no passphrase opens, or that is no JSON, gives no copy', async () => {
    const keeper = new ListKeeper();
    expect(await keeper.open('k', await seal_value_async('[1]', 'other'), [PASS])).toBeNull();
    expect(await keeper.open('k', await seal_value_async('[1,', PASS), [PASS])).toBeNull();
    await expect(keeper.change('k', [{ op: 'add', record: a }], PASS)).rejects.toThrow('no copy of k');
  });
});
