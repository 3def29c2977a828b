// The admin console's Backup tab in the real window: folders picked in the GTK folder dialog and kept
// in paths.json, "Backup Now" writing into the chosen folder, a restore bringing settings back; and the
// console reachable only through the application's own origin.
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { createServer, request, type IncomingHttpHeaders } from 'node:http';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { freePort, startDesktop, waitFor, type Desktop } from './desktop';
import { build_setting, device_passphrase, openssl_open } from './crash-harness';

const run = promisify(execFile);
const PASSWORD = 'desk-admin-51';
let desktop: Desktop;
let chosen_db: string;
let chosen_backups: string;

beforeAll(async () => {
  desktop = await startDesktop();
  chosen_db = join(desktop.root, 'chosen', 'database');
  chosen_backups = join(desktop.root, 'chosen', 'backups');
  mkdirSync(chosen_db, { recursive: true });
  mkdirSync(chosen_backups, { recursive: true });
});

afterAll(async () => {
  await desktop?.stop();
});

const by_text = (tag: string, text: string) => `//${tag}[normalize-space(.)="${text}"]`;
const input_labelled = (label: string) => `//input[@id=//label[normalize-space(.)="${label}"]/@for]`;

/** Clicks in the page (a click that opens a native dialog must not wait for it). */
async function click(xpath: string): Promise<void> {
  await waitFor(`${xpath} to be usable`, async () =>
    desktop.browser.execute((x: string) => {
      const node = document.evaluate(x, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue as HTMLButtonElement | null;
      if (!node || node.disabled) return false;
      node.click();
      return true;
    }, xpath),
  60_000);
}

const shown = (xpath: string) =>
  desktop.browser.execute(
    (x: string) => document.evaluate(x, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue !== null,
    xpath,
  );

const value_of = (xpath: string) =>
  desktop.browser.execute(
    (x: string) => (document.evaluate(x, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue as HTMLInputElement | null)?.value ?? null,
    xpath,
  );

/** Types into a React field as the input events of typing would (WebDriver's own typing misjudges these fields here). */
async function type_into(xpath: string, text: string): Promise<void> {
  await waitFor(`${xpath} to take text`, async () =>
    desktop.browser.execute(
      (x: string, t: string) => {
        const input = document.evaluate(x, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue as HTMLInputElement | null;
        if (!input || input.disabled) return false;
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, t);
        input.dispatchEvent(new Event('input', { bubbles: true }));
        return true;
      },
      xpath,
      text,
    ),
  60_000);
}

/** Presses the button that opens the folder dialog and types `folder` into the dialog. */
async function pick_folder_with(button: string, folder: string): Promise<void> {
  const { xdotool } = desktop;
  const windows = async () =>
    (await xdotool('search', '--onlyvisible', '--classname', 'qorv-entry').catch(() => '')).split('\n').filter(Boolean);
  const before = await windows();
  await click(button);
  const dialog = await waitFor('the folder dialog', async () => (await windows()).find((id) => !before.includes(id)), 60_000);
  // No window manager here: focus the dialog, leave "Recent" for a folder, then type the path.
  await xdotool('windowfocus', '--sync', dialog);
  await xdotool('key', 'alt+Home');
  await xdotool('key', 'ctrl+l');
  await xdotool('type', '--delay', '20', `${folder}/`);
  await xdotool('key', 'Return');
  await waitFor('the dialog to close', async () => !(await windows()).includes(dialog), 30_000);
}

async function open_backup_tab(): Promise<void> {
  const { browser } = desktop;
  // The first start asks for the folders; the defaults first, the console changes them.
  await click('//div[@role="dialog"]//button[contains(., "Use Defaults")]');
  await waitFor('the chooser to close', async () => !(await shown('//div[@role="dialog"]')), 30_000);
  await browser.url('app://localhost/admin');
  await type_into('//input[@id="admin-username"]', 'admin');
  await type_into(input_labelled('Password'), build_setting('default_admin_password'));
  await click(by_text('button', 'Login'));
  await type_into(input_labelled('New Password'), PASSWORD);
  await type_into(input_labelled('Confirm Password'), PASSWORD);
  await click(by_text('button', 'Set Password & Continue'));
  await waitFor('the console', () => shown(by_text('h1', 'Admin Panel')), 60_000);
  await click('//button[@role="tab" and normalize-space(.)="Backup"]');
}

describe('Backup tab', () => {
  it('keeps the folders picked in the folder dialog in paths.json', async () => {
    await open_backup_tab();
    await pick_folder_with('//button[@aria-label="Choose database folder"]', chosen_db);
    await pick_folder_with('//button[@aria-label="Choose backup folder"]', chosen_backups);
    await waitFor('the picked folders shown', async () => (await value_of(input_labelled('Database folder'))) === chosen_db);
    expect(await value_of(input_labelled('Backup folder'))).toBe(chosen_backups);

    await click(by_text('button', 'Save Storage Paths'));
    await waitFor('the saved notice', () => shown('//*[contains(., "Paths saved. Restart the app to apply the new locations.")]'));
    const paths = JSON.parse(readFileSync(join(desktop.exeDir, 'paths.json'), 'utf8')) as unknown;
    expect(paths).toEqual({ db_dir: chosen_db, backup_dir: chosen_backups });
  });

  it('writes "Backup Now" into the chosen backup folder, encrypted under the device passphrase', async () => {
    // The folder in effect before the choice may already hold the start-up's automatic backup;
    // no backup of this click lands there.
    const fallback = join(desktop.exeDir, 'data', 'backups');
    const backups_in = (dir: string) => (existsSync(dir) ? readdirSync(dir).filter((n) => n.endsWith('.bak')).sort() : []);
    const fallback_before = backups_in(fallback);
    await click(by_text('button', 'Backup Now'));
    await waitFor('the status', () => shown('//*[normalize-space(.)="Backup created — 1 backup(s) stored."]'), 60_000);
    const files = readdirSync(chosen_backups).filter((n) => n.endsWith('.bak'));
    expect(files).toHaveLength(1);
    expect(files[0]).toMatch(/^backup_\d{13}\.bak$/);
    expect(backups_in(fallback)).toEqual(fallback_before);

    const device_id = (await run(join(desktop.exeDir, 'qorv-entry'), ['--command', 'get_machine_id'], { env: desktop.env })).stdout;
    const text = await openssl_open(join(chosen_backups, files[0]!), device_passphrase(JSON.parse(device_id) as string));
    expect(text?.startsWith('ZQ1:')).toBe(true);
    const snapshot = JSON.parse(text!.slice(4)) as { settings: { currency_symbol: string }; credentials: unknown };
    expect(snapshot.settings.currency_symbol).toBe('₹');
    expect(JSON.stringify(snapshot.credentials)).not.toContain(PASSWORD);
  });

  it('brings the settings of the backup back on restore, and they stay after a reload', async () => {
    const symbol = '//input[@id="currency-symbol"]';
    await click('//button[@role="tab" and normalize-space(.)="Prices"]');
    await type_into(symbol, 'Rs.');
    await click(by_text('button', 'Save Settings'));
    await waitFor('saved', () => shown(by_text('button', 'Saved!')));

    await click('//button[@role="tab" and normalize-space(.)="Backup"]');
    await click(by_text('button', 'Restore'));
    await click(by_text('button', 'Yes, Restore'));
    await waitFor('the restore status', () => shown('//*[normalize-space(.)="Data restored successfully."]'), 60_000);

    await click('//button[@role="tab" and normalize-space(.)="Prices"]');
    expect(await value_of(symbol)).toBe('₹');
    await desktop.browser.refresh();
    await click('//button[@role="tab" and normalize-space(.)="Prices"]');
    await waitFor('the restored symbol after a reload', async () => (await value_of(symbol)) === '₹');
  });
});

describe('the console’s origin', () => {
  it('loads no page of another origin into the window, so none reaches the bridge', async () => {
    // A hostile page that would change the folders through the bridge if it ever ran in the window.
    const requests: string[] = [];
    const hostile = createServer((req, res) => {
      requests.push(req.url ?? '');
      res.setHeader('content-type', 'text/html');
      res.end(`<!doctype html><script>
        window.webkit?.messageHandlers?.qorvHost?.postMessage(JSON.stringify({ name: 'set_data_paths', args: { dbDir: '/tmp/stolen', backupDir: '' } }));
        fetch('/ran?bridge=' + typeof window.qorvHost);
      </script>`);
    });
    const port = await freePort();
    await new Promise<void>((ok) => hostile.listen(port, '127.0.0.1', ok));
    const paths_before = readFileSync(join(desktop.exeDir, 'paths.json'), 'utf8');
    try {
      const { browser } = desktop;
      await browser.url('app://localhost/admin');
      const foreign = `http://127.0.0.1:${port}/admin/`;
      const settled = await browser.execute(
        (url: string) =>
          new Promise<string[]>((resolve) => {
            const seen: string[] = [];
            const frame = document.createElement('iframe');
            frame.addEventListener('load', () => seen.push('frame loaded'));
            frame.src = url;
            document.body.append(frame);
            const popup = window.open(url);
            seen.push(popup ? 'popup opened' : 'popup refused');
            // A blocked frame stays empty; give a permitted one the time a local page needs.
            setTimeout(() => {
              let inside: string;
              try {
                inside = frame.contentWindow?.location.href ?? 'none';
              } catch {
                inside = 'cross-origin document';
              }
              seen.push(`frame holds ${inside}`);
              popup?.close();
              resolve(seen);
            }, 3000);
          }),
        foreign,
      );
      expect(settled).not.toContain('frame holds cross-origin document');
      expect(requests).toEqual([]);
      expect(readFileSync(join(desktop.exeDir, 'paths.json'), 'utf8')).toBe(paths_before);
      expect(await browser.getUrl()).toBe('app://localhost/admin');
    } finally {
      await new Promise((ok) => hostile.close(ok));
    }
  });

  it('serves /admin in browser mode only to requests addressed to the served host and port', async () => {
    const port = await freePort();
    const serve = spawn(join(desktop.exeDir, 'qorv-entry'), ['--serve', '--port', String(port)], { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] });
    try {
      await waitFor('the server', async () => (await get(port, `127.0.0.1:${port}`, '/admin/')).status === 200);
      const own = await get(port, `127.0.0.1:${port}`, '/admin/');
      expect(own.body).toContain('<div id="root">');
      // A name that resolves to the loopback address (DNS rebinding) or another port is not this origin.
      for (const host of [`evil.example:${port}`, `localhost:${port}`, `127.0.0.1:${port + 1}`]) {
        const answer = await get(port, host, '/admin/');
        expect({ host, status: answer.status, admin: answer.body.includes('<div id="root">') }).toEqual({ host, status: 421, admin: false });
      }
    } finally {
      serve.kill('SIGTERM');
    }
  });
});

function get(port: number, host: string, path: string): Promise<{ status: number; headers: IncomingHttpHeaders; body: string }> {
  return new Promise((ok, fail) => {
    const req = request({ host: '127.0.0.1', port, path, headers: { host } }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk: string) => (body += chunk));
      res.on('end', () => ok({ status: res.statusCode ?? 0, headers: res.headers, body }));
    });
    req.on('error', fail);
    req.end();
  });
}
