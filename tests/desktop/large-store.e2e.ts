// A year and more of tickets through the real window: 100,000 stored transactions restored from the
// database file into a fresh web view, a ticket issued on top, the file saved again in pieces, and
// that file restored by a second fresh window that carries the numbering on.
import { execFileSync } from 'node:child_process';
import { createCipheriv, createDecipheriv, createHash, randomBytes, randomUUID } from 'node:crypto';
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { builtExe, repoRoot, startDesktop, waitFor, type Desktop } from './desktop';

const COUNT = 100_000;
const settings = JSON.parse(readFileSync(join(repoRoot, 'build-settings.json'), 'utf8')) as Record<string, string>;
const setting = (key: string) => process.env[key.toUpperCase()] ?? settings[key]!;

function key_iv(passphrase: string, salt: Buffer) {
  const parts: Buffer[] = [];
  let previous = Buffer.alloc(0);
  while (parts.length < 3) parts.push((previous = createHash('md5').update(Buffer.concat([previous, Buffer.from(passphrase), salt])).digest()));
  const all = Buffer.concat(parts);
  return { key: all.subarray(0, 32), iv: all.subarray(32, 48) };
}

function encrypt(text: string, passphrase: string): string {
  const salt = randomBytes(8);
  const { key, iv } = key_iv(passphrase, salt);
  const cipher = createCipheriv('aes-256-cbc', key, iv);
  return Buffer.concat([Buffer.from('Salted__'), salt, cipher.update(text, 'utf8'), cipher.final()]).toString('base64');
}

function decrypt(stored: string, passphrase: string): string {
  const all = Buffer.from(stored, 'base64');
  const { key, iv } = key_iv(passphrase, all.subarray(8, 16));
  const decipher = createDecipheriv('aes-256-cbc', key, iv);
  return Buffer.concat([decipher.update(all.subarray(16)), decipher.final()]).toString('utf8');
}

// Values are keyed to this machine's identifier, as the window will find it.
const machine_id = JSON.parse(execFileSync(builtExe, ['--command', 'get_machine_id']).toString()) as string;
const value_passphrase = setting('device_passphrase_prefix') + machine_id.replaceAll('-', '').slice(0, 24);
const scramble = Buffer.from(setting('device_id_scramble_key'));
const device_mid = Buffer.from(Buffer.from(machine_id).map((b, i) => b ^ scramble[i % scramble.length]!)).toString('base64');

interface Stored {
  ticket_number: string;
}

function file_of(exeDir: string) {
  return join(exeDir, 'data', 'gatewise-data.enc');
}

/** The transactions a database file holds. */
function transactions_in(file: string): Stored[] {
  const snapshot = JSON.parse(decrypt(readFileSync(file, 'latin1'), setting('db_passphrase'))) as Record<string, string>;
  const text = decrypt(snapshot.zq_ticket_transactions!, value_passphrase);
  return JSON.parse(text.slice('ZQ1:'.length)) as Stored[];
}

// A local backup in the file: restored into the web view's database without crossing the page, it must
// still be there for the next save. The seeded file has it in key order, before the list, as files were
// written before local backups went last; the saved file has it last, and the second start opens the
// counter before it has restored it.
const BACKUP_KEY = `zq_backup_${Date.now() - 86_400_000}`;
const BACKUP = encrypt(`ZQ1:${JSON.stringify({ zq_ticket_transactions: 'x'.repeat(1_000_000) })}`, value_passphrase);

function seeded_file(): string {
  const day = Date.now() - 86_400_000 * 400;
  const list = Array.from({ length: COUNT }, (_, i) => {
    const at = new Date(day + i * 300_000).toISOString();
    return { ticket_number: `${at.slice(0, 10).replaceAll('-', '')}-QORV-${String((i % 100) + 1).padStart(3, '0')}`, transaction_date: at, member_count: 2, member_price: 100, total_amount: 200, currency: 'INR', payment_method: i % 3 ? 'cash' : 'upi', notes: null, id: randomUUID(), total_persons: 2, created_at: at };
  }).reverse();
  const snapshot = { zq__device_mid: device_mid, [BACKUP_KEY]: BACKUP, zq_ticket_transactions: encrypt(`ZQ1:${JSON.stringify(list)}`, value_passphrase) };
  return encrypt(JSON.stringify(snapshot), setting('db_passphrase'));
}

