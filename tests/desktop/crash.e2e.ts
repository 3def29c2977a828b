// Crash test: the real window issues tickets (with commissions and expenses between them) and is
// killed with SIGKILL, whole process group at once, at random instants — also in the middle of a
// mirror save, a streamed database write and a backup file write. After every kill: the database file
// and every backup file decrypt whole with openssl; after every restart: every ticket whose PDF was
// written is in the store, no number was handed out twice, and no temporary file outlived the restart.
// SOAK_KILLS sets the number of kills (`make soak` runs 300); SOAK_SEED the earlier sales stored first.
import { copyFileSync, mkdirSync, mkdtempSync, statSync, watch } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { builtExe, invoke, removeSite, startXvfb, stopProcess } from './desktop';
import {
  add_side_entry,
  counter_ready,
  export_records,
  hide_page,
  issue_ticket,
  kill_all,
  kill_strays,
  launch,
  machine_id,
  note_processes,
  make_site,
  printed_tickets,
  read_local_store,
  seed_database_file,
  temp_files,
  unreadable_files,
  type Running,
  type Site,
} from './crash-harness';

const KILLS = Number(process.env.SOAK_KILLS ?? 10);
// A time limit for a long run on a slow machine: no new kill starts after it, and the tallies say how many were done.
const UNTIL = process.env.SOAK_MINUTES ? Date.now() + Number(process.env.SOAK_MINUTES) * 60_000 : Infinity;
const SEED = Number(process.env.SOAK_SEED ?? 500);
// Over the 4 Mi characters of one piece, so every save of the store is a streamed write.
const BALLAST = 5_000_000;

type Mode = 'burst' | 'print' | 'mirror' | 'stream' | 'backup' | 'startup';
const MODES: Mode[] = ['burst', 'print', 'mirror', 'stream', 'backup', 'startup'];

const random = (lo: number, hi: number) => lo + Math.floor(Math.random() * (hi - lo + 1));
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const tally = {
  kills: 0,
  by_mode: Object.fromEntries(MODES.map((m) => [m, 0])) as Record<Mode, number>,
  during_db_write: 0,
  during_backup_write: 0,
  tickets_issued: 0,
  tickets_lost: new Set<string>(),
  numbers_twice: new Set<string>(),
  files_unreadable: 0,
  temps_kept: 0,
  temps_taken: 0,
  backup_temps_left: 0,
  commissions: 0,
  expenses: 0,
};

let site: Site;
let xvfb: Awaited<ReturnType<typeof startXvfb>>;
let device_id: string;
let entries = 0;

beforeAll(async () => {
  const root = mkdtempSync(join(tmpdir(), 'qorv-crash-'));
  xvfb = await startXvfb();
  site = make_site(root, join(root, 'app', 'qorv-entry'), xvfb.display);
  copyFileSync(builtExe, site.exe);
  mkdirSync(site.backup_dir, { recursive: true });
  mkdirSync(site.print_dir, { recursive: true });
  await seed_database_file(site, SEED, BALLAST);
  device_id = await machine_id(site);
});

afterAll(async () => {
  if (site) kill_strays(site);
  if (xvfb) await stopProcess(xvfb.process);
  if (site && process.env.SOAK_KEEP !== '1') await removeSite(site.root, site.env.HOME ?? '');
});

/** Kills once `name` matches a file appearing in `dir` (after a random few ms), or after `ms` at the latest. */
function kill_on_file(app: Running, dir: string, match: (name: string, event: string) => boolean, lag: [number, number], ms: number): Promise<void> {
  return new Promise((done) => {
    let fired = false;
    const fire = (delay: number) => {
      if (fired) return;
      fired = true;
      watcher.close();
      clearTimeout(fallback);
      setTimeout(() => void kill_all(app).then(done, done), delay);
    };
    const watcher = watch(dir, (event, name) => {
      if (name && match(name, event)) fire(random(...lag));
    });
    const fallback = setTimeout(() => fire(0), ms);
  });
}

