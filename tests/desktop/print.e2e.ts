// Silent printing (--print-to): the ticket frame's document becomes one PDF per ticket on 2-inch paper.
import { execFile } from 'node:child_process';
import { existsSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { desktopPerFile, waitFor } from './desktop';

const run = promisify(execFile);
const desktop = desktopPerFile({ printTo: true });

// What the counter does: a hidden frame marked for the host, the ticket written into it, then its print,
// with the frame taken away on "afterprint" as the counter does.
async function printFromFrame(number: string, body: string) {
  await desktop().browser.execute(
    (n: string, html: string) => {
      const frame = document.createElement('iframe');
      frame.setAttribute('data-qorv-print-frame', '');
      frame.setAttribute('data-ticket-number', n);
      frame.style.cssText = 'position:fixed;left:-10000px;width:192px;height:600px;border:0';
      document.body.append(frame);
      frame.contentDocument!.open();
      frame.contentDocument!.write(html);
      frame.contentDocument!.close();
      const cleanUp = () => {
        window.removeEventListener('afterprint', cleanUp);
        frame.remove();
      };
      window.addEventListener('afterprint', cleanUp);
      setTimeout(() => frame.contentWindow!.print(), 300);
    },
    number,
    `<!doctype html><html><head><style>body{font-family:sans-serif;width:2in}</style></head><body>${body}</body></html>`,
  );
}

async function pdfText(file: string) {
  return (await run('pdftotext', ['-layout', file, '-'])).stdout;
}

describe('silent printing', () => {
  it('writes the frame’s document, not the page, as <ticket number>.pdf on 2-inch paper', async () => {
    const { browser, printDir } = desktop();
    await waitFor('start page', async () => (await browser.getUrl()).startsWith('app://localhost/'));
    await printFromFrame('20261216-QORV-001', '<h1>Entry Ticket</h1><p>20261216-QORV-001</p><p>Total Amount 150.00</p>');
    const pdf = join(printDir!, '20261216-QORV-001.pdf');
    await waitFor('the PDF', async () => existsSync(pdf));

    const text = await pdfText(pdf);
    expect(text).toContain('20261216-QORV-001');
    expect(text).toContain('Total Amount');
    const info = (await run('pdfinfo', [pdf])).stdout;
    const width = Number(/Page size:\s+([\d.]+) x/.exec(info)?.[1]);
    expect(width).toBeCloseTo(144, 0); // 2 inches in points
    expect(readdirSync(printDir!)).toEqual(['20261216-QORV-001.pdf']); // no partial files left behind
  });

  it('keeps a page-supplied number from naming a file outside the folder', async () => {
    const { printDir, root } = desktop();
    await printFromFrame('../../escaped', '<p>Second ticket</p>');
    const file = await waitFor('the second PDF', async () =>
      readdirSync(printDir!).find((name) => name.startsWith('ticket-') && name.endsWith('.pdf')),
    );
    expect(await pdfText(join(printDir!, file))).toContain('Second ticket');
    expect(existsSync(join(root, 'escaped.pdf'))).toBe(false);
  });

  it('never replaces the PDF of an earlier ticket with the same number', async () => {
    const { printDir } = desktop();
    await printFromFrame('20261216-QORV-001', '<p>Reprint</p>');
    const second = join(printDir!, '20261216-QORV-001-2.pdf');
    await waitFor('the suffixed PDF', async () => existsSync(second));
    expect(await pdfText(second)).toContain('Reprint');
    expect(await pdfText(join(printDir!, '20261216-QORV-001.pdf'))).toContain('Total Amount');
  });

  it('tells the page when the ticket cannot be written', async () => {
    const { browser, printDir } = desktop();
    await browser.execute(() => {
      const w = window as unknown as { failures: unknown[] };
      w.failures = [];
      window.addEventListener('qorv-print-failed', (e) => w.failures.push((e as CustomEvent).detail));
    });
    rmSync(printDir!, { recursive: true, force: true });
    writeFileSync(printDir!, 'a file where the folder should be');
    await printFromFrame('20261216-QORV-009', '<p>Nowhere to go</p>');
    const failures = await waitFor('the failure event', async () => {
      const got = await browser.execute(() => (window as unknown as { failures: { number: string; error: string }[] }).failures);
      return got.length > 0 && got;
    });
    expect(failures[0]!.number).toBe('20261216-QORV-009');
    expect(failures[0]!.error).not.toBe('');
  });
});