/** Takes the chooser's defaults and issues one ticket of one member. */
async function issue_ticket(desktop: Desktop): Promise<void> {
  const { browser } = desktop;
  const useDefaults = browser.$('//div[@role="dialog"]//button[contains(., "Use Defaults")]');
  await useDefaults.waitForClickable({ timeout: 60_000 });
  await useDefaults.click();
  const confirm = 'button[aria-label^="Confirm and print ticket"]';
  const dialogOpen = () => browser.execute((s: string) => document.querySelector(s) !== null, confirm);
  await waitFor(
    'the confirmation dialog',
    async () => {
      if (await dialogOpen()) return true;
      const shown = await browser.$('[aria-label^="Members count: "]').getAttribute('aria-label');
      if (!/count: [1-9]/.test(shown ?? '')) await browser.$('button[aria-label="Increase Members count"]').click();
      await browser.$('button[aria-label^="Generate and print ticket for 1"]').click();
      await new Promise((r) => setTimeout(r, 500));
      return dialogOpen();
    },
    120_000,
  );
  await browser.$(confirm).click();
  await browser.$(confirm).waitForExist({ reverse: true, timeout: 60_000 });
}

/** Waits until the database file holds `count` transactions, and answers them. */
function saved_with(exeDir: string, count: number, since: number): Promise<Stored[]> {
  return waitFor(
    `the database file with ${count} transactions`,
    async () => {
      const file = file_of(exeDir);
      if ((statSync(file, { throwIfNoEntry: false })?.mtimeMs ?? 0) <= since) return undefined;
      try {
        const list = transactions_in(file);
        return list.length === count ? list : undefined;
      } catch {
        return undefined; // a save under way is put in place by one rename; an older file reads as before
      }
    },
    180_000,
  );
}

it('saves and restores 100,000 transactions through the database file', { timeout: 900_000 }, async () => {
  const seeded = seeded_file();
  let carried = '';
  const first = await startDesktop({
    seed: (exeDir) => {
      mkdirSync(join(exeDir, 'data'), { recursive: true });
      writeFileSync(file_of(exeDir), seeded);
    },
  });
  try {
    const since = statSync(file_of(first.exeDir)).mtimeMs;
    await issue_ticket(first);
    const list = await saved_with(first.exeDir, COUNT + 1, since);
    expect(list[0]!.ticket_number).toMatch(/^\d{8}-QORV-001$/);
    carried = readFileSync(file_of(first.exeDir), 'latin1');
    expect((JSON.parse(decrypt(carried, setting('db_passphrase'))) as Record<string, string>)[BACKUP_KEY]).toBe(BACKUP);
  } finally {
    await first.stop();
  }

  const second = await startDesktop({
    seed: (exeDir) => {
      mkdirSync(join(exeDir, 'data'), { recursive: true });
      writeFileSync(file_of(exeDir), carried);
    },
  });
  try {
    const since = statSync(file_of(second.exeDir)).mtimeMs;
    await issue_ticket(second);
    const list = await saved_with(second.exeDir, COUNT + 2, since);
    expect(list[0]!.ticket_number).toMatch(/^\d{8}-QORV-002$/);
    expect(list.slice(1)).toEqual(transactions_in_text(carried));
    expect((JSON.parse(decrypt(readFileSync(file_of(second.exeDir), 'latin1'), setting('db_passphrase'))) as Record<string, string>)[BACKUP_KEY]).toBe(BACKUP);
  } finally {
    await second.stop();
  }
});

function transactions_in_text(file_text: string): Stored[] {
  const snapshot = JSON.parse(decrypt(file_text, setting('db_passphrase'))) as Record<string, string>;
  return JSON.parse(decrypt(snapshot.zq_ticket_transactions!, value_passphrase).slice('ZQ1:'.length)) as Stored[];
}
