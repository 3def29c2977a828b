// The commission ledger per person, the commission entries and the expense entries of the period.
import { Trash2 } from 'lucide-react';
import { useId, type ReactNode, type RefObject } from 'react';
import { delete_commission, delete_expense } from '../../store/records';
import { useIncrementalRows } from './incremental-rows';
import type { ExportFormat } from './report-exports';
import { money, type LedgerView } from './report-view';
import type { Running } from './reports-tab';

interface LedgerCardsProps {
  ledgers: LedgerView;
  symbol: string;
  reload_lists: () => void;
  commission_running: Running;
  expense_running: Running;
  on_export_commissions: (format: ExportFormat) => void;
  on_export_expenses: (format: ExportFormat) => void;
}

export function LedgerCards(props: LedgerCardsProps) {
  const { ledgers, symbol, reload_lists } = props;
  const { commissions, expenses, persons, extras } = ledgers;
  // A year holds hundreds of entries; they are drawn as the page scrolls towards them.
  const commission_rows = useIncrementalRows(commissions, PAGE);
  const expense_rows = useIncrementalRows(expenses, PAGE);
  return (
    <>
      <Card
        title="🤝 Commission Ledger — Per Person"
        actions={
          <ExportPair
            what="commission ledger"
            running={props.commission_running}
            disabled={commissions.length === 0}
            on_export={props.on_export_commissions}
          />
        }
      >
        {(heading) => persons.length === 0 ? (
          <Empty icon="🤝" title="No commission entries" text="No commissions recorded for this period." />
        ) : (
          <table className="rp-table" aria-labelledby={heading}>
            <thead>
              <tr>
                <th scope="col">Person</th>
                <th scope="col" className="rp-wide">
                  Phone
                </th>
                <th scope="col">Entries</th>
                <th scope="col">Total Amount</th>
              </tr>
            </thead>
            <tbody>
              {persons.map((p, index) => (
                <tr key={index}>
                  <td>{p.name}</td>
                  <td className="rp-wide">{p.phone}</td>
                  <td>{p.entries.length}</td>
                  <td className="rp-commission">{money(symbol, p.total)}</td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr>
                <th scope="row" colSpan={3}>
                  Grand Total
                </th>
                <td className="rp-commission">{money(symbol, extras.totalCommissions)}</td>
              </tr>
            </tfoot>
          </table>
        )}
      </Card>

      <Card title={`🤝 All Commission Entries (${commissions.length})`}>
        {(heading) => commissions.length === 0 ? (
          <Empty icon="🤝" title="No entries" text="No commission entries for this period." />
        ) : (
          <table className="rp-table" aria-labelledby={heading}>
            <thead>
              <tr>
                <th scope="col">Person</th>
                <th scope="col" className="rp-wide">
                  Phone
                </th>
                <th scope="col">Date</th>
                <th scope="col" className="rp-wide">
                  Notes
                </th>
                <th scope="col">Amount</th>
                <td />
              </tr>
            </thead>
            <tbody>
              {commissions.slice(0, commission_rows.count).map((c) => (
                <tr key={c.id}>
                  <td>{c.person_name}</td>
                  <td className="rp-wide">{c.phone}</td>
                  <td className="rp-mono">{c.date}</td>
                  <td className="rp-wide">{c.notes || '—'}</td>
                  <td className="rp-commission">{money(symbol, c.amount)}</td>
                  <td>
                    <DeleteButton
                      label={`Delete commission of ${c.person_name} on ${c.date}`}
                      on_delete={() => {
                        delete_commission(c.id);
                        reload_lists();
                      }}
                    />
                  </td>
                </tr>
              ))}
              <MoreRows rows={commission_rows} total={commissions.length} columns={6} />
            </tbody>
            <tfoot>
              <tr>
                <th scope="row" colSpan={4}>
                  Total
                </th>
                <td className="rp-commission">{money(symbol, extras.totalCommissions)}</td>
                <td />
              </tr>
            </tfoot>
          </table>
        )}
      </Card>

      <Card
        title={`💸 Expense Entries (${expenses.length})`}
        actions={<ExportPair what="expenses" running={props.expense_running} disabled={expenses.length === 0} on_export={props.on_export_expenses} />}
      >
        {(heading) => expenses.length === 0 ? (
          <Empty icon="💸" title="No expenses" text="No expense entries for this period." />
        ) : (
          <table className="rp-table" aria-labelledby={heading}>
            <thead>
              <tr>
                <th scope="col">Description</th>
                <th scope="col" className="rp-wide">
                  Category
                </th>
                <th scope="col" className="rp-wide">
                  Date
                </th>
                <th scope="col">Amount</th>
                <td />
              </tr>
            </thead>
            <tbody>
              {expenses.slice(0, expense_rows.count).map((e) => (
                <tr key={e.id}>
                  <td>
                    <strong>{e.description}</strong>
                    {e.notes && <div className="rp-small-note">{e.notes}</div>}
                  </td>
                  <td className="rp-wide">{e.category ? <span className="rp-category">{e.category}</span> : '—'}</td>
                  <td className="rp-wide rp-mono">{e.date}</td>
                  <td className="rp-expense">{money(symbol, e.amount)}</td>
                  <td>
                    <DeleteButton
                      label={`Delete expense ${e.description} on ${e.date}`}
                      on_delete={() => {
                        delete_expense(e.id);
                        reload_lists();
                      }}
                    />
                  </td>
                </tr>
              ))}
              <MoreRows rows={expense_rows} total={expenses.length} columns={5} />
            </tbody>
            <tfoot>
              <tr>
                <th scope="row" colSpan={3}>
                  Total
                </th>
                <td className="rp-expense">{money(symbol, extras.totalExpenses)}</td>
                <td />
              </tr>
            </tfoot>
          </table>
        )}
      </Card>
    </>
  );
}

/** The page itself scrolls these tables. */
const PAGE: RefObject<HTMLElement | null> = { current: null };

/** The row that draws more rows once it nears the view. */
function MoreRows({ rows, total, columns }: { rows: ReturnType<typeof useIncrementalRows>; total: number; columns: number }) {
  if (!rows.more) return null;
  return (
    <tr ref={rows.sentinel} className="rp-more">
      <td colSpan={columns}>
        Showing {rows.count} of {total}…
      </td>
    </tr>
  );
}

function Card({ title, actions, children }: { title: string; actions?: ReactNode; children: (heading: string) => ReactNode }) {
  const heading = useId();
  return (
    <section className="admin-card rp-card" aria-labelledby={heading}>
      <header className="rp-card-header">
        <h3 id={heading} className="rp-card-title">
          {title}
        </h3>
        {actions}
      </header>
      <div className="rp-scroll">{children(heading)}</div>
    </section>
  );
}

function Empty({ icon, title, text }: { icon: string; title: string; text: string }) {
  return (
    <div className="empty-state-inline">
      <span className="rp-empty-icon" aria-hidden>
        {icon}
      </span>
      <span className="empty-state-title">{title}</span>
      <span className="empty-state-text">{text}</span>
    </div>
  );
}

interface ExportPairProps {
  what: string;
  running: Running;
  disabled: boolean;
  on_export: (format: ExportFormat) => void;
}

function ExportPair({ what, running, disabled, on_export }: ExportPairProps) {
  const off = disabled || running !== null;
  return (
    <span className="rp-pair" role="group" aria-label={`Export ${what}`}>
      <button type="button" className="btn rp-small rp-pdf" disabled={off} onClick={() => on_export('pdf')}>
        {running === 'pdf' ? '…' : 'PDF'}
      </button>
      <button type="button" className="btn rp-small rp-xlsx" disabled={off} onClick={() => on_export('xlsx')}>
        {running === 'xlsx' ? '…' : 'Excel'}
      </button>
    </span>
  );
}

function DeleteButton({ label, on_delete }: { label: string; on_delete: () => void }) {
  return (
    <button type="button" className="rp-delete" aria-label={label} onClick={on_delete}>
      <Trash2 size={15} aria-hidden />
    </button>
  );
}
