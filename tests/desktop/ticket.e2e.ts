// Tickets through the real window: first-run chooser, counter, confirmation, silent print to PDF,
// and the database file written into the data folder.
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { desktopPerFile, chooseDefaultFolders, waitFor } from './desktop';

const run = promisify(execFile);
const desktop = desktopPerFile({ printTo: true });

it('issues a ticket that prints as a PDF and lands in the database file', async () => {
  const { browser, printDir, exeDir } = desktop();

  await chooseDefaultFolders(browser);

  // The counter may mount again once the stored data is restored after the chooser, dropping early
  // clicks; so bring the count to 2 and ask for the ticket until the confirmation shows. (The DOM is
  // asked directly: webdriverio's displayed/clickable probes misjudge the dialog now and then here.)
  const confirmSelector = 'button[aria-label^="Confirm and print ticket"]';
  const dialogOpen = () => browser.execute((s: string) => document.querySelector(s) !== null, confirmSelector);
  const increase = browser.$('button[aria-label="Increase Members count"]');
  await waitFor(
    'the confirmation dialog',
    async () => {
      if (await dialogOpen()) return true;
      const shown = await browser.$('[aria-label^="Members count: "]').getAttribute('aria-label');
      for (let count = Number(/count: (\d+)/.exec(shown ?? '')?.[1] ?? 0); count < 2; count++) await increase.click();
      await browser.$('button[aria-label^="Generate and print ticket for 2"]').click();
      await new Promise((r) => setTimeout(r, 500));
      return dialogOpen();
    },
    60_000,
  );
  await browser.$(confirmSelector).click();

  const pdfName = await waitFor('the ticket PDF', async () =>
    existsSync(printDir!) ? readdirSync(printDir!).find((name) => /^\d{8}-QORV-\d{3}\.pdf$/.test(name)) : undefined,
  );
  const number = pdfName.replace(/\.pdf$/, '');
  const text = (await run('pdftotext', [join(printDir!, pdfName), '-'])).stdout.replace(/\s+/g, ' ');
  // The narrow roll may break the number across lines at its hyphens.
  expect(text.replace(/[\s-]/g, '')).toContain(number.replace(/-/g, ''));
  expect(text.toLowerCase()).toContain('total amount');
  expect(text).toContain('Two Hundred Rupees Only');

  await waitFor('the database file', async () => existsSync(join(exeDir, 'data', 'gatewise-data.enc')));
});

it('prints the next ticket from the same frame as a PDF of its own', async () => {
  const { browser, printDir } = desktop();
  const before = readdirSync(printDir!);
  await browser.$('button[aria-label="Increase Members count"]').click();
  await browser.$('button[aria-label^="Generate and print ticket for 1"]').click();
  await browser.$('button[aria-label^="Confirm and print ticket"]').click();

  const pdfName = await waitFor('the second ticket PDF', async () =>
    readdirSync(printDir!).find((name) => /^\d{8}-QORV-\d{3}\.pdf$/.test(name) && !before.includes(name)),
  );
  const text = (await run('pdftotext', [join(printDir!, pdfName), '-'])).stdout.replace(/\s+/g, ' ');
  expect(text.replace(/[\s-]/g, '')).toContain(pdfName.replace(/\.pdf$/, '').replace(/-/g, ''));
  expect(text).toContain('One Hundred Rupees Only');
  expect(await browser.execute(() => document.querySelectorAll('iframe[data-qorv-print-frame]').length)).toBe(1);
});

/** The web processes running for this app (its HOME), by process id. */
function webProcesses(home: string): number[] {
  const mark = `HOME=${home}`;
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((name) => {
      try {
        return readFileSync(`/proc/${name}/cmdline`, 'utf8').includes('WebKitWebProcess') && readFileSync(`/proc/${name}/environ`, 'utf8').split('\0').includes(mark);
      } catch {
        return false; // gone meanwhile
      }
    })
    .map(Number);
}

it('lays a run of tickets out without starting a web process for each', async () => {
  const { browser, printDir, env } = desktop();
  const seen = new Set(webProcesses(env.HOME!));
  const before = seen.size;
  const watch = setInterval(() => webProcesses(env.HOME!).forEach((pid) => seen.add(pid)), 20);
  try {
    for (let i = 0; i < 5; i++) {
      const count = readdirSync(printDir!).length;
      await browser.$('button[aria-label="Increase Members count"]').click();
      await browser.$('button[aria-label^="Generate and print ticket for 1"]').click();
      await browser.$('button[aria-label^="Confirm and print ticket"]').click();
      await waitFor('the ticket PDF', async () => readdirSync(printDir!).filter((name) => name.endsWith('.pdf')).length > count || undefined);
    }
  } finally {
    clearInterval(watch);
  }
  // The window's own, and at most one that lays the tickets out.
  expect(seen.size).toBeLessThanOrEqual(before + 1);
});
