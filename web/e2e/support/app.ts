// One served interface and one fresh browser per test file:
//   const app = use_app();  ...  await app().page.goto(app().url('/admin'));
import { afterAll, beforeAll } from 'vitest';
import { launch_browser, type Browser } from './browser';
import { start_server, type AppServer } from './server';

export interface App {
  server: AppServer;
  browser: Browser;
  page: Browser['page'];
  /** Absolute address of a path on the served interface. */
  url(path?: string): string;
}

export async function start_app(): Promise<App & { close(): Promise<void> }> {
  const server = await start_server();
  let browser: Browser;
  try {
    browser = await launch_browser();
  } catch (error) {
    await server.stop();
    throw error;
  }
  // Errors inside the page show up in the test output.
  browser.page.on('pageerror', (error) => console.error('[page error]', error.message));
  return {
    server,
    browser,
    page: browser.page,
    url: (path = '/') => server.base_url + path,
    async close() {
      await browser.close();
      await server.stop();
    },
  };
}

export function use_app(): () => App {
  let app: (App & { close(): Promise<void> }) | undefined;
  beforeAll(async () => {
    app = await start_app();
  });
  afterAll(async () => {
    await app?.close();
  });
  return () => {
    if (!app) throw new Error('the app is not started (use_app must be called at the top of a test file)');
    return app;
  };
}
