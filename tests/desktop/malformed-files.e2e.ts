// Broken files in front of the real executable: every command that reads them answers what it
// should (or a clear error), nothing crashes or hangs, and the file that was there is still there.
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { builtExe, repoRoot } from './desktop';

const settings = JSON.parse(readFileSync(join(repoRoot, 'build-settings.json'), 'utf8')) as Record<string, string>;
let root: string;
let app: string;
let data: string;
let exe: string;
let env: NodeJS.ProcessEnv;

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'qorv-malformed-'));
  app = join(root, 'app');
  data = join(app, 'data');
  mkdirSync(app);
  exe = join(app, 'qorv-entry');
  copyFileSync(builtExe, exe);
  const home = join(root, 'home');
  env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, '.local/share'), XDG_DOCUMENTS_DIR: join(home, 'Documents') };
  delete env.DISPLAY;
});

afterAll(() => rmSync(root, { recursive: true, force: true }));

beforeEach(() => {
  rmSync(data, { recursive: true, force: true });
  rmSync(join(app, 'paths.json'), { force: true });
  rmSync(join(root, 'out'), { recursive: true, force: true });
  mkdirSync(join(data, 'backups'), { recursive: true });
});

const seal = (text: string, passphrase: string) =>
  execFileSync('openssl', ['enc', '-aes-256-cbc', '-md', 'md5', '-a', '-A', '-pass', `pass:${passphrase}`], { input: text, encoding: 'utf8' });

function run(...args: string[]) {
  const result = spawnSync(exe, args, { env, encoding: 'utf8', timeout: 60_000, maxBuffer: 64 << 20 });
  // A crash, a sanitizer report or a hang (killed by the timeout) all fail here.
  expect(result.signal, `${args.join(' ')} ended by a signal`).toBeNull();
  expect([0, 1]).toContain(result.status);
  expect(result.stderr).not.toMatch(/terminate called|Sanitizer|Segmentation/);
  return result;
}

const command = (name: string, args: object = {}) => run('--command', name, JSON.stringify(args));
const defaults = () => ({ db_dir: data, backup_dir: join(data, 'backups') });
const sealed_snapshot = JSON.stringify({ zq_ticket_transactions: '[]' });

const broken: { kind: string; bytes: string | Buffer }[] = [
  { kind: 'empty', bytes: '' },
  { kind: 'truncated', bytes: seal(sealed_snapshot, settings.db_passphrase!).slice(0, 30) },
  { kind: 'not UTF-8', bytes: Buffer.from([0x55, 0x32, 0xff, 0xfe, 0x00, 0x41]) },
  { kind: 'under another passphrase', bytes: seal(sealed_snapshot, 'not-the-passphrase') },
  { kind: 'not JSON inside', bytes: seal('hello, not JSON', settings.db_passphrase!) },
  { kind: 'huge', bytes: 'A'.repeat(24 << 20) },
];

describe.each(broken)('a $kind file', ({ kind, bytes }) => {
  it('paths.json: the default folders apply and the file stays', () => {
    const file = join(app, 'paths.json');
    writeFileSync(file, kind === 'huge' ? `{"db_dir": "/x", "pad": "${'x'.repeat(2 << 20)}"}` : bytes);
    const before = readFileSync(file);
    expect(command('paths_configured').stdout).toBe('true\n');
    expect(JSON.parse(command('get_data_paths').stdout)).toEqual(defaults());
    expect(readFileSync(file).equals(before)).toBe(true);
  });

  it('database file: load_db hands it over as it is or says why not; --export writes nothing', () => {
    const file = join(data, 'gatewise-data.enc');
    writeFileSync(file, bytes);
    const before = readFileSync(file);
    const loaded = command('load_db');
    if (kind === 'not UTF-8') {
      expect(loaded.status).toBe(1);
      expect(loaded.stderr).toBe('stream did not contain valid UTF-8\n');
    } else {
      expect(loaded.status).toBe(0);
      expect(JSON.parse(loaded.stdout)).toBe(before.toString());
    }
    const exported = run('--export', file, '--out', join(root, 'out'));
    expect(exported.status).toBe(1);
    expect(exported.stderr).toMatch(/^qorv-entry: cannot (read|export) /);
    expect(existsSync(join(root, 'out'))).toBe(false);
    expect(readFileSync(file).equals(before)).toBe(true);
  });

  it('backup file: load_backup_file the same, listing and its neighbours untouched', () => {
    const file = join(data, 'backups', 'backup_1700000000000.bak');
    writeFileSync(file, bytes);
    writeFileSync(join(data, 'backups', 'backup_1700000000001.bak'), 'neighbour');
    const before = readFileSync(file);
    const loaded = command('load_backup_file', { filename: 'backup_1700000000000.bak' });
    expect(loaded.status).toBe(kind === 'not UTF-8' ? 1 : 0);
    expect(JSON.parse(command('list_backup_files').stdout)).toEqual(['backup_1700000000001.bak', 'backup_1700000000000.bak']);
    expect(run('--export', file, '--out', join(root, 'out')).status).toBe(1);
    expect(existsSync(join(root, 'out'))).toBe(false);
    expect(readFileSync(file).equals(before)).toBe(true);
    expect(readFileSync(join(data, 'backups', 'backup_1700000000001.bak'), 'utf8')).toBe('neighbour');
  });
});

it('a stored value that is not cipher text is listed and the rest is still written', () => {
  const file = join(data, 'gatewise-data.enc');
  const record = seal(`ZQ1:${JSON.stringify([{ id: 'e-1', description: 'Tea', amount: 20 }])}`, settings.default_value_passphrase!);
  writeFileSync(file, seal(JSON.stringify({ zq_expenses: record, zq_commissions: 'abc' }), settings.db_passphrase!));
  const exported = run('--export', file, '--out', join(root, 'out'));
  expect(exported.status).toBe(0);
  expect(exported.stderr).toMatch(/left out zq_commissions/);
  expect(readdirSync(join(root, 'out')).sort()).toEqual(['closes.csv', 'commissions.csv', 'expenses.csv', 'settings.json', 'transactions.csv']);
  expect(readFileSync(join(root, 'out', 'expenses.csv'), 'utf8')).toContain('e-1,,Tea,,20,');
});

describe('.device-id', () => {
  const id_file = () => join(data, '.device-id');
  const identifier = /^([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}|[0-9a-f]{32})$/;

  it.each([
    { kind: 'empty', bytes: '' },
    { kind: 'white space only', bytes: ' \n\t' },
    { kind: 'not UTF-8', bytes: Buffer.from([0xff, 0xfe, 0x41]) },
  ])('$kind: a new identifier is worked out, stored and kept', ({ bytes }) => {
    writeFileSync(id_file(), bytes);
    const first = JSON.parse(command('get_machine_id').stdout) as string;
    expect(first).toMatch(identifier);
    expect(readFileSync(id_file(), 'utf8')).toBe(first);
    expect(JSON.parse(command('get_machine_id').stdout)).toBe(first);
  });

  it('text that is not an identifier is still the identifier the values were keyed to', () => {
    writeFileSync(id_file(), 'not an identifier at all\n');
    expect(JSON.parse(command('get_machine_id').stdout)).toBe('not an identifier at all');
    expect(readFileSync(id_file(), 'utf8')).toBe('not an identifier at all\n');
  });

  it('a FIFO in its place neither blocks nor is written through', () => {
    execFileSync('mkfifo', [id_file()]);
    expect(JSON.parse(command('get_machine_id').stdout)).toMatch(identifier);
  });
});
