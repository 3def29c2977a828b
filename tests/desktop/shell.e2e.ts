// The desktop window: pages from the compiled-in asset table under their policy, the host bridge,
// and the navigation lock.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke, repoRoot, startDesktop, waitFor, type Desktop } from './desktop';

const csp = "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; font-src 'self' data:";
const productName = (JSON.parse(readFileSync(join(repoRoot, 'build-settings.json'), 'utf8')) as { product_name: string }).product_name;

let desktop: Desktop;

beforeAll(async () => {
  desktop = await startDesktop();
});

afterAll(async () => {
  await desktop?.stop();
});

const pageState = () =>
  desktop.browser.execute(() =>
    fetch(location.href).then(async (r) => ({
      href: location.href,
      title: document.title,
      csp: r.headers.get('content-security-policy'),
      served: await r.text(),
      bridge: typeof (window as unknown as { qorvHost?: unknown }).qorvHost,
    })),
  );

describe('pages', () => {
  it('opens the start page from the asset table, under the policy, with the bridge', async () => {
    const { browser } = desktop;
    await waitFor('start page', async () => (await browser.getUrl()).startsWith('app://localhost/'));
    const state = await pageState();
    expect(state.href).toBe('app://localhost/index.html');
    expect(state.csp).toBe(csp);
    expect(state.bridge).toBe('object');
    expect(await browser.getTitle()).toContain(productName);

    // The policy is enforced, not only sent: an inline script does not run, eval does.
    const enforced = await browser.execute(() => {
      const w = window as unknown as { inlineRan?: boolean };
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true';
      document.head.append(script);
      return { inline: w.inlineRan === true, evalWorks: eval('1 + 1') === 2 };
    });
    expect(enforced).toEqual({ inline: false, evalWorks: true });

    // The window draws on the CPU: its shadows are drawn without blur.
    const look = await browser.execute(() => ({
      marked: document.documentElement.hasAttribute('data-desktop'),
      shadow: getComputedStyle(document.documentElement).getPropertyValue('--shadow-lg').trim(),
    }));
    expect(look).toEqual({ marked: true, shadow: '0 4px 0 #0009, 0 0 0 1px #0006' });
  });

  it.each([
    ['/admin', 'admin/index.html', 'Admin'],
    ['/contact/', 'contact/index.html', 'Contact'],
    ['/no/such/page?x=1', 'index.html', productName],
  ])('serves %s from %s', async (path, file, title) => {
    const { browser } = desktop;
    await browser.url(`app://localhost${path}`);
    const state = await pageState();
    expect(state.csp).toBe(csp);
    expect(state.bridge).toBe('object');
    expect(state.title).toContain(title);
    const fileText = await browser.execute((f: string) => fetch(`/${f}`).then((r) => r.text()), file);
    expect(state.served).toBe(fileText);
  });
});

