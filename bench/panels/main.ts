// Bench page (production bundle), driven by bench/panels.bench.mjs: the store is filled with the
// driver's lists, then Today's Summary's own work per refresh is timed.
import { select_today, today_figures } from '../../web/src/counter/today-summary';
import { local_store_flushed } from '../../web/src/store/local-store';
import { save_mirror_now } from '../../web/src/store/mirror';
import { COMMISSIONS_KEY, EXPENSES_KEY, TRANSACTIONS_KEY, get_commissions, get_expenses, get_transactions } from '../../web/src/store/records';
import { start_store } from '../../web/src/store/startup';
import { reset_store_for_tests } from '../../web/src/store/testing';
import { write_value } from '../../web/src/store/values';

const bench = {
  async seed(lists: { transactions: string; commissions: string; expenses: string }) {
    await reset_store_for_tests();
    await start_store();
    write_value(TRANSACTIONS_KEY, lists.transactions);
    write_value(COMMISSIONS_KEY, lists.commissions);
    write_value(EXPENSES_KEY, lists.expenses);
    await save_mirror_now();
    await local_store_flushed();
  },

  /** One refresh: the three lists read, today's slice taken and summed; and the same without the reads. */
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
document.title = 'ready';
