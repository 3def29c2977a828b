// The day's expenses: the entry form, the day's list and its exports. Only the Add button adds.
import { useState } from 'react';
import { Plus, Trash2 } from 'lucide-react';
import { EXPENSES_KEY, add_expense, delete_expense, get_expenses, get_settings } from '../store/records';
import type { Expense } from '../store/types';
import { format_money } from './counter-totals';
import { EMPTY_EXPENSE_FIELDS, expense_amount_error, expense_from_fields, type ExpenseFields } from './expense-entry';
import { PANEL_REPORTS, type PanelReports } from './panel-reports';
import { EmptyEntries, EntriesCaption, EntriesFooter, SidePanel, useExportRunner } from './side-panel';
import { store_write, useDayEntries } from './use-day-entries';
import './panels.css';

const money = (symbol: string, amount: unknown) => format_money(symbol, typeof amount === 'number' ? amount : 0);

export function ExpensesPanel({ reports = PANEL_REPORTS }: { reports?: PanelReports }) {
  const [settings] = useState(get_settings);
  const symbol = settings.currency_symbol;
  const { today, total, pending } = useDayEntries(EXPENSES_KEY, get_expenses);

  const [fields, set_fields] = useState<ExpenseFields>(EMPTY_EXPENSE_FIELDS);
  const [busy, run_export] = useExportRunner();
  const error = expense_amount_error(fields.amount);
  const can_add = expense_from_fields(fields, settings.currency, new Date()) !== null;

  const set = (key: keyof ExpenseFields, value: string) => set_fields((f) => ({ ...f, [key]: value }));

  function add() {
    const record = expense_from_fields(fields, settings.currency, new Date());
    if (!record) return;
    if (store_write('the expense could not be stored', () => add_expense(record))) set_fields(EMPTY_EXPENSE_FIELDS);
  }

  function remove(entry: Expense) {
    store_write('the expense could not be deleted', () => delete_expense(entry.id));
  }

  return (
    <SidePanel emoji={'\u{1F4B8}'} title="Expenses" section="expenses" symbol={symbol} total={total} count={today.length} className="expenses-panel" pending={pending}>
      <div className="side-panel-form">
        <EntriesCaption>Add Entry</EntriesCaption>
        <input
          className="input"
          type="text"
          autoComplete="off"
          placeholder="Description *"
          aria-label="Expense description"
          aria-required="true"
          value={fields.description}
          onChange={(e) => set('description', e.target.value)}
        />
        <div className="side-panel-row">
          <input
            className="input"
            type="text"
            autoComplete="off"
            placeholder="Category (optional)"
            aria-label="Expense category (optional)"
            value={fields.category}
            onChange={(e) => set('category', e.target.value)}
          />
          <input
            className={`input expense-amount${error ? ' is-invalid' : ''}`}
            type="number"
            min="0"
            step="any"
            inputMode="decimal"
            placeholder={`Amount (${symbol}) *`}
            aria-label={`Expense amount (${symbol})`}
            aria-required="true"
            aria-invalid={error !== null}
            aria-describedby={error ? 'expense-amount-error' : undefined}
            value={fields.amount}
            onChange={(e) => set('amount', e.target.value)}
          />
        </div>
        {error && (
          <p id="expense-amount-error" className="field-error">
            {error}
          </p>
        )}
        <div className="side-panel-row">
          <input
            className="input"
            type="text"
            autoComplete="off"
            placeholder="Notes (optional)"
            aria-label="Expense notes (optional)"
            value={fields.notes}
            onChange={(e) => set('notes', e.target.value)}
          />
          <button type="button" className="btn btn-primary side-panel-add" disabled={!can_add} onClick={add} aria-label="Add expense">
            <Plus size={16} aria-hidden="true" /> Add
          </button>
        </div>
      </div>

      {today.length > 0 ? (
        <div className="side-panel-entries">
          <EntriesCaption>Today's Entries</EntriesCaption>
          <ul className="entry-list">
            {today.map((entry) => (
              <li key={entry.id} className="entry-row">
                <div className="entry-main">
                  <span className="entry-title-line">
                    <strong className="entry-title">{entry.description}</strong>
                    {entry.category && <span className="entry-tag">{entry.category}</span>}
                  </span>
                  {entry.notes && <span className="entry-notes">{entry.notes}</span>}
                </div>
                <span className="entry-amount">{money(symbol, entry.amount)}</span>
                <button type="button" className="icon-btn entry-delete" aria-label={`Delete expense: ${entry.description}`} onClick={() => remove(entry)}>
                  <Trash2 size={16} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
          <EntriesFooter
            symbol={symbol}
            total={total}
            busy={busy}
            on_export={(kind) => run_export(kind, () => reports.expenses(kind, today, 'Today', symbol))}
          />
        </div>
      ) : (
        <EmptyEntries emoji={'\u{1F4B8}'} title="No expenses today" text="Add an expense entry using the form above." />
      )}
    </SidePanel>
  );
}
