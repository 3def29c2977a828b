// The admin console in real Chromium against the served interface: the first sign-in through the
// secure-password dialog, the remembered sign-in across a browser restart, a mode switch and a
// Style change that the next printed ticket carries.
import { describe, expect, it } from 'vitest';
import { chromium, type Page } from 'playwright-core';
import { rm } from 'node:fs/promises';
import { BUILD } from '../src/build-settings';
import { TOKEN_KEY } from '../src/store/credentials';
import { LOCAL_DB_NAME, LOCAL_DB_STORE } from '../src/store/local-store';
import { TRANSACTIONS_KEY } from '../src/store/records';
import { use_app } from './support/app';
import { CHROMIUM, launch_browser } from './support/browser';
import { read_idb } from './support/idb';
import { printed, watch_printing } from './support/printing';

const app = use_app();

const NEW_PASSWORD = 'gate-keeper-7';
const DAY_MS = 86_400_000;

const exact = { exact: true };

async function sign_in(page: Page, username: string, password: string, remember = false) {
  await page.getByRole('form', { name: 'Admin login form' }).waitFor();
  await page.getByLabel('Username', exact).fill(username);
  await page.getByLabel('Password', exact).fill(password);
  if (remember) await page.getByLabel('Stay logged in for 24 hours').check();
  await page.getByRole('button', { name: 'Login' }).click();
}

const console_heading = (page: Page) => page.getByRole('heading', { name: 'Admin Panel' });

async function stored_keys(page: Page): Promise<string[]> {
  return Object.keys(await read_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE));
}

