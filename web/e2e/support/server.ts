// Starts the interface in browser mode on a free port: `build/qorv-entry --serve --port N`, or,
// with QORV_E2E_SERVER=preview, `vite preview` of web/dist or of QORV_E2E_DIST (useful while the
// host is not built).
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { resolve } from 'node:path';

export const REPO_ROOT = resolve(import.meta.dirname, '../../..');
export const WEB_ROOT = resolve(REPO_ROOT, 'web');
export const EXECUTABLE = resolve(REPO_ROOT, 'build/qorv-entry');

export interface AppServer {
  base_url: string;
  port: number;
  stop(): Promise<void>;
}

export function free_port(): Promise<number> {
  return new Promise((resolve_port, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve_port(port));
    });
  });
}

async function wait_until_serving(url: string, child: ChildProcess, output: () => string, timeout_ms: number): Promise<void> {
  const deadline = Date.now() + timeout_ms;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`The server exited with code ${child.exitCode} before serving:\n${output()}`);
    try {
      const response = await fetch(url);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`The server did not answer ${url} within ${timeout_ms} ms:\n${output()}`);
}

function stop_child(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const force = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(force);
      done();
    });
    child.kill('SIGTERM');
  });
}

export async function start_server(): Promise<AppServer> {
  const port = await free_port();
  const preview = process.env.QORV_E2E_SERVER === 'preview';
  let child: ChildProcess;
  if (preview) {
    const dist = resolve(WEB_ROOT, process.env.QORV_E2E_DIST ?? 'dist');
    if (!existsSync(resolve(dist, 'index.html'))) throw new Error(`${dist}/index.html is missing: build the interface first (npm run build in web/)`);
    child = spawn('npx', ['vite', 'preview', '--host', '127.0.0.1', '--port', String(port), '--strictPort', '--outDir', dist], {
      cwd: WEB_ROOT,
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
  } else {
    if (!existsSync(EXECUTABLE)) {
      throw new Error(`${EXECUTABLE} is missing: run \`make build\` first (or set QORV_E2E_SERVER=preview to serve web/dist)`);
    }
    child = spawn(EXECUTABLE, ['--serve', '--port', String(port)], { stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  }
  let log = '';
  child.stdout?.on('data', (chunk: Buffer) => (log += chunk.toString()));
  child.stderr?.on('data', (chunk: Buffer) => (log += chunk.toString()));
  const base_url = `http://127.0.0.1:${port}`;
  const stop = async () => {
    // npx starts vite as a child: signal the whole group that was started for this server.
    if (child.pid !== undefined && child.exitCode === null) {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // already gone
      }
    }
    await stop_child(child);
  };
  try {
    await wait_until_serving(`${base_url}/`, child, () => log, 30_000);
  } catch (error) {
    await stop();
    throw error;
  }
  return { base_url, port, stop };
}
