// Closing the window right after a ticket (here as a session that ends does it, with SIGTERM): the
// window waits until the page has put the ticket on disk and in the database file, then goes.
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { builtExe, removeSite, startXvfb, stopProcess } from './desktop';
import { alive, build_setting, counter_ready, DB_FILE, export_records, issue_ticket, kill_all, kill_strays, launch, make_site, note_processes, openssl_open, window_log, type Site } from './crash-harness';

let site: Site;
let xvfb: Awaited<ReturnType<typeof startXvfb>>;

beforeAll(async () => {
  const root = mkdtempSync(join(tmpdir(), 'qorv-close-'));
  xvfb = await startXvfb();
  site = make_site(root, join(root, 'app', 'qorv-entry'), xvfb.display);
  copyFileSync(builtExe, site.exe);
  mkdirSync(site.print_dir, { recursive: true });
});

afterAll(async () => {
  if (site) kill_strays(site);
  if (xvfb) await stopProcess(xvfb.process);
  if (site) await removeSite(site.root, site.env.HOME ?? '');
});

it('tickets confirmed just before SIGTERM are in the database file the closed window leaves', async () => {
  const app = await launch(site);
  try {
    await counter_ready(app.browser);
    await issue_ticket(app.browser, 2, false);
    await issue_ticket(app.browser, 3, true);
    // Within the mirror's half-second wait: without the close path the file would not have them yet.
    note_processes(app);
    const window_pid = app.helpers.find((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0] === site.exe;
      } catch {
        return false;
      }
    });
    expect(window_pid).toBeDefined();
    process.kill(window_pid!, 'SIGTERM');
    const end = Date.now() + 60_000;
    while (alive(window_pid!) && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
    expect(alive(window_pid!)).toBe(false);

    const text = await openssl_open(join(site.db_dir, DB_FILE), build_setting('db_passphrase'));
    // What the window said on its way out, should the file not be there.
    expect(text, existsSync(window_log(site)) ? readFileSync(window_log(site), 'utf8').slice(-4000) : 'no window log').not.toBeNull();
    const { tickets } = await export_records(site, text!);
    expect(tickets.map((t) => t.slice(-3)).sort()).toEqual(['001', '002']);
  } finally {
    await kill_all(app);
  }
});