/** Issues one ticket for one person of the first category on the counter and returns its printed document. */
async function issue_one(page: Page, category: string): Promise<string> {
  await page.goto(app().url('/'));
  await page.getByRole('button', { name: `Increase ${category} count` }).click();
  await watch_printing(page);
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  await page.getByRole('dialog', { name: 'Confirm & Print' }).getByRole('button', { name: /^Confirm and print ticket/ }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
  await expect.poll(async () => (await printed(page)).length, { timeout: 5000 }).toBe(1);
  return (await printed(page))[0]!;
}

describe('admin console', () => {
  it('takes the factory credentials once, forces a secure password, and keeps the session for this run', async () => {
    const { page } = app();
    await page.goto(app().url('/admin'));
    await sign_in(page, 'admin', BUILD.default_admin_password);
    const dialog = page.getByRole('dialog', { name: 'Set a Secure Password' });
    await dialog.waitFor();
    await dialog.getByLabel('New Password', exact).fill('12345');
    await dialog.getByLabel('Confirm Password', exact).fill('12345');
    await dialog.getByRole('button', { name: 'Set Password & Continue' }).click();
    expect(await dialog.getByRole('alert').innerText()).toBe('Password must be at least 6 characters');
    await dialog.getByLabel('New Password', exact).fill(NEW_PASSWORD);
    await dialog.getByLabel('Confirm Password', exact).fill(NEW_PASSWORD);
    await dialog.getByRole('button', { name: 'Set Password & Continue' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('tab', { name: 'Style' }).click();
    expect(await page.getByRole('tab', { name: 'Style' }).getAttribute('aria-selected')).toBe('true');

    // Back to the counter and again to the console: no sign-in screen in the same run.
    await page.getByRole('link', { name: 'Counter' }).click();
    await page.getByRole('link', { name: 'Admin' }).click();
    await console_heading(page).waitFor();
    expect(await page.getByRole('dialog').count()).toBe(0);

    // After a logout the factory password no longer opens it.
    await page.getByRole('button', { name: 'Logout' }).click();
    await sign_in(page, 'admin', BUILD.default_admin_password);
    expect(await page.getByRole('alert').innerText()).toBe('Invalid username or password');
    await page.getByLabel('Password', exact).fill(NEW_PASSWORD);
    await page.getByRole('button', { name: 'Login' }).click();
    await console_heading(page).waitFor();
  });

  it('clears transactions and numbering on a mode switch and stores the unsaved price', async () => {
    const { page } = app();
    const first = await issue_one(page, 'Members');
    expect(first).toMatch(/-QORV-001</);
    const second = await issue_one(page, 'Members');
    expect(second).toMatch(/-QORV-002</);

    await page.goto(app().url('/admin'));
    await console_heading(page).waitFor();
    await page.getByLabel('🎟️ Member — ₹').fill('75');
    await page.getByRole('button', { name: /Adult \+ Child/ }).click();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('button', { name: /Adult \+ Child/ }).click();
    await page.getByRole('button', { name: 'Yes, Clear & Switch' }).click();
    await page.getByLabel('👤 Adult — ₹').fill('130');
    await page.getByRole('button', { name: 'Save Settings' }).click();
    await page.getByRole('button', { name: 'Saved!' }).waitFor();
    await expect.poll(() => stored_keys(page), { timeout: 5000 }).not.toContain(TRANSACTIONS_KEY);
    expect((await stored_keys(page)).filter((k) => k.startsWith('zq_serial_'))).toEqual([]);

    const next = await issue_one(page, 'Adults');
    expect(next).toMatch(/-QORV-001</);
    expect(next).toContain('1 Adult × ₹130.00 = ₹130.00');

    // The unsaved member price went in with the switch.
    await page.goto(app().url('/admin'));
    await page.getByRole('button', { name: /Members only/ }).click();
    await page.getByRole('button', { name: 'Yes, Clear & Switch' }).click();
    expect(await page.getByLabel('🎟️ Member — ₹').inputValue()).toBe('75');
  });

  it('prints the next ticket with a saved Style change, as the preview showed it', async () => {
    const { page } = app();
    await page.goto(app().url('/admin'));
    await page.getByRole('tab', { name: 'Style' }).click();
    await page.getByLabel('Subtitle').fill('Platform 9');
    await page.getByLabel('Footer Text').fill('Mind the gap');
    await page.getByLabel('Font Family').selectOption('Courier New, monospace');
    const preview = page.frameLocator('iframe[title="Live Ticket Preview"]');
    await expect.poll(() => preview.locator('.subtitle').innerText()).toBe('Platform 9');
    await page.getByRole('button', { name: 'Save Settings' }).click();
    await page.getByRole('button', { name: 'Saved!' }).waitFor();

    const ticket = await issue_one(page, 'Members');
    expect(ticket).toContain('<div class="subtitle">Platform 9</div>');
    expect(ticket).toContain('<div class="ticket-footer">Mind the gap</div>');
    expect(ticket).toContain('font-family:Courier New, monospace');
  });

  it('remembers a sign-in across a browser restart for 24 hours, then asks again and drops the token', async () => {
    // A browser of its own, restarted on the same profile.
    const first = await launch_browser();
    const profile = first.profile_dir;
    try {
      await first.page.goto(app().url('/admin'));
      // A fresh profile holds the factory credentials.
      await sign_in(first.page, 'admin', BUILD.default_admin_password, true);
      const dialog = first.page.getByRole('dialog', { name: 'Set a Secure Password' });
      await dialog.getByLabel('New Password', exact).fill(NEW_PASSWORD);
      await dialog.getByLabel('Confirm Password', exact).fill(NEW_PASSWORD);
      await dialog.getByRole('button', { name: 'Set Password & Continue' }).click();
      await dialog.waitFor({ state: 'detached' });
      await console_heading(first.page).waitFor();
      await expect.poll(() => stored_keys(first.page), { timeout: 5000 }).toContain(TOKEN_KEY);
      await first.context.close();

      const reopen = () =>
        chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--disable-gpu'] });
      const again = await reopen();
      const page = again.pages()[0] ?? (await again.newPage());
      await page.goto(app().url('/admin'));
      await console_heading(page).waitFor();
      expect(await page.getByRole('dialog').count()).toBe(0);
      await again.close();

      const later = await reopen();
      const late_page = later.pages()[0] ?? (await later.newPage());
      await late_page.clock.install({ time: Date.now() + DAY_MS + 60_000 });
      await late_page.goto(app().url('/admin'));
      await late_page.getByRole('form', { name: 'Admin login form' }).waitFor();
      await expect.poll(() => stored_keys(late_page), { timeout: 5000 }).not.toContain(TOKEN_KEY);
      await later.close();
    } finally {
      await rm(profile, { recursive: true, force: true });
    }
  });
});
