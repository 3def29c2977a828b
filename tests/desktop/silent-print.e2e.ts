// Printing without a dialog in the real window, to a real print service: the test's own cupsd with a
// cups-pdf printer. The admin chooses the printer on the Printing card, tickets and reprints go straight
// to it, and a printer that is stopped, gone or failing shows the counter's notice with "Print again".
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { DB_FILE, parse_csv } from './crash-harness';
import { startCups, type Cups } from './cups';
import { repoRoot, startDesktop, chooseDefaultFolders, waitFor, type Browser, type Desktop } from './desktop';

const run = promisify(execFile);
const BUILD = JSON.parse(readFileSync(join(repoRoot, 'build-settings.json'), 'utf8')) as { default_admin_password: string };
const PASSWORD = 'printing-admin-42';
// Sign-in, the console and two prints through a real print service: longer than one step's usual limit.
const FLOW_MS = 300_000;

let cups: Cups;
let desktop: Desktop;
/** Every ticket issued in this window, in order. */
const issued: string[] = [];

beforeAll(async () => {
  cups = await startCups();
  desktop = await startDesktop({ env: { CUPS_SERVER: cups.socket } });
});

afterAll(async () => {
  await desktop?.stop();
  await cups?.stop();
});

const pdfText = async (file: string) => (await run('pdftotext', [join(cups.outDir, file), '-'])).stdout;
const flat = (text: string) => text.replace(/[\s-]/g, '');

/** Waits for a PDF that was not there before, until cups-pdf has finished writing it, and answers its name. */
function newPdf(before: string[], what: string) {
  return waitFor(
    what,
    async () => {
      const name = cups.pdfs().find((n) => !before.includes(n));
      return name && (await pdfText(name)) !== undefined ? name : undefined;
    },
    60_000,
  );
}

/** The DOM is asked directly: webdriverio's displayed/clickable probes misjudge this window now and then. */
const exists = (browser: Browser, selector: string) =>
  browser.execute((s: string) => document.querySelector(s) !== null, selector);

async function clickButton(browser: Browser, text: string) {
  const button = browser.$(`//button[normalize-space(.)="${text}"]`);
  await button.waitForClickable({ timeout: 30_000 });
  await button.click();
}

/** Brings the element into the middle of the window first: the Printing card sits below the fold. */
async function clickAt(browser: Browser, xpath: string) {
  const element = browser.$(xpath);
  await element.waitForExist({ timeout: 30_000 });
  await element.scrollIntoView({ block: 'center' });
  await element.click();
}

async function signIn(browser: Browser) {
  await browser.url('app://localhost/admin/');
  const field = (label: string) => browser.$(`//label[normalize-space(.)="${label}"]/following::input[1]`);
  await field('Username').waitForExist({ timeout: 30_000 });
  await field('Username').setValue('admin');
  await field('Password').setValue(BUILD.default_admin_password);
  await clickButton(browser, 'Login');
  // The console behind the dialog has password fields of its own.
  const dialogField = (label: string) => browser.$(`//div[@role="dialog"]//label[normalize-space(.)="${label}"]/following::input[1]`);
  await dialogField('New Password').waitForClickable({ timeout: 30_000 });
  await dialogField('New Password').setValue(PASSWORD);
  await dialogField('Confirm Password').setValue(PASSWORD);
  await clickButton(browser, 'Set Password & Continue');
  await browser.$('//h1[normalize-space(.)="Admin Panel"]').waitForExist({ timeout: 30_000 });
}

/** Issues a ticket for one member at the counter and answers its number from the success banner. */
async function issueTicket(browser: Browser): Promise<string> {
  const before = await browser.execute(() => document.querySelector('.ticket-success-banner .ticket-number')?.textContent ?? '');
  const confirm = 'button[aria-label^="Confirm and print ticket"]';
  await waitFor(
    'the confirmation dialog',
    async () => {
      if (await exists(browser, confirm)) return true;
      if (!(await exists(browser, 'button[aria-label^="Generate and print ticket for"]')))
        await browser.$('button[aria-label="Increase Members count"]').click();
      await browser.$('button[aria-label^="Generate and print ticket for"]').click();
      await new Promise((r) => setTimeout(r, 500));
      return exists(browser, confirm);
    },
    60_000,
  );
  await browser.$(confirm).click();
  const number = await waitFor('the success banner', async () => {
    const shown = await browser.execute(() => document.querySelector('.ticket-success-banner .ticket-number')?.textContent ?? '');
    return shown !== before && /^\d{8}-QORV-\d{3}$/.test(shown) ? shown : undefined;
  });
  issued.push(number);
  return number;
}

