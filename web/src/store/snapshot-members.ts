// The members of a mirror snapshot (database file or browser record) that the local store lacks;
// shared by the page and the mirror worker.
import { open_database_file, PERSIST_KEYS_KEY, read_persist_db } from './snapshot';
import { decrypted_text_pieces, snapshot_members } from './database-file-reader';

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

/** The snapshot's members from the database file's Base64 pieces; null when they give no snapshot. */
export async function members_of_file(pieces: string[], db_passphrase: string): Promise<Array<[string, unknown]> | null> {
  if (pieces.length === 1) {
    const text = await open_database_file(pieces[0]!, db_passphrase);
    return text ? members_of_text(text) : null;
  }
  const plain = await decrypted_text_pieces(pieces, db_passphrase);
  if (plain && plain.join('') !== '') return snapshot_members(plain);
  return /^\s*\{/.test(pieces[0]!) ? snapshot_members(pieces) : null;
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
