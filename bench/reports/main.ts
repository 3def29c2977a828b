// Bench page: a year's sales report made through the application's export entry points, in the
// production bundle, with the host's save command answered by the page itself.
import { daily_breakdown } from '../../web/src/reports/daily-breakdown';
import { build_report } from '../../web/src/reports/build-report';
import { export_sales_pdf, export_sales_xlsx } from '../../web/src/reports/export-reports';
import { filter_dated_by_period, filter_transactions_by_period } from '../../web/src/reports/period-bounds';
import { build_report_extras } from '../../web/src/reports/report-extras';
import { compute_sales_totals } from '../../web/src/reports/sales-totals';
import type { Commission, Expense, Transaction } from '../../web/src/store/types';
import { next_task, sleep } from '../page-support';

const DAY = 86_400_000;

function year_of_records(n: number) {
  const now = Date.now();
  const transactions: Transaction[] = [];
  for (let i = 0; i < n; i++) {
    const when = new Date(now - Math.floor((i * 365 * DAY) / n) - 1000).toISOString();
    const modes = i % 3;
    transactions.push({
      ticket_number: `20250131-QORV-${String(i).padStart(5, '0')}`,
      transaction_date: when,
      member_count: 4,
      member_price: 0,
      total_amount: 400 + (i % 7) * 10,
      currency: 'INR',
      payment_method: i % 3 === 0 ? 'upi' : 'cash',
      notes: null,
      id: crypto.randomUUID(),
      total_persons: 4,
      created_at: when,
      ...(modes === 0 ? { adult_count: 2, child_count: 2, adult_price: 120, child_price: 80 } : {}),
    });
  }
  const dated = (i: number) => new Date(now - Math.floor((i * 365 * DAY) / 500)).toISOString().slice(0, 10);
  const commissions: Commission[] = Array.from({ length: 500 }, (_, i) => ({
    person_name: `Agent ${i % 40}`, phone: '9876543210', amount: 150 + (i % 5), currency: 'INR', date: dated(i),
    notes: i % 2 ? 'Bus group' : null, id: crypto.randomUUID(), created_at: '',
  }));
  const expenses: Expense[] = Array.from({ length: 500 }, (_, i) => ({
    description: `Item ${i}`, amount: 75 + (i % 9), currency: 'INR', category: i % 4 ? 'Supplies' : null, date: dated(i),
    notes: null, id: crypto.randomUUID(), created_at: '',
  }));
  return { transactions, commissions, expenses };
}

const long_tasks: PerformanceEntry[] = [];
new PerformanceObserver((list) => long_tasks.push(...list.getEntries())).observe({ type: 'longtask', buffered: true });

let saved: Record<string, unknown> = {};
let saved_chars = 0;
window.qorvHost = {
  invoke: async (_name: string, args?: Record<string, unknown>) => {
    saved = args ?? {};
    saved_chars = typeof saved.dataB64 === 'string' ? saved.dataB64.length : 0;
    return true;
  },
};

async function run(format: 'pdf' | 'xlsx', n: number) {
  const data = year_of_records(n);
  await sleep(50);
  await next_task();
  const from = performance.now();
  // What the admin tab computes before it calls the export.
  const transactions = filter_transactions_by_period(data.transactions, 'year');
  const totals = compute_sales_totals(transactions, '₹');
  const rows = daily_breakdown(transactions, 'year');
  const extras = build_report_extras(filter_dated_by_period(data.commissions, 'year'), filter_dated_by_period(data.expenses, 'year'), totals.total_revenue);
  const aggregates_ms = performance.now() - from;
  // The view computes these while rendering; the button's click is a later task.
  await next_task();
  const computed = performance.now();
  const exporter = format === 'pdf' ? export_sales_pdf : export_sales_xlsx;
  await exporter(transactions, totals, rows, 'This Year', '₹', extras, 'adult_child');
  const done = performance.now();
  await sleep(100);
  const during = long_tasks.filter((t) => t.startTime + t.duration > computed && t.startTime < done);
  return {
    aggregates_ms,
    export_ms: done - computed,
    longest_task_ms: Math.max(0, ...during.map((t) => t.duration)),
    long_tasks: during.length,
    bytes: Math.round((saved_chars * 3) / 4),
    rows_in: transactions.length,
    tasks: during.map((t) => `${(t.startTime - computed).toFixed(0)}+${t.duration.toFixed(0)}`).join(' '),
    phases: `aggregates ${aggregates_ms.toFixed(0)} export ${(done - computed).toFixed(0)}`,
  };
}

/** Reference: the writer alone on this thread, without worker, hand-over or Base64. */
async function writer_alone(format: 'pdf' | 'xlsx', n: number) {
  const data = year_of_records(n);
  const transactions = filter_transactions_by_period(data.transactions, 'year');
  const totals = compute_sales_totals(transactions, '₹');
  const extras = build_report_extras(filter_dated_by_period(data.commissions, 'year'), filter_dated_by_period(data.expenses, 'year'), totals.total_revenue);
  const input = {
    transactions, totals, daily_rows: daily_breakdown(transactions, 'year'), period_label: 'This Year', currency_symbol: '₹',
    extras, member_mode: 'adult_child', stamp: 'Generated: now',
  };
  await build_report(format, { kind: 'sales', input });
  await sleep(50);
  const from = performance.now();
  await build_report(format, { kind: 'sales', input });
  return performance.now() - from;
}

// Each bench page hands the runner its own functions; no global declaration, the pages are checked together.
Object.assign(window, { __bench: { run, writer_alone, last_saved: () => saved } });
document.title = 'ready';
