import { memo, useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Archive, BarChart3, LogOut, MessageSquare, Palette, Tag } from 'lucide-react';
import { get_settings, peek_transactions, reset_transactions_and_numbering, update_settings } from '../store/records';
import type { MemberMode, TicketSettings } from '../store/types';
import { ErrorBoundary } from '../ui/error-boundary';
import { BackupTab } from './backup/backup-tab';
import { MessagingTab } from './messaging/messaging-tab';
import { PricesTab } from './prices/prices-tab';
import { prices_problem, storable_prices, typed_prices } from './prices/price-input';
import { storable_upi_fields, upi_settings_problem } from './prices/upi-settings';
import { ReportsTab } from './reports/reports-tab';
import { SAVED_MS } from './save-settings-button';
import { StyleTab } from './style/style-tab';
import type { ReportSettings } from './tab-props';
import { useConsoleData } from './use-console-data';

/** The first reason the working settings cannot be saved, or null. */
function settings_problem(settings: TicketSettings): string | null {
  return prices_problem(settings) ?? upi_settings_problem(settings);
}

/** The working settings as a save stores them: fields that cannot be saved keep their stored values. */
function storable(settings: TicketSettings): TicketSettings {
  const stored = get_settings();
  return { ...settings, ...storable_prices(settings, stored), ...storable_upi_fields(settings, stored) };
}

// Hidden tabs stay mounted; memo keeps them from redrawing while another tab is being edited.
const ReportsPanel = memo(ReportsTab);
const BackupPanel = memo(BackupTab);
const MessagingPanel = memo(MessagingTab);

export type TabId = 'prices' | 'style' | 'reports' | 'backup' | 'messaging';

const TABS: ReadonlyArray<{ id: TabId; label: string; icon: ReactNode }> = [
  { id: 'prices', label: 'Prices', icon: <Tag size={18} aria-hidden="true" /> },
  { id: 'style', label: 'Style', icon: <Palette size={18} aria-hidden="true" /> },
  { id: 'reports', label: 'Reports', icon: <BarChart3 size={18} aria-hidden="true" /> },
  { id: 'backup', label: 'Backup', icon: <Archive size={18} aria-hidden="true" /> },
  { id: 'messaging', label: 'Messaging', icon: <MessageSquare size={18} aria-hidden="true" /> },
];

export interface AdminPanelProps {
  on_logout(): void;
  /** While the secure-password dialog covers it, the console cannot be reached. */
  inert?: boolean;
}

