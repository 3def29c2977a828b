// The records worker's own copy of each stored list: opened once from its stored text, then changed
// one record at a time, and serialised and encrypted there, so the page never handles the whole text.
import { apply_list_change, type ListChange } from './list-change';
import { open_value_async, seal_value_async } from './value-cipher';

/** Records per slice handed to the page at start-up: each slice parses well inside one frame. */
export const SLICE_RECORDS = 2000;

interface ListCopy {
  records: unknown[];
  /** The list's JSON text while it is known; null when it must be serialised again. */
  text: string | null;
}

export interface OpenedList {
  /** The list's JSON as slices of whole records, each a JSON array. */
  slices: string[];
}

export class ListKeeper {
  private readonly lists = new Map<string, ListCopy>();

  /**
   * Takes the list from its stored text (null: no list yet). Null when no passphrase opens it; a
   * value that opens but is not a list counts as an empty list, as the page reads it.
   */
  async open(key: string, stored: string | null, passphrases: readonly string[], want_slices = true): Promise<OpenedList | null> {
    this.lists.delete(key);
    let copy: ListCopy = { records: [], text: null };
    if (stored !== null) {
      const text = await open_value_async(stored, passphrases);
      if (text === null) return null;
      let value: unknown;
      try {
        value = JSON.parse(text);
      } catch {
        return null;
      }
      if (Array.isArray(value)) copy = { records: value, text };
    }
    this.lists.set(key, copy);
    const slices: string[] = [];
    if (!want_slices) return { slices };
    for (let at = 0; at < copy.records.length; at += SLICE_RECORDS) slices.push(JSON.stringify(copy.records.slice(at, at + SLICE_RECORDS)));
    return { slices };
  }

  /** Applies the changes in order and gives the list's new stored text under `passphrase`. */
  async change(key: string, changes: readonly ListChange[], passphrase: string): Promise<string> {
    const copy = this.lists.get(key);
    if (!copy) throw new Error(`no copy of ${key}`);
    let next = copy.records;
    for (const change of changes) next = apply_list_change(next, change);
    let text: string | null = null;
    if (changes.length > 0 && changes.every((c) => c.op === 'add') && copy.text !== null && copy.records.length > 0) {
      // Prepending to the known text gives what serialising the list again would, without walking it.
      const added = changes.map((c) => JSON.stringify((c as { record: object }).record)).reverse();
      text = `[${added.join(',')},${copy.text.slice(copy.text.indexOf('[') + 1)}`;
    }
    text ??= JSON.stringify(next);
    this.lists.set(key, { records: next, text });
    return seal_value_async(text, passphrase);
  }

  forget(key: string): void {
    this.lists.delete(key);
  }
}

// ---- the worker's requests ------------------------------------------------------------------

export type RecordsRequest =
  | { id: number; type: 'open'; key: string; stored: string | null; passphrases: string[] }
  | { id: number; type: 'change'; key: string; base?: { stored: string | null; passphrases: string[] }; changes: ListChange[]; passphrase: string };

export interface RecordsReply {
  id: number;
  /** open: the list's JSON in slices, or null when it does not open. */
  slices?: string[] | null;
  /** open, from the worker itself: one slice, sent ahead of the reply (whose `slices` are then empty). */
  slice?: string;
  /** change: the list's new stored text. */
  stored?: string;
  error?: string;
}

export async function handle_records_request(lists: ListKeeper, request: RecordsRequest): Promise<RecordsReply> {
  try {
    if (request.type === 'open') {
      const opened = await lists.open(request.key, request.stored, request.passphrases);
      return { id: request.id, slices: opened ? opened.slices : null };
    }
    if (request.base) {
      const opened = await lists.open(request.key, request.base.stored, request.base.passphrases, false);
      if (!opened) throw new Error(`${request.key} does not open`);
    }
    return { id: request.id, stored: await lists.change(request.key, request.changes, request.passphrase) };
  } catch (error) {
    lists.forget(request.key);
    return { id: request.id, error: error instanceof Error ? error.message : String(error) };
  }
}
