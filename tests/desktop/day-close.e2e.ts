// Closing the day in the real window: the close is recorded after its confirmation and printed
// silently on the 2-inch roll as day-close-1.pdf.
import { execFile } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { desktopPerFile, chooseDefaultFolders, waitFor } from './desktop';

const run = promisify(execFile);
const desktop = desktopPerFile({ printTo: true });

it('closes the day after its confirmation and prints the close', async () => {
  const { browser, printDir } = desktop();

  await chooseDefaultFolders(browser);

  // The counter may mount again once the stored data is restored after the chooser, so the button
  // is pressed until its dialog shows (the DOM is asked directly, as webdriverio's probes misjudge dialogs here).
  const confirm = '[role="dialog"] button.btn-primary';
  const dialogOpen = () => browser.execute((s: string) => document.querySelector(s)?.textContent?.includes('Close Day') ?? false, confirm);
  await waitFor(
    'the close confirmation',
    async () => {
      if (await dialogOpen()) return true;
      await browser.$('//section[contains(@class,"today-summary")]//button[contains(., "Close Day")]').click();
      await new Promise((r) => setTimeout(r, 500));
      return dialogOpen();
    },
    60_000,
  );
  // Its text from the DOM: WebDriver reads no text while the dialog fades in.
  expect(await browser.execute(() => document.querySelector('[role="dialog"] h2')?.textContent)).toBe('Close Day #1?');
  await browser.$(confirm).click();

  const pdf = join(printDir!, 'day-close-1.pdf');
  await waitFor('the close PDF', async () => existsSync(pdf));
  const text = (await run('pdftotext', ['-layout', pdf, '-'])).stdout;
  expect(text).toContain('Day Close #1');
  expect(text).toMatch(/Tickets\s+0/);
  expect(text).toMatch(/Net Revenue\s+\S*0\.00/);
  expect(readdirSync(printDir!)).toEqual(['day-close-1.pdf']);
});
