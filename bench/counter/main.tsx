// Bench page: the counter page's production bundle in Chromium, driven by bench/counter.bench.mjs.
import '../../web/src/ui/theme.css';
import { createRoot, type Root } from 'react-dom/client';
import { CounterPage } from '../../web/src/counter/counter-page';
import { local_store_flushed } from '../../web/src/store/local-store';
import { save_mirror_now } from '../../web/src/store/mirror';
import { get_settings, get_transactions } from '../../web/src/store/records';
import { print_ticket } from '../../web/src/counter/print-ticket';
import type { TicketPrintData } from '../../web/src/counter/ticket-document';
import { reset_store_for_tests } from '../../web/src/store/testing';
import type { NewTransaction, Transaction } from '../../web/src/store/types';
import { acquire_device_id, subscribe_storage_change } from '../../web/src/store/values';
import { PageShell } from '../../web/src/ui/page-shell';
import { next_task, seed_transactions, sleep } from '../page-support';


function new_ticket(i: number): NewTransaction {
  return {
    ticket_number: `20250131-QORV-${String(i).padStart(3, '0')}`,
    transaction_date: new Date(1738300000000 + i * 60000).toISOString(),
    member_count: 3,
    member_price: 100,
    total_amount: 300,
    currency: 'INR',
    payment_method: i % 3 === 0 ? 'upi' : 'cash',
    notes: null,
  };
}

const SAMPLE_PRINT: TicketPrintData = {
  number: '20250131-QORV-001',
  member_count: 2,
  total_persons: 2,
  total_price: 200,
  member_price: 100,
  currency_symbol: '₹',
  date: '31/01/2025',
  time: '10:00:00',
  payment_method: 'cash',
  member_mode: 'members',
};

// Without any store work: the counter's own share of the path (React, print hand-over, focus).
const NO_STORE = {
  next_ticket_number: () => '20250131-QORV-001',
  add_transaction: (fields: NewTransaction): Transaction => ({ ...fields, id: 'bench', total_persons: fields.member_count, created_at: '' }),
};

let root: Root | null = null;
let unsubscribe: (() => void) | null = null;

const button = (name: string): HTMLButtonElement => {
  const found = [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.getAttribute('aria-label')?.startsWith(name));
  if (!found) throw new Error(`no button "${name}"`);
  return found;
};
const count_text = () => button('Members count:').textContent;

/** Runs `act` and waits until the page has handled it (React's commit included), in ms. */
async function timed(act: () => void): Promise<number> {
  await next_task();
  const t0 = performance.now();
  act();
  await next_task();
  return performance.now() - t0;
}

const bench = {
  async reset(n: number) {
    root?.unmount();
    root = null;
    unsubscribe?.();
    await reset_store_for_tests();
    await acquire_device_id();
    seed_transactions(n, new_ticket);
    await save_mirror_now();
    await local_store_flushed();
    // Today's summary reads the whole list on every notification.
    unsubscribe = subscribe_storage_change(() => void get_transactions());
    await bench.mount(false);
  },

  /** Mounts the page afresh, with the real store or with no store work at all. */
  async mount(without_store: boolean) {
    root?.unmount();
    document.querySelectorAll('.counter-inc').forEach((e) => e.remove());
    root = createRoot(document.getElementById('root')!);
    root.render(
      <PageShell header={{ link: 'admin' }}>
        <CounterPage {...(without_store ? { store: NO_STORE } : {})} />
      </PageShell>,
    );
    while (!document.querySelector('.counter-inc')) await sleep(10);
  },

  /** From the click on Print until the dialog is closed and the counts are back at 0. */
  async issue() {
    button('Increase Members count').click();
    button('Increase Members count').click();
    await next_task();
    button('Generate and print ticket').click();
    await sleep(50);
    const ms = await timed(() => button('Confirm and print ticket').click());
    if (document.querySelector('[role="dialog"]') || count_text() !== '0') throw new Error('the dialog did not close');
    await sleep(400); // let the deferred print run outside the next measurement
    await save_mirror_now();
    await local_store_flushed();
    return ms;
  },

  /** The print hand-over alone (document built; the frame is set up after the next paint, the print 300 ms later). */
  async print_handover() {
    const ms = await timed(() => print_ticket(SAMPLE_PRINT, get_settings()));
    await sleep(400);
    return ms;
  },

  async click_increase() {
    const ms = await timed(() => button('Increase Members count').click());
    return ms;
  },

  /** One typed character in direct entry, until the field shows it. */
  async type_digit() {
    button('Members count:').click();
    await next_task();
    const field = document.querySelector<HTMLInputElement>('.ticket-card-count-input')!;
    const set_value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    const times: number[] = [];
    for (const text of ['1', '12', '123']) {
      times.push(
        await timed(() => {
          set_value.call(field, text);
          field.dispatchEvent(new Event('input', { bubbles: true }));
        }),
      );
      if (field.value !== text) throw new Error('the field did not take the text');
    }
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await next_task();
    return times;
  },
};

declare global {
  interface Window {
    __bench: typeof bench;
  }
}
window.__bench = bench;
document.title = 'ready';
