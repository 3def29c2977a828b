// The pieces of the crash test: the real window started in a process group of its own so the whole of
// it can be killed at once, the counter driven through WebKitWebDriver, and the checks a restart must
// pass, made with outside readers (openssl for the files, the recovery tool for the store).
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, openSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { remote } from 'webdriverio';
import { freePort, killHome, repoRoot, waitForDriver, type Browser } from './desktop';

const run = promisify(execFile);

const file_settings = JSON.parse(readFileSync(join(repoRoot, 'build-settings.json'), 'utf8')) as Record<string, string>;
/** A build constant as the build saw it: an upper-case environment variable overrides the file. */
export const build_setting = (key: string): string => process.env[key.toUpperCase()] ?? file_settings[key]!;

export const DB_FILE = 'gatewise-data.enc';
const TICKET_PDF = /^(\d{8}-QORV-\d{3})(-\d+)?\.pdf$/;

/** Everything one crash-test run keeps between restarts. */
export interface Site {
  root: string;
  exe: string;
  db_dir: string;
  backup_dir: string;
  print_dir: string;
  env: NodeJS.ProcessEnv;
}

export function make_site(root: string, exe: string, display: string): Site {
  const home = join(root, 'home');
  const app_dir = join(root, 'app');
  for (const dir of [app_dir, join(home, '.local/share'), join(home, '.cache'), join(home, '.config'), join(home, 'Documents')])
    mkdirSync(dir, { recursive: true });
  const env: NodeJS.ProcessEnv = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DOCUMENTS_DIR: join(home, 'Documents'),
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  // The default folders, chosen already, so no chooser stands between a restart and the counter.
  writeFileSync(join(app_dir, 'paths.json'), '{"db_dir":null,"backup_dir":null}');
  const data = join(app_dir, 'data');
  return { root, exe, db_dir: data, backup_dir: join(data, 'backups'), print_dir: join(root, 'prints'), env };
}

export async function openssl_seal(text: string, passphrase: string): Promise<string> {
  return new Promise((ok, fail) => {
    const child = execFile('openssl', ['enc', '-aes-256-cbc', '-md', 'md5', '-a', '-A', '-pass', 'stdin'], { maxBuffer: 1 << 30 }, (error, stdout) =>
      error ? fail(new Error(error.message)) : ok(stdout),
    );
    child.stdin!.end(`${passphrase}\n${text}`);
  });
}

/** The plaintext of an OpenSSL passphrase file, or null when it does not decrypt whole. */
export async function openssl_open(file: string, passphrase: string): Promise<string | null> {
  return new Promise((ok) => {
    const child = execFile(
      'openssl',
      ['enc', '-d', '-aes-256-cbc', '-md', 'md5', '-a', '-A', '-in', file, '-pass', 'stdin'],
      { maxBuffer: 1 << 30, encoding: 'utf8' },
      (error, stdout) => ok(error ? null : stdout),
    );
    // openssl exits at once over a missing file; the passphrase then has no reader.
    child.stdin!.on('error', () => undefined);
    child.stdin!.end(`${passphrase}\n`);
  });
}

/** A key the application does not know; the mirror carries it like any other "zq" key. */
export const BALLAST_KEY = 'zq_crash_test_ballast';

/**
 * Earlier days' sales, and ballast that makes every save of the store large enough to reach the host
 * in pieces (a streamed write) without making each ticket slower to record.
 */
export async function seed_database_file(site: Site, transactions: number, ballast_chars: number): Promise<void> {
  const list = [];
  const day0 = Date.UTC(2026, 0, 1);
  for (let i = 0; i < transactions; i++) {
    const day = new Date(day0 + Math.floor(i / 100) * 86_400_000);
    const ymd = day.toISOString().slice(0, 10).replace(/-/g, '');
    const at = new Date(day.getTime() + 36_000_000 + (i % 100) * 60_000).toISOString();
    list.unshift({
      ticket_number: `${ymd}-QORV-${String((i % 100) + 1).padStart(3, '0')}`,
      transaction_date: at,
      member_count: 2,
      member_price: 100,
      total_amount: 200,
      currency: 'INR',
      payment_method: i % 3 === 0 ? 'upi' : 'cash',
      notes: null,
      id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
      total_persons: 2,
      created_at: at,
    });
  }
  // Stored under the default passphrase, as data written before a device identifier existed.
  const value = await openssl_seal(`ZQ1:${JSON.stringify(list)}`, build_setting('default_value_passphrase'));
  const snapshot = { zq_ticket_transactions: value, [BALLAST_KEY]: randomBytes(Math.ceil((ballast_chars * 3) / 4)).toString('base64') };
  mkdirSync(site.db_dir, { recursive: true });
  writeFileSync(join(site.db_dir, DB_FILE), await openssl_seal(JSON.stringify(snapshot), build_setting('db_passphrase')));
}

