// Opens the admin console, signing in when asked; a first sign-in sets the given password through
// the secure-password dialog.
import type { Page } from 'playwright-core';
import { BUILD } from '../../src/build-settings';

const exact = { exact: true };

export async function open_console(page: Page, url: string, password: string): Promise<void> {
  await page.goto(url);
  const login = page.getByRole('form', { name: 'Admin login form' });
  await login.or(page.getByRole('heading', { name: 'Admin Panel' })).first().waitFor();
  if (await login.isVisible()) {
    await page.getByLabel('Username', exact).fill('admin');
    await page.getByLabel('Password', exact).fill(BUILD.default_admin_password);
    await page.getByRole('button', { name: 'Login' }).click();
    const dialog = page.getByRole('dialog', { name: 'Set a Secure Password' });
    await dialog.waitFor();
    await dialog.getByLabel('New Password', exact).fill(password);
    await dialog.getByLabel('Confirm Password', exact).fill(password);
    await dialog.getByRole('button', { name: 'Set Password & Continue' }).click();
    await dialog.waitFor({ state: 'detached' });
  }
  await page.getByRole('heading', { name: 'Admin Panel' }).waitFor();
}
