// The recovery tool over files the interface itself wrote: the database file and a backup file of
// desktop mode (through a stand-in bridge that keeps what it is handed), and the mirror and a
// backup of browser mode, read back by `qorv-entry --export` and checked with Python's CSV reader.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { LOCAL_DB_NAME, LOCAL_DB_STORE } from '../src/store/local-store';
import { BUILD } from '../src/build-settings';
import { decrypt_text } from '../src/store/cipher';
import { COMMISSIONS_KEY, TRANSACTIONS_KEY } from '../src/store/records';
import { PERSIST_DB_NAME, PERSIST_KEY, PERSIST_STORE } from '../src/store/snapshot';
import { DEVICE_ID_KEY, unscramble_device_id } from '../src/store/values';
import { use_app } from './support/app';
import { delete_all_idb, put_idb, read_idb } from './support/idb';
import { EXECUTABLE } from './support/server';

const app = use_app();
const root = mkdtempSync(join(tmpdir(), 'qorv-recovery-'));
afterAll(() => process.env.QORV_KEEP || rmSync(root, { recursive: true, force: true }));

// A home of its own, so "this machine's identifier" is not one the files were written under.
const env = { ...process.env, HOME: join(root, 'home'), XDG_DATA_HOME: join(root, 'home/share') };

function run_export(file: string, out: string, device_id?: string) {
  const args = ['--export', file, '--out', out, ...(device_id ? ['--device-id', device_id] : [])];
  return spawnSync(EXECUTABLE, args, { env, encoding: 'utf8', timeout: 30_000 });
}

function read_csv(file: string): Record<string, string>[] {
  const script = 'import csv,json,sys; print(json.dumps(list(csv.DictReader(open(sys.argv[1], encoding="utf-8-sig", newline="")))))';
  return JSON.parse(execFileSync('python3', ['-c', script, file], { encoding: 'utf8' })) as Record<string, string>[];
}

// An older record held as plain JSON, as the store accepts it; a name a spreadsheet would run.
const older_commissions = [{ person_name: '=HYPERLINK("http://x")', phone: '+91 1', amount: 50, currency: 'INR', date: '2026-12-01', notes: null, id: 'c-1', created_at: '2026-12-01T10:00:00.000Z' }];

async function issue_one(page: Page) {
  await page.getByRole('button', { name: 'Increase Members count' }).click();
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  await page.getByRole('dialog', { name: 'Confirm & Print' }).getByRole('button', { name: /^Confirm and print ticket/ }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

async function open_counter_with_records(page: Page) {
  await page.goto(app().url('/contact'));
  await delete_all_idb(page);
  await page.goto(app().url('/'));
  await page.getByRole('button', { name: 'Increase Members count' }).waitFor();
  await put_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE, COMMISSIONS_KEY, JSON.stringify(older_commissions));
  await page.reload();
  await page.getByRole('button', { name: 'Increase Members count' }).waitFor();
  await issue_one(page);
}

const hide_page = (page: Page) =>
  page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  });

function check_export(file: string, device_id: string | undefined, ticket: RegExp) {
  const out = join(root, `out-${readdirSync(root).length}`);
  const result = run_export(file, out, device_id);
  expect(result.status, result.stderr).toBe(0);
  expect(readdirSync(out).sort()).toEqual(['closes.csv', 'commissions.csv', 'expenses.csv', 'settings.json', 'transactions.csv']);
  const transactions = read_csv(join(out, 'transactions.csv'));
  expect(transactions, `${file}: ${result.stderr}`).toHaveLength(1);
  expect(transactions[0]!.ticket_number).toMatch(ticket);
  expect(transactions[0]!.payment_method).toBe('cash');
  const commissions = read_csv(join(out, 'commissions.csv'));
  expect(commissions.map((c) => [c.id, c.person_name, c.phone])).toEqual([['c-1', `'${older_commissions[0]!.person_name}`, "'+91 1"]]);
  expect(read_csv(join(out, 'expenses.csv'))).toEqual([]);
  expect(JSON.parse(readFileSync(join(out, 'settings.json'), 'utf8'))).toEqual(expect.any(Object));
}

