// A print service of the test's own: Debian's cupsd with its own folders and socket (no system service,
// no network port) and one cups-pdf printer whose PDFs land in a folder of the test's.
// cups-pdf reads its settings only from /etc/cups/cups-pdf-<device name>.conf, so those files are
// written there under names unique to this run, and removed again.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export interface Cups {
  /** For CUPS_SERVER: the scheduler's socket. */
  socket: string;
  printer: string;
  /** Where the printer's PDFs appear. */
  outDir: string;
  env: NodeJS.ProcessEnv;
  pdfs(): string[];
  /** cupsdisable / cupsenable of the printer. */
  stopPrinter(): Promise<void>;
  startPrinter(): Promise<void>;
  /** lpadmin -x: the printer is gone from the service. */
  removePrinter(): Promise<void>;
  /** Points the printer at a device whose backend cannot write, so each job fails. */
  breakPrinter(): Promise<void>;
  /** Installs the printer as at the start: back after a removal, whole again after a break. */
  installPrinter(): Promise<void>;
  stop(): Promise<void>;
}

export function cupsAvailable(): boolean {
  return ['/usr/sbin/cupsd', '/usr/lib/cups/backend/cups-pdf', '/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd'].every(existsSync);
}

export async function startCups(): Promise<Cups> {
  const root = mkdtempSync(join(tmpdir(), 'qorv-cups-'));
  const dir = (name: string, mode = 0o755) => {
    const path = join(root, name);
    mkdirSync(path, { recursive: true });
    chmodSync(path, mode);
    return path;
  };
  chmodSync(root, 0o755);
  const conf = dir('conf');
  const log = dir('log');
  const outDir = dir('out');
  // Filters run as the unprivileged "lp" user and need a temporary folder they can write.
  const temp = dir('tmp', 0o1777);
  const socket = join(root, 'cups.sock');
  const device = `qorvtest${process.pid}x${Date.now().toString(36)}`;
  const printer = 'QORV_Receipt';

  writeFileSync(
    join(conf, 'cupsd.conf'),
    [
      `Listen ${socket}`,
      'Port 0',
      'LogLevel warn',
      'WebInterface No',
      'Browsing No',
      'DefaultAuthType None',
      '<Location />',
      '  Order allow,deny',
      '  Allow all',
      '</Location>',
      '<Policy default>',
      '  <Limit All>',
      '    Order deny,allow',
      '  </Limit>',
      '</Policy>',
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(conf, 'cups-files.conf'),
    [
      `ServerRoot ${conf}`,
      `RequestRoot ${dir('spool')}`,
      `CacheDir ${dir('cache')}`,
      `StateDir ${dir('state')}`,
      `TempDir ${temp}`,
      `ErrorLog ${join(log, 'error_log')}`,
      `AccessLog ${join(log, 'access_log')}`,
      `PageLog ${join(log, 'page_log')}`,
      '',
    ].join('\n'),
  );
  const pdfConf = `/etc/cups/cups-pdf-${device}.conf`;
  writeFileSync(pdfConf, `Out ${outDir}\nAnonDirName ${outDir}\nSpool ${dir('pdf-spool')}\nLog ${log}\n`);
  // A device whose output folder cannot be made: its backend cancels every job it is given.
  const brokenDevice = `${device}broken`;
  const brokenConf = `/etc/cups/cups-pdf-${brokenDevice}.conf`;
  writeFileSync(brokenConf, `Out /dev/null/out\nAnonDirName /dev/null/out\nSpool ${dir('pdf-spool')}\nLog ${log}\n`);

  const env: NodeJS.ProcessEnv = { ...process.env, CUPS_SERVER: socket };
  const daemon: ChildProcess = spawn('/usr/sbin/cupsd', ['-f', '-c', join(conf, 'cupsd.conf'), '-s', join(conf, 'cups-files.conf')], {
    stdio: 'ignore',
  });
  const stop = async () => {
    if (daemon.exitCode === null && daemon.signalCode === null) {
      await new Promise<void>((ok) => {
        const timer = setTimeout(() => daemon.kill('SIGKILL'), 5000);
        daemon.once('exit', () => {
          clearTimeout(timer);
          ok();
        });
        daemon.kill('SIGTERM');
      });
    }
    rmSync(pdfConf, { force: true });
    rmSync(brokenConf, { force: true });
    rmSync(root, { recursive: true, force: true });
  };
  try {
    for (let i = 0; !existsSync(socket); i++) {
      if (daemon.exitCode !== null || i > 100) throw new Error('cupsd did not start');
      await new Promise((r) => setTimeout(r, 100));
    }
    const cups = (tool: string, ...args: string[]) => run(tool, args, { env }).then(() => undefined);
    // Ghostscript's PostScript step (Debian's default) keeps the look but not the text of a PDF;
    // poppler's keeps both, so pdftotext can read the printed ticket back.
    const installPrinter = () =>
      cups(
        'lpadmin', '-p', printer, '-v', `cups-pdf:/${device}`, '-P', '/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd',
        '-o', 'pdftops-renderer-default=pdftocairo', '-E',
      );
    await installPrinter();
    return {
      socket,
      printer,
      outDir,
      env,
      pdfs: () => readdirSync(outDir).filter((name) => name.endsWith('.pdf')),
      stopPrinter: () => cups('cupsdisable', printer),
      startPrinter: () => cups('cupsenable', printer),
      removePrinter: () => cups('lpadmin', '-x', printer),
      breakPrinter: () => cups('lpadmin', '-p', printer, '-v', `cups-pdf:/${brokenDevice}`),
      installPrinter,
      stop,
    };
  } catch (error) {
    await stop();
    throw error;
  }
}
