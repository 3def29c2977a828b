// The UPI QR code of the confirmation dialog, read back from Chromium's own pixels, and reprints from
// the counter's banner and the admin Reports tab: the marked copy handed to the print frame, the
// reprint times stored on the transaction, and no number taken.
import { beforeEach, describe, expect, it } from 'vitest';
import jsQR from 'jsqr';
import type { Page } from 'playwright-core';
import { LOCAL_DB_NAME, LOCAL_DB_STORE, local_store } from '../src/store/local-store';
import { SERIAL_PREFIX, SETTINGS_KEY, TRANSACTIONS_KEY } from '../src/store/records';
import type { TicketSettings, Transaction } from '../src/store/types';
import { DEVICE_ID_KEY, decrypt_value } from '../src/store/values';
import { use_app } from './support/app';
import { open_console as sign_in_to_console } from './support/console';
import { delete_all_idb, put_idb, read_idb } from './support/idb';
import { printed, watch_printing } from './support/printing';

const app = use_app();
const PASSWORD = 'reprint-admin-42';
const SHOTS = process.env.QORV_SCREENSHOTS;

/** A stored value opened with the page's own device passphrase, as the store would. */
async function stored(page: Page, key: string): Promise<unknown> {
  const entries = await read_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE);
  if (entries[key] === undefined) return undefined;
  local_store.set(DEVICE_ID_KEY, entries[DEVICE_ID_KEY] ?? '');
  return JSON.parse(decrypt_value(entries[key])!);
}

async function stored_transactions(page: Page, expectation: (list: Transaction[]) => boolean): Promise<Transaction[]> {
  // Writes reach IndexedDB a moment after the click.
  await expect.poll(async () => expectation(((await stored(page, TRANSACTIONS_KEY)) as Transaction[] | undefined) ?? []), { timeout: 5000 }).toBe(true);
  return (await stored(page, TRANSACTIONS_KEY)) as Transaction[];
}


async function open_counter(settings: Partial<TicketSettings>): Promise<Page> {
  const { page } = app();
  await page.goto(app().url('/'));
  await page.getByRole('button', { name: 'Reload settings from saved configuration' }).waitFor();
  // The store takes a plain JSON value as an older record and encrypts it on first read.
  await put_idb(page, LOCAL_DB_NAME, LOCAL_DB_STORE, SETTINGS_KEY, JSON.stringify(settings));
  await page.reload();
  await page.getByRole('button', { name: 'Increase Adults count' }).or(page.getByRole('button', { name: 'Increase Members count' })).first().waitFor();
  await watch_printing(page);
  return page;
}

/** Draws the dialog's QR code SVG onto a canvas in the page and hands back the pixels Chromium painted. */
async function qr_pixels(page: Page): Promise<{ data: Uint8ClampedArray; width: number; height: number }> {
  const image = await page.getByRole('img', { name: /^UPI QR code/ }).evaluate(async (svg) => {
    // Layout size, not the painted box: the dialog's opening animation scales the box for a moment.
    const style = getComputedStyle(svg);
    const box = { width: parseFloat(style.width), height: parseFloat(style.height) };
    const img = new Image();
    img.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(new XMLSerializer().serializeToString(svg))}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(box.width);
    canvas.height = Math.round(box.height);
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    const pixels = ctx.getImageData(0, 0, canvas.width, canvas.height);
    return { data: Array.from(pixels.data), width: pixels.width, height: pixels.height };
  });
  return { data: Uint8ClampedArray.from(image.data), width: image.width, height: image.height };
}

async function issue(page: Page) {
  await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
  await page.getByRole('dialog', { name: 'Confirm & Print' }).getByRole('button', { name: /^Confirm and print ticket/ }).click();
  await page.getByRole('dialog').waitFor({ state: 'detached' });
}

async function open_reports(page: Page) {
  await sign_in_to_console(page, app().url('/admin'), PASSWORD);
  await page.getByRole('tab', { name: 'Reports' }).click();
  await page.getByRole('heading', { name: /^All Transactions/ }).waitFor();
}

