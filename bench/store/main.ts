// Bench page: the store's production bundle in Chromium, driven by bench/store.bench.mjs.
import { create_local_backup } from '../../web/src/store/backups';
import { encrypt_text } from '../../web/src/store/cipher';
import { local_store, local_store_flushed, local_store_settled } from '../../web/src/store/local-store';
import { snapshot_json } from '../../web/src/store/snapshot';
import { save_mirror_now } from '../../web/src/store/mirror';
import { add_transaction, get_transactions, next_ticket_number } from '../../web/src/store/records';
import { reset_store_for_tests } from '../../web/src/store/testing';
import type { NewTransaction } from '../../web/src/store/types';
import { acquire_device_id, subscribe_storage_change } from '../../web/src/store/values';
import { next_task, seed_transactions, sleep } from '../page-support';


function new_ticket(i: number): NewTransaction {
  return {
    ticket_number: `20250131-QORV-${String(i).padStart(3, '0')}`,
    transaction_date: new Date(1738300000000 + i * 60000).toISOString(),
    member_count: 3,
    member_price: 0,
    total_amount: 250,
    currency: 'INR',
    payment_method: i % 3 === 0 ? 'upi' : 'cash',
    notes: null,
    adult_count: 2,
    adult_price: 100,
    child_count: 1,
    child_price: 50,
  };
}

let unsubscribe: (() => void) | null = null;

/**
 * The longest main-thread task while `work` runs, as the browser's long-task timing reports it
 * (tasks over 50 ms), or the longest gap of a 10 ms timer when no task was that long.
 */
async function max_block(work: () => Promise<unknown>): Promise<{ max_gap: number; total: number }> {
  let longest = 0;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
  });
  observer.observe({ type: 'longtask' });
  let last = performance.now();
  let max_gap = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    max_gap = Math.max(max_gap, now - last - 10);
    last = now;
  }, 10);
  const t0 = performance.now();
  await work();
  const total = performance.now() - t0;
  await sleep(100);
  clearInterval(timer);
  observer.disconnect();
  return { max_gap: longest > 0 ? longest : max_gap, total };
}

const bench = {
  async reset(n: number, local_backups: number) {
    unsubscribe?.();
    delete window.qorvHost;
    await reset_store_for_tests();
    await acquire_device_id();
    const list_text = seed_transactions(n, new_ticket);
    for (let i = 0; i < local_backups; i++) {
      create_local_backup();
      await sleep(2);
    }
    await save_mirror_now();
    await local_store_flushed();
    // Today's summary reads the whole list on every notification.
    unsubscribe = subscribe_storage_change(() => void get_transactions());
    return { list_bytes: new TextEncoder().encode(list_text).length };
  },

  /** One ticket's store work: synchronous part, and up to the next task (write-through included). */
  async ticket() {
    await next_task();
    const t0 = performance.now();
    next_ticket_number();
    add_transaction(new_ticket(1));
    const sync = performance.now() - t0;
    // The worker's encrypted text arrives later and is written through in later tasks.
    await next_task();
    const with_write_through = performance.now() - t0;
    let later_longest = 0;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) if (entry.startTime > t0 + with_write_through) later_longest = Math.max(later_longest, entry.duration);
    });
    observer.observe({ type: 'longtask' });
    await local_store_settled();
    await sleep(50);
    observer.disconnect();
    await save_mirror_now(); // keep the debounced save out of the next measurement
    await local_store_flushed();
    return { sync, with_write_through, later_longest };
  },

  async mirror(mode: 'browser' | 'desktop') {
    if (mode === 'desktop') window.qorvHost = { invoke: async () => null };
    await next_task();
    const t0 = performance.now();
    const done = save_mirror_now();
    const call = performance.now() - t0;
    const { max_gap, total } = await max_block(() => done);
    delete window.qorvHost;
    return { call, max_gap, total };
  },

  /** Noble AES-256-CBC (with the Base64 step) over `bytes` bytes of text, in ms. */
  cipher(bytes: number) {
    const text = 'x'.repeat(bytes);
    const t0 = performance.now();
    encrypt_text(text, 'bench passphrase');
    return performance.now() - t0;
  },

  snapshot_bytes() {
    return snapshot_json(local_store.entries()).length;
  },
};

// Each bench page hands the runner its own functions; no global declaration, the pages are checked together.
Object.assign(window, { __bench: bench });
document.title = 'ready';
