// Debian's Chromium, headless, with a fresh profile per launch.
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const CHROMIUM = process.env.QORV_CHROMIUM ?? '/usr/bin/chromium';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Browser {
  context: BrowserContext;
  page: Page;
  profile_dir: string;
  close(): Promise<void>;
}

export async function launch_browser(): Promise<Browser> {
  const profile_dir = await mkdtemp(join(tmpdir(), 'qorv-chromium-'));
  const context = await chromium.launchPersistentContext(profile_dir, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    profile_dir,
    async close() {
      await context.close().catch(() => undefined);
      await rm(profile_dir, { recursive: true, force: true });
    },
  };
}