/** Tickets one after another, with a commission or an expense now and then, until the app is gone. */
async function keep_issuing(app: Running, limit = Infinity): Promise<void> {
  let failures = 0;
  for (let i = 0; i < limit && !app.dead; i++) {
    try {
      if (Math.random() < 0.3) await add_side_entry(app.browser, Math.random() < 0.5 ? 'commission' : 'expense', entries++);
      await issue_ticket(app.browser, random(1, 4), Math.random() < 0.3);
      failures = 0;
    } catch (error) {
      if (app.dead) return;
      // A driver hiccup on a loaded machine is not the app's fault; what counts is checked after the kill.
      console.warn('driving the counter failed once:', error instanceof Error ? error.message : error);
      if (++failures > 3) throw error;
    }
  }
}

/** Drives one life of the window in the given way and ends it with the kill. */
async function live_and_die(app: Running, mode: Mode): Promise<void> {
  switch (mode) {
    case 'startup': {
      // Killed while starting: restoring the database file, opening the store, the first save.
      await sleep(random(0, 4000));
      await kill_all(app);
      return;
    }
    case 'burst': {
      const killed = sleep(random(0, 20_000)).then(() => kill_all(app));
      await keep_issuing(app);
      await killed;
      return;
    }
    case 'print': {
      // Right as a ticket comes out of the printer: its record must already be on disk.
      const killed = kill_on_file(app, site.print_dir, (n) => n.endsWith('.pdf'), [0, 200], 180_000);
      await keep_issuing(app);
      await killed;
      return;
    }
    case 'mirror': {
      await keep_issuing(app, random(1, 3));
      // The save follows 500 ms after the last write; its snapshot is built and encrypted before it is handed over.
      await sleep(random(300, 2500));
      await kill_all(app);
      return;
    }
    case 'stream': {
      // Data going into a streamed save (the page's spare save stays empty until its last moment).
      const killed = kill_on_file(app, site.db_dir, (n, event) => n.endsWith('.part') && event === 'change', [0, 300], 20_000);
      await keep_issuing(app, random(1, 3));
      await killed;
      return;
    }
    case 'backup': {
      await keep_issuing(app, random(0, 2));
      const killed = kill_on_file(app, site.backup_dir, (n) => n.startsWith('.backup_'), [0, 5], 20_000);
      await hide_page(app.browser).catch(() => undefined);
      await killed;
      return;
    }
  }
}

/** What a restarted window must hold: every printed ticket, each number once. */
async function check_store(app: Running): Promise<void> {
  const records = await export_records(site, await read_local_store(app.browser));
  const stored = new Set(records.tickets);
  const printed = printed_tickets(site);
  for (const number of printed.numbers) if (!stored.has(number)) tally.tickets_lost.add(number);
  for (const number of printed.twice) tally.numbers_twice.add(number);
  const seen = new Set<string>();
  for (const number of records.tickets) {
    if (seen.has(number)) tally.numbers_twice.add(number);
    seen.add(number);
  }
  tally.tickets_issued = printed.numbers.size;
  // The host lists only finished backups: a killed writer's temporary file is never offered as one.
  const listed = await invoke(app.browser, 'list_backup_files');
  if (!listed.ok) throw new Error(`list_backup_files failed: ${listed.message}`);
  tally.temps_taken += (listed.value as string[]).filter((name) => !/^backup_\d{13}\.bak$/.test(name)).length;
  tally.commissions = records.commissions;
  tally.expenses = records.expenses;
}

