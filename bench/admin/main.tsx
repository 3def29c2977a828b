// Bench page: the admin console's production bundle in Chromium, driven by bench/admin.bench.mjs.
// Each step is timed from the input to the next painted frame, and the longest main-thread task
// (Long Tasks API, tasks over 50 ms) seen until the page is quiet again is reported beside it.
import '../../web/src/ui/theme.css';
import { createRoot, type Root } from 'react-dom/client';
import { AdminPanel } from '../../web/src/admin/admin-panel';
import { local_store_flushed } from '../../web/src/store/local-store';
import { save_mirror_now } from '../../web/src/store/mirror';
import { COMMISSIONS_KEY, EXPENSES_KEY, forget_parsed_records } from '../../web/src/store/records';
import { reset_store_for_tests } from '../../web/src/store/testing';
import type { Commission, Expense, NewTransaction } from '../../web/src/store/types';
import { acquire_device_id, forget_cached_values, write_value } from '../../web/src/store/values';
import { PageShell } from '../../web/src/ui/page-shell';
import { next_task, seed_transactions, sleep } from '../page-support';

const DAY_MS = 86_400_000;
const YEAR_START = Date.now() - 365 * DAY_MS;

function new_ticket(i: number, per_day: number): NewTransaction {
  const moment = new Date(YEAR_START + Math.floor(i / per_day) * DAY_MS + (i % per_day) * 300_000);
  return {
    ticket_number: `20250131-QORV-${String(i % 1000).padStart(3, '0')}`,
    transaction_date: moment.toISOString(),
    member_count: 3,
    member_price: 100,
    total_amount: 300,
    currency: 'INR',
    payment_method: i % 3 === 0 ? 'upi' : 'cash',
    notes: null,
  };
}

const iso_date = (ms: number) => new Date(ms).toISOString().slice(0, 10);

function seed_side_lists(days: number) {
  const commissions: Commission[] = [];
  const expenses: Expense[] = [];
  for (let d = days - 1; d >= 0; d--) {
    const date = iso_date(YEAR_START + d * DAY_MS);
    const created_at = new Date(YEAR_START + d * DAY_MS).toISOString();
    commissions.push({ person_name: `Guide ${d % 12}`, phone: '9800000000', amount: 150, currency: 'INR', date, notes: null, id: crypto.randomUUID(), created_at });
    expenses.push({ description: 'Supplies', amount: 80, currency: 'INR', category: 'Other', date, notes: null, id: crypto.randomUUID(), created_at });
  }
  write_value(COMMISSIONS_KEY, JSON.stringify(commissions));
  write_value(EXPENSES_KEY, JSON.stringify(expenses));
}

const long_tasks: number[] = [];
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) long_tasks.push(entry.duration);
}).observe({ type: 'longtask' });

const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Waits until no long task has been seen for a while, so one step's work does not spill into the next. */
async function quiet() {
  for (;;) {
    const seen = long_tasks.length;
    await sleep(300);
    if (long_tasks.length === seen) return;
  }
}

interface Step {
  /** Input to the next painted frame showing its result. */
  ms: number;
  /** Longest main-thread task from the input until the page is quiet (0: none over 50 ms). */
  longest_task: number;
}

async function step(act: () => void, done: () => boolean, frames = 1): Promise<Step> {
  await quiet();
  long_tasks.length = 0;
  const t0 = performance.now();
  act();
  while (!done()) await next_task();
  for (let i = 0; i < frames; i++) await painted();
  const ms = performance.now() - t0;
  await quiet();
  return { ms, longest_task: Math.max(0, ...long_tasks) };
}

let root: Root | null = null;

const tab = (name: string) => document.querySelector<HTMLButtonElement>(`#admin-tab-${name}`)!;
const panel_shown = (name: string) => {
  const panel = document.querySelector<HTMLElement>(`#admin-panel-${name}`);
  return panel !== null && !panel.hidden;
};

const bench = {
  async seed(transactions: number, days: number) {
    root?.unmount();
    root = null;
    await reset_store_for_tests();
    await acquire_device_id();
    seed_transactions(transactions, (i) => new_ticket(i, Math.ceil(transactions / days)));
    seed_side_lists(days);
    await save_mirror_now();
    await local_store_flushed();
  },

  /**
   * The console frame mounted afresh, until its Prices tab is painted. `cold`: as on the first open
   * after the page loaded, nothing of the store is decrypted or parsed yet.
   */
  async open(cold: boolean): Promise<Step> {
    root?.unmount();
    if (cold) {
      forget_cached_values();
      forget_parsed_records();
    }
    root = createRoot(document.getElementById('root')!);
    const target = root;
    return step(
      () =>
        target.render(
          <PageShell header={{ link: 'counter' }}>
            <AdminPanel on_logout={() => undefined} />
          </PageShell>,
        ),
      () => panel_shown('prices'),
    );
  },

  async switch_to(name: string): Promise<Step> {
    return step(
      () => tab(name).click(),
      () => panel_shown(name),
    );
  },

  /** One character typed into a Style field, until the preview shows it (its redraw waits for a frame). */
  async type_style(text: string): Promise<Step> {
    const field = [...document.querySelectorAll<HTMLLabelElement>('label')].find((l) => l.textContent === 'Subtitle')!.control as HTMLInputElement;
    const frame = document.querySelector<HTMLIFrameElement>('iframe[title="Live Ticket Preview"]')!;
    const set_value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    return step(
      () => {
        set_value.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      },
      () => frame.contentDocument?.querySelector('.subtitle')?.textContent === text,
    );
  },
};

declare global {
  interface Window {
    __bench: typeof bench;
  }
}
window.__bench = bench;
document.title = 'ready';
