// Today's sales report made in the real window and saved through the GTK save dialog: the file
// lands in the folder typed into the dialog and reads back as the report.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { desktopPerFile, chooseDefaultFolders, waitFor } from './desktop';

const run = promisify(execFile);
const desktop = desktopPerFile({ printTo: true });

const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

async function issue_one_ticket(): Promise<void> {
  const { browser } = desktop();
  await chooseDefaultFolders(browser);
  // The counter may mount again once the stored data is restored, dropping early clicks: retry.
  const confirmSelector = 'button[aria-label^="Confirm and print ticket"]';
  const dialogOpen = () => browser.execute((s: string) => document.querySelector(s) !== null, confirmSelector);
  await waitFor(
    'the confirmation dialog',
    async () => {
      if (await dialogOpen()) return true;
      const shown = await browser.$('[aria-label^="Members count: "]').getAttribute('aria-label');
      if (Number(/count: (\d+)/.exec(shown ?? '')?.[1] ?? 0) < 1) await browser.$('button[aria-label="Increase Members count"]').click();
      await browser.$('button[aria-label^="Generate and print ticket for 1"]').click();
      await new Promise((r) => setTimeout(r, 500));
      return dialogOpen();
    },
    60_000,
  );
  await browser.$(confirmSelector).click();
}

/** Clicks an export button, types the file's path into the save dialog and waits for the file. */
async function save_through_dialog(button: string, file_name: string): Promise<string> {
  const { browser, xdotool, root } = desktop();
  const visibleWindows = async () =>
    (await xdotool('search', '--onlyvisible', '--classname', 'qorv-entry').catch(() => '')).split('\n').filter(Boolean);
  const before = await visibleWindows();
  const click = async () => {
    await browser.execute((selector: string) => document.querySelector<HTMLButtonElement>(selector)?.click(), button);
    return true;
  };
  await waitFor('the export button', async () => browser.execute((s: string) => {
    const b = document.querySelector<HTMLButtonElement>(s);
    return b !== null && !b.disabled;
  }, button), 30_000);
  await click();
  const dialog = await waitFor('the save dialog', async () => (await visibleWindows()).find((id) => !before.includes(id)), 60_000);
  const target = join(root, file_name);
  // Keystrokes can reach the chooser before its name field has the focus, or be taken by the
  // field's completion popup: the whole path is typed again while the dialog stays open.
  for (let attempt = 1; ; attempt++) {
    await xdotool('windowfocus', '--sync', dialog);
    await new Promise((r) => setTimeout(r, 300));
    await xdotool('key', 'ctrl+a');
    await xdotool('type', '--delay', '20', target);
    await xdotool('key', 'Return');
    const outcome = await waitFor(
      'the file or the dialog closed',
      async () => (existsSync(target) ? 'saved' : (await visibleWindows()).includes(dialog) ? undefined : 'closed'),
      10_000,
    ).catch(() => 'still open');
    if (outcome !== 'still open') break;
    if (attempt === 3) throw new Error(`the save dialog stayed open after typing ${target} three times`);
  }
  await waitFor(`${file_name} on disk`, async () => existsSync(target), 30_000);
  // The button is usable again once the save has completed.
  await waitFor('the button back', async () => browser.execute((s: string) => {
    const b = document.querySelector<HTMLButtonElement>(s);
    return b !== null && !b.disabled && !b.textContent.includes('Generating');
  }, button));
  return target;
}

it('saves today’s sales report as PDF and XLSX where the dialog was pointed', async () => {
  await issue_one_ticket();

  const pdf = await save_through_dialog('button.export-pdf', `ticket-report-${today()}.pdf`);
  const text = (await run('pdftotext', ['-layout', pdf, '-'])).stdout;
  expect(text).toContain('Ticket Sales Report');
  expect(text).toContain('Period: Today');
  expect(text).toMatch(/Total Transactions\s+1\n/);
  expect(text).toContain('Day Summary');
  expect(text).toMatch(/\d{8}-QORV-\d{3}\s+\d{2}\/\d{2}\/\d{4}\s+\d{2}:\d{2}\s+1\s+CASH/);

  const xlsx = await save_through_dialog('button.export-excel', `ticket-report-${today()}.xlsx`);
  const script = 'import sys,openpyxl\nwb=openpyxl.load_workbook(sys.argv[1])\nprint(",".join(wb.sheetnames))\nprint(wb["Summary"]["B6"].value)';
  const python = process.env.QORV_PYTHON ?? '/usr/bin/python3';
  const out = (await run(python, ['-W', 'ignore', '-c', script, xlsx])).stdout.trim().split('\n');
  expect(out).toEqual(['Summary,Transactions', '1']);
});
