// Which backups go when one is made. A backup's name carries the clock's time when it was made, and a
// clock that ran ahead and was corrected makes that order wrong: the newest backup would look oldest
// and be pruned at once. So the order the app made its backups in is noted apart and wins over names.
import { local_notes } from './local-store';

export const BACKUP_RETENTION = 10;

const MADE_NOTE = 'qorv-backups-made';
/** Names noted: more than retention needs, so a few deletions by hand never empty the note. */
const NOTED = 4 * BACKUP_RETENTION;

/** The names of the backups this app made, oldest first, as far as it noted them. */
export function backups_made(): string[] {
  try {
    const noted: unknown = JSON.parse(local_notes.get(MADE_NOTE) ?? '[]');
    return Array.isArray(noted) ? noted.filter((name): name is string => typeof name === 'string') : [];
  } catch {
    return [];
  }
}

export function note_backup_made(name: string): void {
  const made = backups_made().filter((n) => n !== name);
  made.push(name);
  try {
    local_notes.set(MADE_NOTE, JSON.stringify(made.slice(-NOTED)));
  } catch {
    // Without the note retention falls back to the names' times; the backup itself is made.
  }
}

/**
 * The backups to remove so that `keep` remain: the one just made always stays, then those made most
 * recently as noted, then the rest by the time in their names (made before anything noted).
 */
export function backups_to_remove(names: readonly string[], just_made: string, made: readonly string[], time_of: (name: string) => number, keep = BACKUP_RETENTION): string[] {
  const made_rank = new Map(made.map((name, i) => [name, i]));
  const rank = (name: string): [number, number] => {
    if (name === just_made) return [2, 0];
    const noted = made_rank.get(name);
    if (noted !== undefined) return [1, noted];
    const time = time_of(name);
    return [0, Number.isFinite(time) ? time : 0];
  };
  const newest_first = [...new Set(names)].sort((a, b) => {
    const [ga, ra] = rank(a);
    const [gb, rb] = rank(b);
    return gb - ga || rb - ra || (a < b ? 1 : a > b ? -1 : 0);
  });
  return newest_first.slice(keep);
}
