// The admin console in Chromium: the Reports tab of a year opened and its period changed, and a
// year's sales report saved as PDF and XLSX (the click → the download saved on disk).
import { build_settings } from '../support.mjs';
import { poll, tasks_between, WINDOW_MS } from './counter.mjs';

// Set on the first sign-in of a profile, as the console insists.
const BENCH_PASSWORD = 'bench-console-7163';
const REPORTS = '#admin-panel-reports';

/** Signs in with the factory password (then sets the bench password, as the console insists) or the bench password. */
async function sign_in(page, base_url) {
  await page.goto(`${base_url}/admin`, { waitUntil: 'commit', timeout: 300_000 });
  const form = page.getByRole('form', { name: 'Admin login form' });
  const panel = page.getByRole('heading', { name: 'Admin Panel' });
  const secure = page.getByRole('dialog', { name: 'Set a Secure Password' });
  const refused = page.getByText('Invalid username or password');
  await form.or(panel).first().waitFor({ timeout: 300_000 });
  for (const password of [build_settings().default_admin_password, BENCH_PASSWORD]) {
    if (!(await form.isVisible())) break;
    await page.getByLabel('Username', { exact: true }).fill('admin');
    await page.getByLabel('Password', { exact: true }).fill(password);
    await page.getByRole('button', { name: 'Login' }).click();
    await panel.or(secure).or(refused).first().waitFor({ timeout: 120_000 });
    if (await secure.isVisible()) {
      await secure.getByLabel('New Password', { exact: true }).fill(BENCH_PASSWORD);
      await secure.getByLabel('Confirm Password', { exact: true }).fill(BENCH_PASSWORD);
      await secure.getByRole('button', { name: 'Set Password & Continue' }).click();
      break;
    }
  }
  await panel.waitFor({ timeout: 120_000 });
}

const d_of = (page) => ({ eval: (fn, arg) => page.evaluate(fn, arg) });

/** Click → painted frame where `watch` holds, and the longest task from the click until 3 s after (or the paint, if later). */
async function timed_click(page, watch, click) {
  const d = d_of(page);
  const id = await page.evaluate((w) => window.__qb.arm(w), watch);
  await click();
  const r = await poll('the console to answer', () => page.evaluate((i) => window.__qb.result(i), id));
  const { longest } = await tasks_between(d, r.input, Math.max(r.painted, r.input + WINDOW_MS));
  return { paint: r.painted - r.input, longest };
}

async function export_year(page, button) {
  const download = page.waitForEvent('download', { timeout: 120_000 });
  await page.click(button);
  const input = await page.evaluate(() => window.__qb.last_input);
  await (await download).path();
  const saved = await page.evaluate(() => window.__qb.now());
  const { longest } = await tasks_between(d_of(page), input, saved);
  return { ms: saved - input, longest };
}

export async function admin_session(page, base_url) {
  await sign_in(page, base_url);
  const open = await timed_click(page, { kind: 'present', selector: `${REPORTS} .rp-tab` }, () => page.click('#admin-tab-reports'));
  const summary = `${REPORTS} .rp-tab > :nth-child(2)`;
  const period = (label) => page.locator(`${REPORTS} [aria-label="Report period"] button`, { hasText: label }).click();
  const year = await timed_click(page, { kind: 'changed', selector: summary }, () => period('This Year'));
  const month = await timed_click(page, { kind: 'changed', selector: summary }, () => period('This Month'));
  await timed_click(page, { kind: 'changed', selector: summary }, () => period('This Year'));
  const pdf = await export_year(page, `${REPORTS} .rp-actions .btn-primary`);
  const xlsx = await export_year(page, `${REPORTS} .rp-actions .rp-excel`);
  return { open, year, month, pdf, xlsx };
}