/** The console frame: header, tab bar and the tabs, with the working settings they share. */
export function AdminPanel({ on_logout, inert = false }: AdminPanelProps) {
  const data = useConsoleData();
  const { settings, set_settings, lists, set_lists, reload_lists, ensure_lists } = data;
  const [active, set_active] = useState<TabId>('prices');
  // A visited tab stays mounted (hidden) so its own edits and derived data survive a switch.
  const [visited, set_visited] = useState<ReadonlySet<TabId>>(() => new Set(['prices']));
  const [saved, set_saved] = useState(false);
  // After a refused save the reason stays in view until the fields are fixed.
  const [save_refused, set_save_refused] = useState(false);
  const save_problem = save_refused ? settings_problem(settings) : null;
  const saved_timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const tab_refs = useRef(new Map<TabId, HTMLButtonElement>());

  useEffect(() => () => clearTimeout(saved_timer.current), []);

  const save_settings = useCallback(() => {
    if (settings_problem(settings) !== null) {
      set_save_refused(true);
      set_saved(false);
      return;
    }
    set_save_refused(false);
    update_settings(storable(settings));
    set_saved(true);
    clearTimeout(saved_timer.current);
    saved_timer.current = setTimeout(() => set_saved(false), SAVED_MS);
  }, [settings]);

  const switch_mode = useCallback(
    (mode: MemberMode) => {
      reset_transactions_and_numbering();
      const stored = update_settings({ ...storable(settings), member_mode: mode });
      // A price or UPI ID that could not be stored stays in its field to be mended.
      set_settings({ ...stored, ...typed_prices(settings), upi_id: settings.upi_id, upi_payee_name: settings.upi_payee_name });
      set_lists((current) => ({ ...current, transactions: [] }));
    },
    [settings, set_settings, set_lists],
  );

  const on_restored = useCallback(() => {
    set_lists((current) => ({ ...current, transactions: peek_transactions() }));
    set_settings(get_settings());
  }, [set_lists, set_settings]);

  // Only the fields the Reports tab reads, so typing on the Style tab does not redraw the reports.
  const { currency_symbol, member_mode, primary_color } = settings;
  const report_settings = useMemo<ReportSettings>(
    () => ({ currency_symbol, member_mode, primary_color }),
    [currency_symbol, member_mode, primary_color],
  );

  function choose(tab: TabId) {
    if (tab === 'reports') ensure_lists();
    set_active(tab);
    if (!visited.has(tab)) set_visited(new Set([...visited, tab]));
  }

  // Arrow keys move along the tab bar, as in any tab list.
  function on_tab_key(event: KeyboardEvent<HTMLButtonElement>, index: number) {
    const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    const target = event.key === 'Home' ? 0 : event.key === 'End' ? TABS.length - 1 : (index + step + TABS.length) % TABS.length;
    if (step === 0 && event.key !== 'Home' && event.key !== 'End') return;
    event.preventDefault();
    const id = TABS[target]!.id;
    choose(id);
    tab_refs.current.get(id)?.focus();
  }

  function panel(id: TabId): ReactNode {
    switch (id) {
      case 'prices':
        return (
          <PricesTab
            settings={settings}
            set_settings={set_settings}
            saved={saved}
            save_problem={save_problem}
            on_save={save_settings}
            on_switch_mode={switch_mode}
          />
        );
      case 'style':
        return <StyleTab settings={settings} set_settings={set_settings} saved={saved} save_problem={save_problem} on_save={save_settings} />;
      case 'reports':
        if (!lists) return null;
        return (
          <ReportsPanel
            settings={report_settings}
            transactions={lists.transactions}
            commissions={lists.commissions}
            expenses={lists.expenses}
            reload_lists={reload_lists}
          />
        );
      case 'backup':
        return (
          <BackupPanel
            backups={data.backups}
            set_backups={data.set_backups}
            data_paths={data.data_paths}
            set_data_paths={data.set_data_paths}
            on_restored={on_restored}
          />
        );
      case 'messaging':
        return <MessagingPanel />;
    }
  }

  return (
    <div className="admin-console fade-up" inert={inert}>
      <div className="admin-console-header">
        <div>
          <h1 className="admin-console-title">Admin Panel</h1>
          <p className="admin-console-lead">Manage prices, print styling and sales reports</p>
        </div>
        <button type="button" className="btn admin-logout" onClick={on_logout} aria-label="Logout">
          <LogOut size={18} aria-hidden="true" />
          <span className="admin-logout-text">Logout</span>
        </button>
      </div>
      <div className="admin-tabs" role="tablist" aria-label="Admin sections">
        {TABS.map((tab, index) => (
          <button
            key={tab.id}
            ref={(node) => {
              if (node) tab_refs.current.set(tab.id, node);
              else tab_refs.current.delete(tab.id);
            }}
            type="button"
            role="tab"
            id={`admin-tab-${tab.id}`}
            aria-selected={active === tab.id}
            aria-controls={`admin-panel-${tab.id}`}
            tabIndex={active === tab.id ? 0 : -1}
            className={`admin-tab${active === tab.id ? ' is-active' : ''}`}
            onClick={() => choose(tab.id)}
            onKeyDown={(event) => on_tab_key(event, index)}
          >
            {tab.icon}
            <span>{tab.label}</span>
          </button>
        ))}
      </div>
      {TABS.filter((tab) => visited.has(tab.id)).map((tab) => (
        <div
          key={tab.id}
          role="tabpanel"
          id={`admin-panel-${tab.id}`}
          aria-labelledby={`admin-tab-${tab.id}`}
          hidden={active !== tab.id}
          className="admin-tab-panel"
        >
          <ErrorBoundary name={`The ${tab.label} tab`}>{panel(tab.id)}</ErrorBoundary>
        </div>
      ))}
    </div>
  );
}