describe('UPI QR code and reprints in the browser', () => {
  beforeEach(async () => {
    const { page } = app();
    await page.goto(app().url('/contact'));
    await delete_all_idb(page);
  });

  it('a UPI ticket: the dialog shows a QR code a phone reads as the payment link, the amount in words beside it', async () => {
    const page = await open_counter({
      member_mode: 'adult_child',
      adult_price: 100,
      child_price: 50,
      currency: 'INR',
      upi_id: 'sunrise.park@okbank',
      upi_payee_name: 'Sunrise Park & Café',
    });
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByRole('button', { name: 'Increase Adults count' }).click();
    await page.getByRole('button', { name: 'Increase Adults count' }).click();
    await page.getByRole('button', { name: 'Increase Children count' }).click();
    await page.getByRole('button', { name: 'Pay by UPI' }).click();
    await page.getByRole('button', { name: /^Generate and print ticket for/ }).click();
    const dialog = page.getByRole('dialog', { name: 'Confirm & Print' });
    const pay = dialog.getByRole('group', { name: 'Pay by UPI' });
    await pay.waitFor();
    // Layout size, not the painted box: the dialog's opening animation scales it for a moment.
    const layout_size = () => dialog.evaluate((el: HTMLElement) => [el.offsetWidth, el.offsetHeight]);
    const first_size = await layout_size();

    const pixels = await qr_pixels(page);
    expect(pixels.width).toBeGreaterThanOrEqual(240);
    expect(jsQR(pixels.data, pixels.width, pixels.height)?.data).toBe(
      'upi://pay?pa=sunrise.park@okbank&pn=Sunrise%20Park%20%26%20Caf%C3%A9&am=250.00&cu=INR',
    );
    expect(await pay.innerText()).toMatch(/₹250\.00\s+Two Hundred Fifty Rupees Only/);
    // The code is there from the first frame: the dialog does not grow under the operator's eyes.
    await page.waitForTimeout(400);
    expect(await layout_size()).toEqual(first_size);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/upi-dialog.png` });

    await page.keyboard.press('Enter');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    const [t] = await stored_transactions(page, (list) => list.length === 1);
    expect(t).toMatchObject({ payment_method: 'upi', total_amount: 250 });
  });

  it('Reprint on the banner and on the Reports row: marked copies, times on the transaction, the count shown, no number taken', async () => {
    const page = await open_counter({ member_mode: 'members', member_price: 100, currency: 'INR', currency_symbol: '₹' });
    await page.getByRole('button', { name: 'Increase Members count' }).click();
    await issue(page);
    const [t] = await stored_transactions(page, (list) => list.length === 1);
    const number = t!.ticket_number;
    expect(number).toMatch(/-QORV-001$/);
    await expect.poll(async () => (await printed(page)).length).toBe(1);

    await page.getByRole('button', { name: `Reprint ticket ${number}` }).click();
    await page.getByText(/^Duplicate printed at \d\d:\d\d:\d\d\.$/).waitFor();
    await expect.poll(async () => (await printed(page)).length).toBe(2);
    const [original, copy] = await printed(page);
    expect(original).not.toContain('DUPLICATE');
    expect(copy).toContain('<div class="dup-word">DUPLICATE</div>');
    expect(copy).toMatch(/Reprinted \d\d\/\d\d\/\d{4} \d\d:\d\d:\d\d/);
    expect(copy).toContain(number);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/reprint-banner.png` });

    let [after] = await stored_transactions(page, (list) => list[0]?.reprinted_at?.length === 1);
    expect({ ...after, reprinted_at: undefined }).toEqual({ ...t, reprinted_at: undefined });

    await open_reports(page);
    await watch_printing(page);
    const row = page.getByRole('row').filter({ has: page.getByRole('button', { name: `Reprint ticket ${number}` }) });
    expect(await row.innerText()).toContain('1 reprint');
    await page.getByRole('button', { name: `Reprint ticket ${number}` }).click();
    await page.getByText(`Duplicate of ticket ${number} sent to the printer.`).waitFor();
    await expect.poll(() => row.innerText()).toContain('2 reprints');
    await expect.poll(async () => (await printed(page)).length).toBe(1);
    expect((await printed(page))[0]).toContain('DUPLICATE');
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/reprint-reports.png`, fullPage: true });

    const list = await stored_transactions(page, (l) => l[0]?.reprinted_at?.length === 2);
    [after] = list;
    expect(list).toHaveLength(1);
    expect(Date.parse(after!.reprinted_at![1]!)).toBeGreaterThanOrEqual(Date.parse(after!.reprinted_at![0]!));
    const day = number.slice(0, 8);
    expect(await stored(page, SERIAL_PREFIX + day)).toBe(1);
  });
});
