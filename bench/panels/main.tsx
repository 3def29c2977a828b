// Bench page: the counter page with its three panels (production bundle), driven by bench/panels.bench.mjs.
// `?seed=N` fills the store with a year of N tickets, 500 commissions and 500 expenses and stops;
// without it the page starts as the application does and waits for the driver's clicks.
import '../../web/src/ui/theme.css';
import { createRoot } from 'react-dom/client';
import { CommissionPanel } from '../../web/src/counter/commission-panel';
import { CounterPage } from '../../web/src/counter/counter-page';
import { ExpensesPanel } from '../../web/src/counter/expenses-panel';
import { TodaySummaryPanel } from '../../web/src/counter/today-summary-panel';
import { select_today, today_figures } from '../../web/src/counter/today-summary';
import { local_store_flushed } from '../../web/src/store/local-store';
import { save_mirror_now } from '../../web/src/store/mirror';
import { COMMISSIONS_KEY, EXPENSES_KEY, get_commissions, get_expenses, get_transactions } from '../../web/src/store/records';
import { start_store } from '../../web/src/store/startup';
import { reset_store_for_tests } from '../../web/src/store/testing';
import type { Commission, Expense, NewTransaction } from '../../web/src/store/types';
import { write_value } from '../../web/src/store/values';
import { PageShell } from '../../web/src/ui/page-shell';
import { next_task, seed_transactions, sleep } from '../page-support';

const DAY_MS = 86_400_000;
const ENTRIES = 500;

const local_date = (t: number) => {
  const d = new Date(t);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

/** A year of tickets, newest first, ending now: about n / 365 of them today. */
function year_of_tickets(n: number, now: number) {
  const step = (365 * DAY_MS) / n;
  return (i: number): NewTransaction => {
    const at = now - (n - i) * step;
    return {
      ticket_number: `${local_date(at).replaceAll('-', '')}-QORV-${String(i % 1000).padStart(3, '0')}`,
      transaction_date: new Date(at).toISOString(),
      member_count: 3,
      member_price: 100,
      total_amount: 300,
      currency: 'INR',
      payment_method: i % 3 === 0 ? 'upi' : 'cash',
      notes: null,
    };
  };
}

/** `ENTRIES` entries over the last 50 days, ten a day, newest first. */
function dated_entries<T>(now: number, make: (i: number, date: string) => T): T[] {
  return Array.from({ length: ENTRIES }, (_, i) => make(i, local_date(now - Math.floor(i / 10) * DAY_MS)));
}

async function seed(n: number) {
  await reset_store_for_tests();
  await start_store();
  const now = Date.now();
  seed_transactions(n, year_of_tickets(n, now));
  const stamp = new Date(now).toISOString();
  const commissions = dated_entries<Commission>(now, (i, date) => ({
    person_name: `Person ${i % 60}`,
    phone: String(9000000000 + (i % 60)),
    amount: 50 + (i % 7) * 25,
    currency: 'INR',
    date,
    notes: i % 4 === 0 ? 'bus group' : null,
    id: crypto.randomUUID(),
    created_at: stamp,
  }));
  const expenses = dated_entries<Expense>(now, (i, date) => ({
    description: `Expense ${i}`,
    amount: 20 + (i % 9) * 10,
    currency: 'INR',
    category: i % 3 === 0 ? null : `Category ${i % 5}`,
    date,
    notes: null,
    id: crypto.randomUUID(),
    created_at: stamp,
  }));
  write_value(COMMISSIONS_KEY, JSON.stringify(commissions));
  write_value(EXPENSES_KEY, JSON.stringify(expenses));
  await save_mirror_now();
  await local_store_flushed();
}

// ---- timing -------------------------------------------------------------------------------

interface Armed {
  event_time: number | null;
  painted: number | null;
  /** What the summary showed in the first frame after the input. */
  shown_then: string | null;
  tasks: PerformanceEntry[];
}

let armed: Armed | null = null;
const long_tasks: PerformanceEntry[] = [];
new PerformanceObserver((list) => long_tasks.push(...list.getEntries())).observe({ type: 'longtask', buffered: true });

const chip = (kind: string) => () => document.querySelector(`.today-chip-${kind} dd`)?.textContent ?? '';
const tickets_figure = () => document.querySelector('.today-stat dd')?.textContent ?? '';
const WATCH: Record<string, () => string> = { ticket: tickets_figure, commission: chip('commission'), expense: chip('expense') };

const bench = {
  /** Listens for the driver's next click; the frame after it is the one the operator sees. */
  arm(kind: string) {
    const state: Armed = { event_time: null, painted: null, shown_then: null, tasks: [] };
    armed = state;
    const before = WATCH[kind]!();
    document.addEventListener(
      'click',
      (event) => {
        state.event_time = event.timeStamp;
        requestAnimationFrame(() => {
          state.shown_then = WATCH[kind]!() !== before ? 'yes' : 'no';
          // A task posted from the frame callback runs once that frame has been painted.
          const channel = new MessageChannel();
          channel.port1.onmessage = () => (state.painted = performance.now());
          channel.port2.postMessage(0);
        });
      },
      { capture: true, once: true },
    );
  },

  /** Input → painted frame, whether the summary had changed by then, and long tasks in the 2 s after the input. */
  async result() {
    const state = armed!;
    while (state.painted === null) await sleep(5);
    await sleep(2000);
    const start = state.event_time!;
    const tasks = long_tasks.filter((t) => t.startTime + t.duration >= start && t.startTime <= start + 2000);
    await save_mirror_now();
    await local_store_flushed();
    return {
      frame_ms: state.painted - start,
      summary_in_frame: state.shown_then === 'yes',
      longest_task_ms: Math.max(0, ...tasks.map((t) => t.duration)),
      long_tasks: tasks.length,
    };
  },

  /** The summary's own work for one refresh: reading the three lists, today's slice and its figures. */
  summary_share() {
    const t0 = performance.now();
    const slice = select_today({ transactions: get_transactions(), commissions: get_commissions(), expenses: get_expenses() }, new Date());
    today_figures(slice, '₹');
    const read_and_derive = performance.now() - t0;
    const lists = { transactions: get_transactions(), commissions: get_commissions(), expenses: get_expenses() };
    const t1 = performance.now();
    today_figures(select_today(lists, new Date()), '₹');
    return { read_and_derive, derive_only: performance.now() - t1, today: slice.transactions.length };
  },
};

declare global {
  interface Window {
    __bench: typeof bench;
  }
}
window.__bench = bench;

const wanted = Number(new URLSearchParams(location.search).get('seed') ?? 0);
if (wanted > 0) {
  void seed(wanted).then(() => (document.title = 'seeded'));
} else {
  void start_store().then(async () => {
    createRoot(document.getElementById('root')!).render(
      <PageShell header={{ link: 'admin' }}>
        <CounterPage commission={<CommissionPanel />} expenses={<ExpensesPanel />} summary={<TodaySummaryPanel />} />
      </PageShell>,
    );
    while (!document.querySelector('.today-summary')) await sleep(10);
    await next_task();
    document.title = 'ready';
  });
}
