import { describe, expect, test } from 'vitest';
import { backups_made, backups_to_remove, note_backup_made } from './backup-retention';

const time_of = (name: string) => Number(/\d+/.exec(name)?.[0] ?? 0);
const names = (...times: number[]) => times.map((t) => `b${t}`);

describe('which backups retention removes', () => {
  test.each([
    ['eleven in clock order: the oldest goes', names(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 'b11', [], names(1)],
    ['made after the clock was put back: the new one stays, the oldest name goes', names(90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 5), 'b5', names(90, 91, 92, 93, 94, 95, 96, 97, 98, 99), names(90)],
    ['the order noted wins over the names', names(90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 5, 6, 7), 'b7', names(90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 5, 6), names(90, 91, 92)],
    ['unnoted names were made before every noted one', names(50, 60, 1, 2, 3, 4, 5, 6, 7, 8, 9), 'b9', names(1, 2, 3, 4, 5, 6, 7, 8), names(50)],
    ['ten or fewer: nothing goes', names(3, 1, 2), 'b3', [], []],
  ])('%s', (_, all, just_made, made, removed) => {
    expect(backups_to_remove(all, just_made, made, time_of).sort()).toEqual([...removed].sort());
  });
});

test('the note keeps the order made, each name once, and survives a damaged note', () => {
  localStorage.setItem('qorv-backups-made', '{not json');
  expect(backups_made()).toEqual([]);
  for (const name of ['a', 'b', 'a', 'c']) note_backup_made(name);
  expect(backups_made()).toEqual(['b', 'a', 'c']);
});