// ---- the application and its kill ------------------------------------------------------------

export interface Running {
  browser: Browser;
  driver: ChildProcess;
  dead: boolean;
  /** The group's processes as last looked up, so a kill need not look first. */
  helpers: number[];
}

/** Where the driver and the window write their errors, kept with the site for a failed test to show. */
export const window_log = (site: Site) => join(site.root, 'window.log');

/** Starts WebKitWebDriver as the leader of a new process group; the window it starts joins that group. */
export async function launch(site: Site): Promise<Running> {
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: site.env, stdio: ['ignore', 'ignore', openSync(window_log(site), 'a')], detached: true });
  const running: Running = { browser: undefined as unknown as Browser, driver, dead: false, helpers: [] };
  try {
    await waitForDriver(port, driver);
    running.browser = await remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'silent',
      connectionRetryCount: 0,
      capabilities: {
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: site.exe, args: ['--automation', '--print-to', site.print_dir] },
      } as WebdriverIO.Capabilities,
    });
  } catch (error) {
    await kill_all(running);
    throw error;
  }
  return running;
}

function children_of(): Map<number, number[]> {
  const tree = new Map<number, number[]>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const list = tree.get(ppid) ?? [];
      list.push(Number(name));
      tree.set(ppid, list);
    } catch {
      // gone meanwhile
    }
  }
  return tree;
}

/** Looks the window's processes up now, ahead of a kill that must land within milliseconds. */
export function note_processes(running: Running): void {
  if (running.driver.pid !== undefined) running.helpers = descendants(running.driver.pid);
}

function descendants(pid: number): number[] {
  const tree = children_of();
  const out: number[] = [];
  const walk = (p: number) => {
    for (const c of tree.get(p) ?? []) {
      out.push(c);
      walk(c);
    }
  };
  walk(pid);
  return out;
}

