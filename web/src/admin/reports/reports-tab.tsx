// The Reports tab: a period's sales, payment split, commissions, expenses and net revenue, the
// per-day chart and analysis, the record tables with their deletions, and the exports.
import { Download, FileSpreadsheet, RefreshCw } from 'lucide-react';
import { memo, useCallback, useDeferredValue, useMemo, useState } from 'react';
import type { ReportsTabProps } from '../tab-props';
import { AnalysisTable } from './analysis-table';
import { ClosesCard } from './closes-card';
import { LedgerCards } from './ledger-cards';
import { PeriodCard } from './period-card';
import { export_commissions, export_expenses, export_sales, type ExportFormat } from './report-exports';
import type { ReportIndex } from './report-index';
import { derive_ledgers, derive_sales, INITIAL_CHOICE, type PeriodChoice } from './report-view';
import { RevenueChart } from './revenue-chart';
import { revenue_series } from './revenue-series';
import { SummaryCards } from './summary-cards';
import { TransactionsCard } from './transactions-card';
import { useReportIndex } from './use-report-index';
import './reports.css';


export type Running = ExportFormat | null;

/** Runs one export at a time per button pair; the pair is free again when the call ends, however it ends. */
function useExportRunner(): [Running, (format: ExportFormat, run: () => Promise<void>) => Promise<void>] {
  const [running, set_running] = useState<Running>(null);
  const start = useCallback(async (format: ExportFormat, run: () => Promise<void>) => {
    set_running(format);
    try {
      await run();
    } catch (error) {
      console.error('Report export failed:', error);
    } finally {
      set_running(null);
    }
  }, []);
  return [running, start];
}

export function ReportsTab({ settings, transactions, commissions, expenses, reload_lists }: ReportsTabProps) {
  const [choice, set_choice] = useState<PeriodChoice>(INITIAL_CHOICE);
  // The pills answer at once; the period's figures and tables follow in a render that yields.
  const shown = useDeferredValue(choice);
  const index = useReportIndex(transactions);
  return (
    <div className="rp-tab">
      <PeriodCard choice={choice} on_change={set_choice} />
      {index === null ? (
        <p className="admin-card rp-card rp-loading" role="status">
          Loading transactions…
        </p>
      ) : (
        <PeriodReport
          choice={shown}
          index={index}
          settings={settings}
          store_has_transactions={transactions.length > 0}
          commissions={commissions}
          expenses={expenses}
          reload_lists={reload_lists}
        />
      )}
    </div>
  );
}

interface PeriodReportProps extends Omit<ReportsTabProps, 'transactions'> {
  choice: PeriodChoice;
  index: ReportIndex;
  store_has_transactions: boolean;
}

/** Everything below the period card: figures, chart, analysis, exports and the record tables. */
const PeriodReport = memo(function PeriodReport({
  choice,
  index,
  settings,
  store_has_transactions,
  commissions,
  expenses,
  reload_lists,
}: PeriodReportProps) {
  const { currency_symbol, member_mode, primary_color } = settings;
  const [sales_running, run_sales] = useExportRunner();
  const [commission_running, run_commission] = useExportRunner();
  const [expense_running, run_expense] = useExportRunner();

  const sales = useMemo(() => derive_sales(index, choice, currency_symbol, member_mode), [index, choice, currency_symbol, member_mode]);
  const ledgers = useMemo(
    () => derive_ledgers(commissions, expenses, choice, sales.totals.total_revenue),
    [commissions, expenses, choice, sales.totals.total_revenue],
  );
  const series = useMemo(() => revenue_series(sales.days, choice.period), [sales.days, choice.period]);

  const export_sales_as = (format: ExportFormat) =>
    void run_sales(format, () =>
      export_sales(format, {
        transactions: sales.transactions,
        totals: sales.totals,
        rows: sales.rows,
        period_label: sales.period_label,
        currency_symbol,
        extras: ledgers.extras,
        member_mode: sales.member_mode,
      }),
    );
  const sales_disabled = sales.transactions.length === 0 || sales_running !== null;

  return (
    <>
      <SummaryCards totals={sales.totals} extras={ledgers.extras} mode={sales.member_mode} symbol={currency_symbol} primary_color={primary_color} />
      {sales.rows.length > 0 && (
        <section className="admin-card rp-card" aria-label="Revenue chart">
          <RevenueChart series={series} currency_symbol={currency_symbol} />
        </section>
      )}
      {sales.rows.length > 0 && <AnalysisTable period={choice.period} rows={sales.rows} totals={sales.totals} symbol={currency_symbol} />}
      <div className="rp-actions">
        <button type="button" className="btn btn-primary" disabled={sales_disabled} onClick={() => export_sales_as('pdf')}>
          <Download size={16} aria-hidden /> {sales_running === 'pdf' ? 'Generating…' : 'Export PDF'}
        </button>
        <button type="button" className="btn rp-excel" disabled={sales_disabled} onClick={() => export_sales_as('xlsx')}>
          <FileSpreadsheet size={16} aria-hidden /> {sales_running === 'xlsx' ? 'Generating…' : 'Export Excel'}
        </button>
        <button type="button" className="btn" onClick={reload_lists}>
          <RefreshCw size={16} aria-hidden /> Refresh
        </button>
      </div>
      <ClosesCard choice={choice} />
      <TransactionsCard
        transactions={sales.transactions}
        totals={sales.totals}
        store_has_transactions={store_has_transactions}
        symbol={currency_symbol}
        primary_color={primary_color}
        reload_lists={reload_lists}
      />
      <LedgerCards
        ledgers={ledgers}
        symbol={currency_symbol}
        reload_lists={reload_lists}
        commission_running={commission_running}
        expense_running={expense_running}
        on_export_commissions={(format) =>
          void run_commission(format, () => export_commissions(format, ledgers.commissions, sales.period_label, currency_symbol))
        }
        on_export_expenses={(format) =>
          void run_expense(format, () => export_expenses(format, ledgers.expenses, sales.period_label, currency_symbol))
        }
      />
    </>
  );
});