describe('--export over files the interface wrote', () => {
  it('desktop mode: the database file and a backup file', async ({ onTestFinished }) => {
    const page = await app().browser.context.newPage();
    onTestFinished(() => page.close());
    await page.addInitScript(() => {
      const w = window as unknown as { saved: string[]; backups: string[]; qorvHost: unknown };
      w.saved = [];
      w.backups = [];
      w.qorvHost = {
        invoke: async (name: string, args: { data?: string }) => {
          if (name === 'save_db') w.saved.push(args.data ?? '');
          if (name === 'save_backup_file') w.backups.push(args.data ?? '');
          if (name === 'paths_configured') return true;
          if (name === 'get_machine_id') return 'e2e-machine-0002';
          if (name === 'list_backup_files') return [];
          return null;
        },
      };
    });
    await open_counter_with_records(page);
    await hide_page(page);
    const written = () =>
      page.evaluate(() => {
        const w = window as unknown as { saved: string[]; backups: string[] };
        return { saved: w.saved, backups: w.backups };
      });
    // Hidden again while no backup has arrived: one hide's backup may still queue behind the mirror's work.
    await expect.poll(async () => (await written()).backups.length || (await hide_page(page), 0), { timeout: 30_000, interval: 2000 }).toBeGreaterThan(0);
    // The last snapshot handed over once it holds the ticket (earlier saves may come before it).
    const holds_ticket = (text: string | undefined) => (text ? (decrypt_text(text, BUILD.db_passphrase) ?? '').includes(TRANSACTIONS_KEY) : false);
    await expect.poll(async () => holds_ticket((await written()).saved.at(-1)), { timeout: 30_000 }).toBe(true);
    const { saved, backups } = await written();
    const db_file = join(root, 'gatewise-data.enc');
    const backup_file = join(root, 'backup_1.bak');
    writeFileSync(db_file, saved.at(-1)!);
    writeFileSync(backup_file, backups.at(-1)!);

    check_export(db_file, 'e2e-machine-0002', /^\d{8}-QORV-001$/);
    check_export(db_file, undefined, /^\d{8}-QORV-001$/); // the identifier the file records
    check_export(backup_file, 'e2e-machine-0002', /^\d{8}-QORV-001$/);

    // Another machine's identifier: a clear message, exit 1 and nothing written.
    const out = join(root, 'refused');
    const refused = run_export(backup_file, out, 'another-machine');
    expect(refused.status).toBe(1);
    expect(refused.stderr).toMatch(/--device-id/);
    expect(() => readdirSync(out)).toThrow();
  });

  it('browser mode: the mirror record and a backup key', async ({ onTestFinished }) => {
    const page = await app().browser.context.newPage();
    onTestFinished(() => page.close());
    await open_counter_with_records(page);
    // The reload above left a backup of its own; only those taken from here on hold the ticket.
    const hidden_at = await page.evaluate(() => Date.now());
    await hide_page(page);
    let mirror = '';
    await expect.poll(async () => (mirror = (await read_idb(page, PERSIST_DB_NAME, PERSIST_STORE))[PERSIST_KEY] ?? '').includes('zq_ticket_transactions'), { timeout: 30_000 }).toBe(true);
    let entries: Record<string, string> = {};
    const backup_key = () => Object.keys(entries).find((key) => key.startsWith('zq_backup_') && Number(key.slice(10)) >= hidden_at);
    await expect.poll(async () => ((entries = await read_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE)), backup_key()), { timeout: 30_000 }).toBeTruthy();
    const device_id = unscramble_device_id(entries[DEVICE_ID_KEY]!);
    const mirror_file = join(root, 'mirror.json');
    const backup_file = join(root, 'browser.bak');
    writeFileSync(mirror_file, mirror);
    writeFileSync(backup_file, entries[backup_key()!]!);

    check_export(mirror_file, undefined, /^\d{8}-QORV-001$/);
    check_export(backup_file, device_id, /^\d{8}-QORV-001$/);
  });
});