export function alive(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

/**
 * SIGKILL to the whole process group at once, and to any helper process that left it (a sandboxed web
 * process may sit in a session of its own); resolves when none of them is left.
 */
export async function kill_all(running: Running): Promise<void> {
  const pid = running.driver.pid;
  running.dead = true;
  if (pid === undefined) return;
  try {
    process.kill(-pid, 'SIGKILL');
  } catch {
    // already gone
  }
  const helpers = [...new Set([...running.helpers, ...descendants(pid)])];
  for (const p of helpers) {
    try {
      process.kill(p, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  const end = Date.now() + 30_000;
  while ([pid, ...helpers].some(alive)) {
    if (Date.now() > end) throw new Error(`processes left after SIGKILL: ${[pid, ...helpers].filter(alive).join(' ')}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** What outlives the window's process group (see killHome). */
export function kill_strays(site: Site): void {
  killHome(site.env.HOME ?? '');
}

// ---- driving the counter ------------------------------------------------------------------------

/** Resolves once the counter takes clicks. */
export async function counter_ready(browser: Browser, ms = 120_000): Promise<void> {
  const end = Date.now() + ms;
  for (;;) {
    const ready = await browser
      .execute(() => document.querySelector('button[aria-label="Increase Members count"]') !== null)
      .catch(() => false);
    if (ready) return;
    if (Date.now() > end) throw new Error('the counter did not come up');
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * One ticket for `people` members, by the counter's own buttons: count, "Generate & Print Ticket",
 * confirm. Resolves when the confirmation has closed (the print follows once the ticket is on disk).
 */
export async function issue_ticket(browser: Browser, people: number, upi: boolean): Promise<void> {
  await browser.execute(
    async (n: number, by_upi: boolean) => {
      const q = (s: string) => document.querySelector<HTMLButtonElement>(s);
      const until = async (ok: () => boolean) => {
        const end = Date.now() + 20_000;
        while (!ok()) {
          if (Date.now() > end) throw new Error('the counter did not answer');
          await new Promise((r) => setTimeout(r, 5));
        }
      };
      const count = () => Number(/count: (\d+)/.exec(q('[aria-label^="Members count: "]')?.getAttribute('aria-label') ?? '')?.[1] ?? -1);
      q(by_upi ? 'button[aria-label="Pay by UPI"]' : 'button[aria-label="Pay by Cash"]')?.click();
      await until(() => count() >= 0);
      while (count() < n) {
        const before = count();
        q('button[aria-label="Increase Members count"]')!.click();
        await until(() => count() !== before);
      }
      await until(() => q(`button[aria-label^="Generate and print ticket for ${n}"]`)?.disabled === false);
      q(`button[aria-label^="Generate and print ticket for ${n}"]`)!.click();
      await until(() => q('button[aria-label^="Confirm and print ticket"]') !== null);
      q('button[aria-label^="Confirm and print ticket"]')!.click();
      await until(() => q('button[aria-label^="Confirm and print ticket"]') === null);
    },
    people,
    upi,
  );
}

/** Fills the side panel's fields as typing would (React reads the input events) and presses its add button. */
export async function add_side_entry(browser: Browser, kind: 'commission' | 'expense', n: number): Promise<void> {
  const fields: Record<string, string> =
    kind === 'commission'
      ? { 'Person\'s name': `Guide ${n}`, 'Phone number': String(9_000_000_000 + n), 'Commission amount (₹)': String(10 + (n % 90)) }
      : { 'Expense description': `Supplies ${n}`, 'Expense amount (₹)': String(5 + (n % 50)) };
  await browser.execute(
    async (values: Record<string, string>, button: string, section: string) => {
      const wait = async (ok: () => boolean, what: string) => {
        const end = Date.now() + 10_000;
        while (!ok()) {
          if (Date.now() > end) throw new Error(what);
          await new Promise((r) => setTimeout(r, 5));
        }
      };
      // The panel opens on its header.
      document.querySelector<HTMLButtonElement>(`button[aria-label="Expand ${section} section"]`)?.click();
      const first = Object.keys(values)[0]!;
      await wait(() => document.querySelector(`input[aria-label="${first}"]`) !== null, `no field ${first}`);
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      for (const [label, value] of Object.entries(values)) {
        const input = document.querySelector<HTMLInputElement>(`input[aria-label="${label}"]`);
        if (!input) throw new Error(`no field ${label}`);
        setter.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
      const add = () => document.querySelector<HTMLButtonElement>(`button[aria-label="${button}"]`);
      await wait(() => add()?.disabled === false, `${button} stays disabled`);
      add()!.click();
    },
    fields,
    kind === 'commission' ? 'Add commission' : 'Add expense',
    kind === 'commission' ? 'commission' : 'expenses',
  );
}

/** What the page does when the window is hidden: a local backup, a backup file and a mirror save. */
export function hide_page(browser: Browser): Promise<void> {
  return browser.execute(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
    delete (document as unknown as { visibilityState?: unknown }).visibilityState;
  });
}

// ---- checks -----------------------------------------------------------------------------------

export const is_db_temp = (name: string) => name.startsWith(`.${DB_FILE}.`);
export const is_backup_temp = (name: string) => name.startsWith('.') && name.includes('.bak.');
const list = (dir: string) => (existsSync(dir) ? readdirSync(dir) : []);

export const temp_files = (site: Site) => ({
  db: list(site.db_dir).filter(is_db_temp),
  backup: list(site.backup_dir).filter(is_backup_temp),
});

/** Ticket numbers whose PDF was written, and numbers printed more than once. */
export function printed_tickets(site: Site): { numbers: Set<string>; twice: string[] } {
  const numbers = new Set<string>();
  const twice: string[] = [];
  for (const name of list(site.print_dir)) {
    const m = TICKET_PDF.exec(name);
    if (!m) continue;
    numbers.add(m[1]!);
    if (m[2]) twice.push(m[1]!);
  }
  return { numbers, twice };
}

/** Names of the files left unreadable: the database file and every backup file must decrypt whole. */
/** The machine identifier the window keys its values to (the host's own answer). */
export async function machine_id(site: Site): Promise<string> {
  const env = { ...site.env };
  delete env.DISPLAY;
  return JSON.parse((await run(site.exe, ['--command', 'get_machine_id'], { env })).stdout) as string;
}

/** What values and backup files are encrypted under on the machine with this identifier. */
export const device_passphrase = (device_id: string) => build_setting('device_passphrase_prefix') + device_id.replace(/-/g, '').slice(0, 24);

export async function unreadable_files(site: Site, device_id: string): Promise<string[]> {
  const bad: string[] = [];
  const db = join(site.db_dir, DB_FILE);
  if (existsSync(db)) {
    const text = await openssl_open(db, build_setting('db_passphrase'));
    if (text === null || !parses_as_object(text)) bad.push(DB_FILE);
  }
  const passphrase = device_passphrase(device_id);
  for (const name of list(site.backup_dir).filter((n) => n.endsWith('.bak'))) {
    const text = await openssl_open(join(site.backup_dir, name), passphrase);
    if (text === null || !text.startsWith('ZQ1:') || !parses_as_object(text.slice(4))) bad.push(name);
  }
  return bad;
}

function parses_as_object(text: string): boolean {
  try {
    const value = JSON.parse(text) as unknown;
    return value !== null && typeof value === 'object';
  } catch {
    return false;
  }
}

/** The store as a restarted window holds it: the web view's own storage, read from the page. */
export async function read_local_store(browser: Browser): Promise<string> {
  return await browser.execute(
    () =>
      new Promise<string>((resolve, reject) => {
        // The local store's database and object store (store/local-store.ts).
        const open = indexedDB.open('qorv-local-store');
        open.onerror = () => reject(open.error ?? new Error('the local store would not open'));
        open.onsuccess = () => {
          const db = open.result;
          const tx = db.transaction('entries', 'readonly');
          const store = tx.objectStore('entries');
          const out: Record<string, unknown> = {};
          // The records and what opens them; local backups and ballast are large and not needed here.
          const wanted = /^zq(_ticket_transactions|_commissions|_expenses|__device_mid|_serial_\d+)$/;
          const keys = store.getAllKeys();
          keys.onsuccess = () => {
            for (const k of keys.result) {
              if (typeof k !== 'string' || !wanted.test(k)) continue;
              const value = store.get(k);
              value.onsuccess = () => {
                out[k] = value.result as unknown;
              };
            }
          };
          tx.onerror = () => reject(tx.error ?? new Error('the local store could not be read'));
          tx.oncomplete = () => {
            db.close();
            resolve(JSON.stringify(out));
          };
        };
      }),
  );
}

/** Minimal RFC 4180 reader: rows of fields. */
export function parse_csv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let field = '';
  let quoted = false;
  for (let i = text.charCodeAt(0) === 0xfeff ? 1 : 0; i < text.length; i++) {
    const c = text[i]!;
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        i++;
      }
      else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(field);
      field = '';
    }
    else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') i++;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else field += c;
  }
  if (field !== '' || row.length > 0) rows.push([...row, field]);
  return rows;
}

/**
 * The records of a snapshot as the recovery tool reads them (values decrypted under the identifier
 * the snapshot records): transactions' ticket numbers and the number of commissions and expenses.
 */
export async function export_records(site: Site, snapshot_json: string): Promise<{ tickets: string[]; commissions: number; expenses: number }> {
  const dir = join(site.root, 'check');
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir);
  const file = join(dir, 'snapshot.json');
  writeFileSync(file, snapshot_json);
  const env = { ...site.env };
  delete env.DISPLAY;
  await run(site.exe, ['--export', file, '--out', join(dir, 'out')], { env, maxBuffer: 64 << 20 });
  const table = (name: string) => parse_csv(readFileSync(join(dir, 'out', name), 'utf8'));
  const transactions = table('transactions.csv');
  const column = transactions[0]!.indexOf('ticket_number');
  if (column < 0) throw new Error('transactions.csv has no ticket_number column');
  return {
    tickets: transactions.slice(1).map((r) => r[column]!),
    commissions: table('commissions.csv').length - 1,
    expenses: table('expenses.csv').length - 1,
  };
}
