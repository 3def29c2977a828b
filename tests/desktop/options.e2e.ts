// The executable's options, run as a user would: exit status, standard output and standard error.
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { builtExe } from './desktop';

const csp = "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; font-src 'self' data:";
let root: string;
let exe: string;
let env: NodeJS.ProcessEnv;

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'qorv-options-'));
  mkdirSync(join(root, 'app'));
  exe = join(root, 'app', 'qorv-entry');
  copyFileSync(builtExe, exe);
  const home = join(root, 'home');
  env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_CONFIG_HOME: join(home, '.config') };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
});

afterAll(() => rmSync(root, { recursive: true, force: true }));

it.each([
  { args: ['--bogus'], status: 2, stderr: /unknown option: --bogus[\s\S]*usage:/ },
  { args: ['--port', '9000'], status: 2, stderr: /usage:/ },
  { args: ['--serve', '--port', '70000'], status: 2, stderr: /invalid port/ },
  { args: ['--serve', '--automation'], status: 2, stderr: /usage:/ },
  { args: ['--command'], status: 2, stderr: /needs a value/ },
  { args: ['--command', 'paths_configured'], status: 0, stdout: /^false\n$/ },
  { args: ['--command', 'get_data_paths', '{}'], status: 0, stdout: /"db_dir":".*\/app\/data"/ },
  { args: ['--command', 'Paths_configured'], status: 1, stderr: /^Command Paths_configured not found\n$/ },
  { args: ['--command', 'set_data_paths', '{"dbDir": null, "backupDir": ""}'], status: 1, stderr: /dbDir/ },
  { args: ['--command', 'get_data_paths', '{bad'], status: 1, stderr: /invalid JSON argument/ },
  { args: ['--command', 'pick_folder'], status: 1, stderr: /pick_folder opens a dialog/ },
  { args: ['--command', 'get_data_paths', '['.repeat(65) + ']'.repeat(65)], status: 1, stderr: /nested too deeply/ },
  { args: ['--export'], status: 2, stderr: /--export needs a value/ },
  { args: ['--out', 'x'], status: 2, stderr: /belong to --export/ },
  { args: ['--export', 'x', '--serve'], status: 2, stderr: /--export cannot be combined/ },
  { args: ['--export', '/no/such/file'], status: 1, stderr: /^qorv-entry: cannot read \/no\/such\/file: No such file/ },
  { args: ['--command', 'save_report_file', '{}'], status: 1, stderr: /save_report_file opens a dialog/ },
  { args: [], status: 101, stderr: /^running the application failed/ }, // no display
])('$args exits $status', ({ args, status, stdout, stderr }) => {
  const result = spawnSync(exe, args, { env, encoding: 'utf8', timeout: 20_000 });
  expect(result.status).toBe(status);
  if (stdout) expect(result.stdout).toMatch(stdout);
  if (stderr) expect(result.stderr).toMatch(stderr);
});

it('--serve answers on 127.0.0.1 with the path rules and the policy', async () => {
  const server = spawn(exe, ['--serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const address = await new Promise<string>((ok, fail) => {
      server.once('exit', (code) => fail(new Error(`exited with ${code}`)));
      server.stdout.on('data', (chunk: Buffer) => {
        const match = /^http:\/\/127\.0\.0\.1:\d+\/$/m.exec(chunk.toString());
        if (match) ok(match[0]);
      });
    });
    const admin = await fetch(`${address}admin`);
    expect(admin.status).toBe(200);
    expect(admin.headers.get('content-security-policy')).toBe(csp);
    expect(await admin.text()).toBe(await (await fetch(`${address}admin/index.html`)).text());
    const unknown = await fetch(`${address}no/such/page`);
    expect(await unknown.text()).toBe(await (await fetch(`${address}index.html`)).text());
    expect((await fetch(address, { method: 'POST', body: 'x' })).status).toBe(405);
  } finally {
    server.kill();
  }
});