/** The transactions of the window's database file, as the recovery tool writes them out. */
async function exportedTransactions(): Promise<Record<string, string>[]> {
  const out = mkdtempSync(join(desktop.root, 'export-'));
  try {
    await run(join(desktop.exeDir, 'qorv-entry'), ['--export', join(desktop.exeDir, 'data', DB_FILE), '--out', out], { env: desktop.env });
    const [header, ...rows] = parse_csv(readFileSync(join(out, 'transactions.csv'), 'utf8'));
    return rows.map((row) => Object.fromEntries(header!.map((name, i) => [name, row[i] ?? ''])));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

describe('printing without a dialog', () => {
  it('lists the print service’s printers through --command', async () => {
    const { stdout } = await run(join(desktop.exeDir, 'qorv-entry'), ['--command', 'list_printers'], { env: desktop.env });
    expect(JSON.parse(stdout)).toEqual([{ name: cups.printer, is_default: false, state: 'idle' }]);
  });

  it('sends the test print and each ticket straight to the chosen printer on the roll’s width', async () => {
    const { browser } = desktop;
    await chooseDefaultFolders(browser);

    await signIn(browser);
    await browser.$('//button[@role="tab"][normalize-space(.)="Style"]').click();
    const card = '//section[@aria-labelledby="printing-card-title"]';
    const printer = browser.$(`${card}//select`);
    await waitFor('the printer list', async () => (await printer.getHTML()).includes(`${cups.printer} — ready`));
    await printer.scrollIntoView({ block: 'center' });
    await printer.selectByAttribute('value', cups.printer);
    await clickAt(browser, `${card}//button[@role="switch"]`);
    await clickAt(browser, `${card}//input[@type="radio"][@value="80"]`);
    await clickAt(browser, `${card}//input[@type="radio"][@value="58"]`);
    await clickAt(browser, `${card}//button[contains(., "Save Settings")]`);

    let before = cups.pdfs();
    await clickAt(browser, `${card}//button[contains(., "Test print")]`);
    const test = await newPdf(before, 'the test print');
    // (The virtual printer's PostScript step loses the odd glyph of the title's text layer, never of the number.)
    expect(flat(await pdfText(test))).toContain('TICKETNO.TESTPRINT');

    await browser.url('app://localhost/');
    before = cups.pdfs();
    const number = await issueTicket(browser);
    const ticket = await newPdf(before, 'the ticket');
    const text = await pdfText(ticket);
    expect(flat(text)).toContain(flat(number));
    expect(text).toContain('One Hundred Rupees Only');
    const info = (await run('pdfinfo', [join(cups.outDir, ticket)])).stdout;
    expect(Number(/Page size:\s+([\d.]+) x/.exec(info)?.[1])).toBeCloseTo((58 / 25.4) * 72, 0);
    expect(await exists(browser, '.print-failure')).toBe(false);
  }, FLOW_MS);

  // Each printer fault: what breaks it, the reason the notice gives, and what mends it.
  const faults: { name: string; reason: (printer: string) => string; fault: () => Promise<void>; mend: () => Promise<void> }[] = [
    { name: 'stopped', reason: (p) => `Printer ${p} is stopped`, fault: () => cups.stopPrinter(), mend: () => cups.startPrinter() },
    { name: 'deleted after it was chosen', reason: (p) => `Printer ${p} is not installed`, fault: () => cups.removePrinter(), mend: () => cups.installPrinter() },
    { name: 'failing its job', reason: (p) => `Printer ${p} did not print the ticket`, fault: () => cups.breakPrinter(), mend: () => cups.installPrinter() },
  ];

  it.each(faults)('shows a printer $name on the counter with the ticket number, and prints again once it works', async ({ reason, fault, mend }) => {
    const { browser } = desktop;
    await fault();
    const before = cups.pdfs();
    const number = await issueTicket(browser);

    // The ticket is laid out before the print service is asked: slow on a busy machine.
    const notice = await waitFor(
      'the print failure notice',
      async () => {
        const text = await browser.execute((n: string) => [...document.querySelectorAll('.print-failure')].find((e) => e.textContent?.includes(n))?.textContent ?? '', number);
        return text.includes('was not printed') && text;
      },
      90_000,
    );
    expect(notice).toContain(`Ticket ${number} was not printed. The sale is recorded.`);
    expect(notice).toContain(reason(cups.printer));
    // The sale stands: the banner still names it as recorded.
    expect(await browser.$('.ticket-success-banner').getText()).toContain(number);
    expect(cups.pdfs()).toEqual(before);

    await mend();
    await browser.$('//div[contains(@class, "print-failure")]//button[normalize-space(.)="Print again"]').click();
    const again = await newPdf(before, 'the ticket printed again');
    expect(flat(await pdfText(again))).toContain(flat(number));
    expect(await exists(browser, '.print-failure')).toBe(false);
    // Nothing of the failed attempt was left queued (a stopped printer's job is cancelled), so the
    // ticket printed once only.
    await new Promise((r) => setTimeout(r, 3000));
    expect(cups.pdfs().filter((name) => !before.includes(name))).toEqual([again]);
  }, FLOW_MS);

  it('reprints the last ticket straight to the printer, marked as a copy, without taking a number', async () => {
    const { browser } = desktop;
    const number = await browser.execute(() => document.querySelector('.ticket-success-banner .ticket-number')?.textContent ?? '');
    expect(issued).toContain(number);
    const before = cups.pdfs();
    await browser.$(`button[aria-label="Reprint ticket ${number}"]`).click();
    const copy = await newPdf(before, 'the reprint');
    const text = flat(await pdfText(copy));
    expect(text).toContain(flat(number));
    expect(text).toContain('DUPLICATE');
    expect(await exists(browser, '.print-failure')).toBe(false);

    // The store, read by the recovery tool: every ticket issued here once (the failed prints kept
    // theirs), no new one, and the reprint time on the copied ticket.
    const rows = await waitFor('the reprint in the database file', async () => {
      const table = await exportedTransactions();
      return table.find((row) => row.ticket_number === number)?.reprinted_at ? table : undefined;
    });
    expect(rows.map((row) => row.ticket_number).sort()).toEqual([...issued].sort());
    const times = JSON.parse(rows.find((row) => row.ticket_number === number)!.reprinted_at!) as string[];
    expect(times).toHaveLength(1);
    expect(Math.abs(Date.parse(times[0]!) - Date.now())).toBeLessThan(FLOW_MS);
  }, FLOW_MS);
});