describe('bridge', () => {
  beforeAll(async () => {
    await desktop.browser.url('app://localhost/');
  });

  it('answers commands and rejects with the error text', async () => {
    const { browser } = desktop;
    expect(await invoke(browser, 'paths_configured')).toEqual({ ok: true, value: false });
    expect(await invoke(browser, 'paths_configured', { ignored: 1 })).toEqual({ ok: true, value: false });
    expect(await invoke(browser, 'Paths_Configured')).toEqual({
      ok: false,
      message: 'Command Paths_Configured not found',
      isError: true,
    });
    const missing = await invoke(browser, 'set_data_paths', { backupDir: '' });
    expect(missing.ok).toBe(false);
    expect(missing.message).toMatch(/set_data_paths.*dbDir|dbDir.*set_data_paths/);
  });

  it('refuses arguments nested deeper than any command takes, and goes on answering', async () => {
    const { browser } = desktop;
    const answer = await browser.execute(() => {
      const handler = (window as unknown as { webkit: { messageHandlers: { qorvHost: { postMessage(m: string): Promise<unknown> } } } })
        .webkit.messageHandlers.qorvHost;
      const deep = '['.repeat(100_000) + ']'.repeat(100_000);
      return handler.postMessage(`{"name": "save_db", "args": {"data": ${deep}}}`).then(
        () => 'answered',
        (error: Error) => error.message,
      );
    });
    expect(answer).toBe('Host request nested too deeply: more than 64 levels');
    expect(await invoke(browser, 'paths_configured')).toEqual({ ok: true, value: false });
  });

  it('answers back-to-back calls in order, each seeing the one before on disk', async () => {
    const { browser } = desktop;
    expect(await invoke(browser, 'accept_default_paths')).toEqual({ ok: true, value: null });
    const results = await browser.execute(() => {
      const host = (window as unknown as { qorvHost: { invoke(n: string, a?: unknown): Promise<unknown> } }).qorvHost;
      const order: string[] = [];
      const track = (label: string, p: Promise<unknown>) => p.then((v) => (order.push(label), v));
      return Promise.all([
        track('save', host.invoke('save_backup_file', { filename: 'backup_1765000000000.bak', data: 'one' })),
        track('list', host.invoke('list_backup_files')),
        track('load', host.invoke('load_backup_file', { filename: 'backup_1765000000000.bak' })),
        track('delete', host.invoke('delete_backup_file', { filename: 'backup_1765000000000.bak' })),
        track('list again', host.invoke('list_backup_files')),
      ]).then((answers) => ({ answers, order }));
    });
    expect(results.order).toEqual(['save', 'list', 'load', 'delete', 'list again']);
    // The page may keep backups of its own in the same folder; only ours matters here.
    const [saved, listed, loaded, deleted, listedAgain] = results.answers as [unknown, string[], unknown, unknown, string[]];
    expect([saved, loaded, deleted]).toEqual([null, 'one', null]);
    expect(listed).toContain('backup_1765000000000.bak');
    expect(listedAgain).not.toContain('backup_1765000000000.bak');
    expect(await invoke(browser, 'paths_configured')).toEqual({ ok: true, value: true });
    expect(existsSync(join(desktop.exeDir, 'paths.json'))).toBe(true);
  });

  it('holds later calls while the folder picker is open, then answers them in order', async () => {
    const { browser, xdotool, root } = desktop;
    const visibleWindows = async () =>
      (await xdotool('search', '--onlyvisible', '--classname', 'qorv-entry').catch(() => '')).split('\n').filter(Boolean);
    const before = await visibleWindows();
    await browser.execute(() => {
      const w = window as unknown as {
        qorvHost: { invoke(n: string, a?: unknown): Promise<unknown> };
        picked?: Promise<unknown>;
        order: string[];
      };
      w.order = [];
      w.picked = Promise.all([
        w.qorvHost.invoke('pick_folder').then((v) => (w.order.push('pick'), v)),
        w.qorvHost.invoke('paths_configured').then((v) => (w.order.push('configured'), v)),
      ]);
    });
    const dialog = await waitFor('the folder dialog', async () => (await visibleWindows()).find((id) => !before.includes(id)));
    // The second call waits for the dialog: it must not have been served inside the dialog's loop.
    expect(await browser.execute(() => (window as unknown as { order: string[] }).order)).toEqual([]);

    // No window manager here: focus the dialog, leave "Recent" for a folder, then type the path.
    await xdotool('windowfocus', '--sync', dialog);
    await xdotool('key', 'alt+Home');
    await xdotool('key', 'ctrl+l');
    await xdotool('type', '--delay', '20', `${root}/`);
    await xdotool('key', 'Return');
    const picked = await browser.execute(() => (window as unknown as { picked: Promise<unknown> }).picked);
    const order = await browser.execute(() => (window as unknown as { order: string[] }).order);
    expect(order).toEqual(['pick', 'configured']);
    expect(picked).toEqual([root, true]);
  });
  it('saves a report through the save dialog, and answers false when it is cancelled', async () => {
    const { browser, xdotool, root } = desktop;
    const visibleWindows = async () =>
      (await xdotool('search', '--onlyvisible', '--classname', 'qorv-entry').catch(() => '')).split('\n').filter(Boolean);
    const save = async (keys: () => Promise<void>) => {
      const before = await visibleWindows();
      await browser.execute(() => {
        const w = window as unknown as { qorvHost: { invoke(n: string, a?: unknown): Promise<unknown> }; saved?: Promise<unknown> };
        w.saved = w.qorvHost.invoke('save_report_file', {
          defaultName: 'Sales Report.pdf',
          dataB64: btoa('%PDF-report'),
          filterName: 'PDF Document',
          filterExt: 'pdf',
        });
      });
      const dialog = await waitFor('the save dialog', async () => (await visibleWindows()).find((id) => !before.includes(id)));
      await xdotool('windowfocus', '--sync', dialog);
      await keys();
      return browser.execute(() => (window as unknown as { saved: Promise<unknown> }).saved);
    };

    const target = join(root, 'Sales Report.pdf');
    // The suggested name is already in the name field: only the folder is typed before it.
    const saved = await save(async () => {
      await xdotool('key', 'Home');
      await xdotool('type', '--delay', '20', `${root}/`);
      await xdotool('key', 'Return');
    });
    expect(saved).toBe(true);
    expect(readFileSync(target, 'utf8')).toBe('%PDF-report');

    expect(await save(() => xdotool('key', 'Escape').then(() => undefined))).toBe(false);
  });
});

describe('navigation lock', () => {
  it.each(['https://example.org/', 'file:///etc/hostname', 'app://localhost.example/', 'data:text/html,x', 'about:config'])(
    'stays on the application when the page goes to %s',
    async (target) => {
      const { browser } = desktop;
      await browser.url('app://localhost/');
      await browser.execute((t: string) => {
        location.href = t;
      }, target);
      await new Promise((r) => setTimeout(r, 500));
      expect(await browser.getUrl()).toBe('app://localhost/');
      expect((await invoke(browser, 'paths_configured')).ok).toBe(true);
    },
  );
});