function report(): string {
  const modes = MODES.map((m) => `${m} ${tally.by_mode[m]}`).join(', ');
  return [
    'crash test',
    `  kills                ${tally.kills} (${modes})`,
    `  during a db write    ${tally.during_db_write}`,
    `  during a backup write ${tally.during_backup_write}`,
    `  tickets issued       ${tally.tickets_issued}`,
    `  tickets lost         ${tally.tickets_lost.size}${tally.tickets_lost.size ? ` (${[...tally.tickets_lost].join(' ')})` : ''}`,
    `  numbers twice        ${tally.numbers_twice.size}${tally.numbers_twice.size ? ` (${[...tally.numbers_twice].join(' ')})` : ''}`,
    `  files unreadable     ${tally.files_unreadable}`,
    `  temp files kept      ${tally.temps_kept} (database folder)`,
    `  temp files listed    ${tally.temps_taken}`,
    `  backup temp files    ${tally.backup_temps_left} (left by killed backup writes; never listed or read)`,
    `  commissions, expenses stored ${tally.commissions}, ${tally.expenses}`,
  ].join('\n');
}

it(`loses nothing when killed (SOAK_KILLS=${KILLS})`, { timeout: 600_000 + Math.min(KILLS * 120_000, UNTIL - Date.now()) }, async () => {
  let left_behind: string[] = [];
  let round: Mode[] = [];
  for (let kill = 0; kill <= KILLS; kill++) {
    const last = kill === KILLS || Date.now() > UNTIL;
    const t0 = Date.now();
    const app = await launch(site);
    const t1 = Date.now();
    let t_ready = t1;
    let t_checked = t1;
    // Every way of dying comes once per round, in a fresh order; the instants within are random.
    if (kill % MODES.length === 0) round = [...MODES].sort(() => Math.random() - 0.5);
    const mode = round[kill % MODES.length]!;
    if (mode !== 'startup' || last) {
      await counter_ready(app.browser);
      t_ready = Date.now();
      await check_store(app);
      t_checked = Date.now();
      // A killed writer's temporary file is removed by the next start.
      const now = temp_files(site).db;
      tally.temps_kept += left_behind.filter((name) => now.includes(name)).length;
    }
    note_processes(app);
    if (last) {
      await kill_all(app);
      kill_strays(site);
      break;
    }
    const before = temp_files(site);
    await live_and_die(app, mode);
    kill_strays(site);
    tally.kills++;
    tally.by_mode[mode]++;
    // A write was under way when the kill came if its temporary file is new.
    const after = temp_files(site);
    // (The page keeps an empty streamed save begun at start-up for its last moment: only one with data is a write.)
    const written = (dir: string) => (n: string) => statSync(join(dir, n), { throwIfNoEntry: false })?.size;
    const temps = {
      db: after.db.filter((n) => !before.db.includes(n)).filter(written(site.db_dir)),
      backup: after.backup.filter((n) => !before.backup.includes(n)),
    };
    if (temps.db.length > 0) tally.during_db_write++;
    if (temps.backup.length > 0) tally.during_backup_write++;
    tally.backup_temps_left = after.backup.length;
    left_behind = after.db;
    const bad = await unreadable_files(site, device_id);
    tally.files_unreadable += bad.length;
    if (bad.length > 0) console.error(`after kill ${kill + 1} (${mode}): unreadable ${bad.join(', ')}`);
    const writes = `${temps.db.length ? ' db write' : ''}${temps.backup.length ? ' backup write' : ''}`;
    process.stdout.write(`kill ${kill + 1}/${KILLS} ${mode}${writes}: start ${t1 - t0} ms, ready ${t_ready - t1} ms, check ${t_checked - t_ready} ms, life ${Date.now() - t_checked} ms, ${tally.tickets_issued} tickets\n`);
  }
  console.log(report());
  expect(tally.tickets_lost.size, report()).toBe(0);
  expect(tally.numbers_twice.size, report()).toBe(0);
  expect(tally.files_unreadable, report()).toBe(0);
  expect(tally.temps_kept, report()).toBe(0);
  expect(tally.temps_taken, report()).toBe(0);
  // A kill as a ticket comes out needs one printed first.
  if (tally.by_mode.print > 0) expect(tally.tickets_issued, report()).toBeGreaterThan(0);
});
