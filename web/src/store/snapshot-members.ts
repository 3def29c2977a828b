// The members of a mirror snapshot (database file or browser record) that the local store lacks;
// shared by the page and the mirror worker.
import { PERSIST_KEYS_KEY, read_persist_db } from './snapshot';
import { all_or_null, decrypt_pieces, type Pieces, read_snapshot_members, UnreadableFile } from './database-file-reader';

export function members_of_text(text: string): Array<[string, unknown]> | null {
  let snapshot: unknown;
  try {
    snapshot = JSON.parse(text);
  } catch {
    return null;
  }
  if (snapshot === null || typeof snapshot !== 'object' || Array.isArray(snapshot)) return null;
  return Object.entries(snapshot as Record<string, unknown>);
}

/**
 * The snapshot's members from the database file's Base64 pieces, read as the pieces come; throws
 * `UnreadableFile` once they prove to give no snapshot. A file of plain JSON is read as it stands.
 * `on_key` hears each key before its value is read.
 */
export async function* file_members(pieces: Pieces, db_passphrase: string, on_key?: (key: string) => void): AsyncGenerator<[string, string]> {
  const source = Symbol.asyncIterator in pieces ? pieces[Symbol.asyncIterator]() : pieces[Symbol.iterator]();
  const first = await source.next();
  if (first.done === true) throw new UnreadableFile('the database file is empty');
  const all = (async function* () {
    yield first.value;
    for (let next = await source.next(); next.done !== true; next = await source.next()) yield next.value;
  })();
  yield* read_snapshot_members(/^\s*\{/.test(first.value) ? all : decrypt_pieces(all, db_passphrase), on_key);
}

/** The snapshot's members from the database file's Base64 pieces; null when they give no snapshot. */
export function members_of_file(pieces: Pieces, db_passphrase: string): Promise<Array<[string, string]> | null> {
  return all_or_null(file_members(pieces, db_passphrase));
}

/** The members with a text value whose key is not among `present`. */
export function missing_members(members: Array<[string, unknown]>, present: Iterable<string>): Array<[string, string]> {
  const have = new Set(present);
  return members.filter((member): member is [string, string] => typeof member[1] === 'string' && !have.has(member[0]));
}

function key_list(text: string | null): string[] | null {
  try {
    const keys: unknown = text === null ? null : JSON.parse(text);
    return Array.isArray(keys) && keys.every((k) => typeof k === 'string') ? keys : null;
  } catch {
    return null;
  }
}

/**
 * The members of the browser mirror that the local store lacks. Its key list, written with it, spares
 * reading the whole snapshot when the local store has every key (at a year's data, seconds of work).
 */
export async function missing_from_persist(present: Iterable<string>): Promise<Array<[string, string]>> {
  const have = new Set(present);
  const listed = key_list(await read_persist_db(PERSIST_KEYS_KEY));
  if (listed !== null && listed.every((key) => have.has(key))) return [];
  const text = await read_persist_db();
  return missing_members((text ? members_of_text(text) : null) ?? [], have);
}
