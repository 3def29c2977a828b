// Shared pieces for benchmarks: paths, the web toolchain, a static server, Chromium, tables.
import { createReadStream, existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const REPO_ROOT = resolve(import.meta.dirname, '..');
export const WEB_ROOT = join(REPO_ROOT, 'web');
export const BENCH_OUT = join(REPO_ROOT, 'build', 'bench');

const web_require = createRequire(join(WEB_ROOT, 'package.json'));

/** Imports a package installed in web/node_modules (benchmarks have no node_modules of their own). */
export function import_web_package(name) {
  return import(pathToFileURL(web_require.resolve(name)).href);
}

/** The build constants as the interface's build sees them (an upper-case environment variable overrides). */
export function build_settings() {
  const raw = JSON.parse(readFileSync(join(REPO_ROOT, 'build-settings.json'), 'utf8'));
  return Object.fromEntries(Object.entries(raw).map(([k, v]) => [k, process.env[k.toUpperCase()] ?? String(v)]));
}

/**
 * Production build (Vite/Rollup, minified, as the application) of a bench page under bench/<name>/.
 * `react` adds the React plugin and resolves React and the icons from web/node_modules.
 */
export async function build_bench_page(name, { react = false } = {}) {
  const { build } = await import_web_package('vite');
  const outDir = join(BENCH_OUT, name);
  const react_options = react
    ? {
        plugins: [(await import_web_package('@vitejs/plugin-react')).default()],
        resolve: { alias: [{ find: /^(react|react-dom|lucide-react)(\/.*)?$/, replacement: `${join(WEB_ROOT, 'node_modules')}/$1$2` }] },
      }
    : {};
  await build({
    configFile: false,
    root: join(REPO_ROOT, 'bench', name),
    logLevel: 'warn',
    ...react_options,
    define: { __BUILD_SETTINGS__: JSON.stringify(build_settings()) },
    build: { target: 'es2022', outDir, emptyOutDir: true },
  });
  return outDir;
}

const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json', '.svg': 'image/svg+xml' };

/** Serves a folder on 127.0.0.1 (a secure context, so IndexedDB and workers behave as in the app). */
export function serve_folder(dir) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    let file = join(dir, path);
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!file.startsWith(dir) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': MIME[extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
    createReadStream(file).pipe(res);
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((c) => server.close(c)) });
    });
  });
}

/** Headless Debian Chromium with a fresh profile. */
export async function launch_chromium() {
  const mod = await import_web_package('playwright-core');
  const chromium = mod.chromium ?? mod.default.chromium;
  const profile = await mkdtemp(join(tmpdir(), 'qorv-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.QORV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    close: async () => {
      await context.close().catch(() => undefined);
      await rm(profile, { recursive: true, force: true });
    },
  };
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const fmt = (v) => (typeof v === 'number' ? (v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2)) : String(v));

/** Prints a table: columns are the keys of the first row. */
export function print_table(title, rows) {
  const columns = Object.keys(rows[0] ?? {});
  const cells = rows.map((r) => columns.map((c) => fmt(r[c])));
  const widths = columns.map((c, i) => Math.max(c.length, ...cells.map((r) => r[i].length)));
  const line = (parts) => parts.map((p, i) => p.padStart(widths[i])).join('  ');
  console.log(`\n${title}`);
  console.log(line(columns));
  console.log(widths.map((w) => '-'.repeat(w)).join('  '));
  for (const r of cells) console.log(line(r));
}
