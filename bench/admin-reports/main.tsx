// Bench page: the admin console's Reports tab (production bundle) over a year of stored tickets,
// driven by bench/admin-reports.bench.mjs. Also serves screenshots of the three tabs.
import '../../web/src/ui/theme.css';
import '../../web/src/admin/admin.css';
import { useCallback, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { BackupTab } from '../../web/src/admin/backup/backup-tab';
import { MessagingTab } from '../../web/src/admin/messaging/messaging-tab';
import { ReportsTab } from '../../web/src/admin/reports/reports-tab';
import { list_backups, create_local_backup, type BackupEntry } from '../../web/src/store/backups';
import { local_store_flushed } from '../../web/src/store/local-store';
import { save_mirror_now } from '../../web/src/store/mirror';
import { add_commission, add_expense, get_commissions, get_expenses, get_settings, get_transactions } from '../../web/src/store/records';
import { reset_store_for_tests } from '../../web/src/store/testing';
import type { NewTransaction } from '../../web/src/store/types';
import { acquire_device_id } from '../../web/src/store/values';
import { next_task, seed_transactions, sleep } from '../page-support';

const DAY = 86_400_000;
const PER_DAY = 100;

/** Tickets from `days` days ago up to today, PER_DAY a day between 09:00 and 18:00. */
function year_ticket(days: number) {
  const today = new Date();
  return (i: number): NewTransaction => {
    const day = Math.floor((i - 1) / PER_DAY);
    const slot = (i - 1) % PER_DAY;
    const start = new Date(today.getFullYear(), today.getMonth(), today.getDate()).getTime() - (days - 1 - day) * DAY;
    const when = new Date(start + 9 * 3_600_000 + slot * 324_000);
    const upi = i % 3 === 0;
    return {
      ticket_number: `${when.toISOString().slice(0, 10).replaceAll('-', '')}-QORV-${String(slot + 1).padStart(3, '0')}`,
      transaction_date: when.toISOString(),
      member_count: 1 + (i % 4),
      member_price: 100,
      total_amount: 100 * (1 + (i % 4)),
      currency: 'INR',
      payment_method: upi ? 'upi' : 'cash',
      notes: null,
    };
  };
}

const ymd = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

type View = 'reports' | 'backup' | 'messaging' | 'none';

/** The console frame's share: the lists read from the store, the settings the tab reads. */
function Console({ view }: { view: View }) {
  const read = () => ({ transactions: get_transactions(), commissions: get_commissions(), expenses: get_expenses() });
  const [lists, set_lists] = useState(read);
  const [backups, set_backups] = useState<BackupEntry[]>([]);
  const [settings] = useState(get_settings);
  const reload_lists = useCallback(() => set_lists(read()), []);
  useState(() => void list_backups().then(set_backups));
  const { currency_symbol, member_mode, primary_color } = settings;
  return (
    <main style={{ maxWidth: 960, margin: '0 auto', padding: '1.5rem 1rem' }}>
      {view === 'reports' && <ReportsTab settings={{ currency_symbol, member_mode, primary_color }} {...lists} reload_lists={reload_lists} />}
      {view === 'backup' && (
        <BackupTab
          backups={backups}
          set_backups={set_backups}
          data_paths={null}
          set_data_paths={() => {}}
          on_restored={reload_lists}
        />
      )}
      {view === 'messaging' && <MessagingTab />}
    </main>
  );
}

let root: Root | null = null;

/** The longest main-thread task (the browser's long-task timing, tasks over 50 ms) while `work` runs and the page settles. */
async function longest_task(work: () => Promise<void> | void): Promise<{ longest: number; to_paint: number }> {
  let longest = 0;
  const observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
  });
  observer.observe({ type: 'longtask' });
  await next_task();
  const t0 = performance.now();
  await work();
  // Input to the next painted frame: the frame after the update has been committed.
  await new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const to_paint = performance.now() - t0;
  await sleep(150);
  observer.disconnect();
  return { longest, to_paint };
}

const button = (name: string) => {
  const found = [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === name);
  if (!found) throw new Error(`no button "${name}"`);
  return found;
};

const bench = {
  async reset(days: number) {
    root?.unmount();
    root = null;
    await reset_store_for_tests();
    await acquire_device_id();
    seed_transactions(days * PER_DAY, year_ticket(days));
    const today = new Date();
    for (let i = 0; i < 40; i++) {
      const date = ymd(new Date(today.getTime() - i * 3 * DAY));
      add_commission({ person_name: ['Ravi', 'Anita', 'RAVI', 'Suresh'][i % 4]!, phone: '98450' + String(10000 + i), amount: 50 + i, currency: 'INR', date, notes: i % 2 ? 'Group tour' : null });
      add_expense({ description: ['Tea', 'Cleaning', 'Printer roll'][i % 3]!, amount: 30 + i, currency: 'INR', category: i % 2 ? 'Supplies' : null, date, notes: null });
    }
    create_local_backup();
    await sleep(5);
    create_local_backup();
    await save_mirror_now();
    await local_store_flushed();
    return get_transactions().length;
  },

  /** Opening the tab: the frame reads the lists and the tab draws its first period. */
  async open(view: View = 'reports') {
    root?.unmount();
    root = createRoot(document.getElementById('root')!);
    return longest_task(async () => {
      root!.render(<Console view={view} />);
      while (!document.querySelector('.rp-tab, .bk-tab, .msg-tab')) await next_task();
    });
  },

  async period(label: string) {
    return longest_task(() => button(label).click());
  },

  async scroll_to_end() {
    return longest_task(async () => {
      // The transactions table scrolls inside its card; each step brings the next batch of rows.
      const table = document.querySelector<HTMLElement>('.rp-long')!;
      for (let i = 0; i < 20; i++) {
        table.scrollTop = table.scrollHeight;
        await sleep(30);
      }
    });
  },
};

declare global {
  interface Window {
    __bench: typeof bench;
  }
}
window.__bench = bench;
document.title = 'ready';
import { derive_sales } from '../../web/src/admin/reports/report-view';
import { build_report_index } from '../../web/src/admin/reports/report-index';
import { revenue_series } from '../../web/src/admin/reports/revenue-series';
(window as any).__profile = () => {
  const out: Record<string, number> = {};
  const t = (name: string, f: () => unknown) => { const t0 = performance.now(); const r = f(); out[name] = performance.now() - t0; return r; };
  const all = t('get_transactions', () => get_transactions()) as any[];
  const index = t('index', () => build_report_index(all)) as any;
  const s = t('derive_year', () => derive_sales(index, { period: 'year', from: '', to: '' }, '₹', 'members')) as any;
  t('derive_week', () => derive_sales(index, { period: 'week', from: '', to: '' }, '₹', 'members'));
  t('series', () => revenue_series(s.days, 'year'));
  return out;
};
