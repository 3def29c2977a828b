// Commission payments to named people: the entry form with name suggestions, the day's list and its exports.
import { useMemo, useState, type KeyboardEvent } from 'react';
import { Plus, Trash2 } from 'lucide-react';
import { COMMISSIONS_KEY, add_commission, delete_commission, get_commissions, get_settings } from '../store/records';
import type { Commission } from '../store/types';
import {
  EMPTY_COMMISSION_FIELDS,
  build_suggestions,
  commission_from_fields,
  fields_from_suggestion,
  phone_digits,
  phone_error,
  type CommissionFields,
} from './commission-entry';
import { format_money } from './counter-totals';
import { NameField } from './name-suggestions';
import { PANEL_REPORTS, type PanelReports } from './panel-reports';
import { EmptyEntries, EntriesCaption, EntriesFooter, SidePanel, useExportRunner } from './side-panel';
import { store_write, useDayEntries } from './use-day-entries';
import './panels.css';

const money = (symbol: string, amount: unknown) => format_money(symbol, typeof amount === 'number' ? amount : 0);

export function CommissionPanel({ reports = PANEL_REPORTS }: { reports?: PanelReports }) {
  // Read once: a currency changed later reaches the panel when the page opens again.
  const [settings] = useState(get_settings);
  const symbol = settings.currency_symbol;
  const { all, today, total, pending } = useDayEntries(COMMISSIONS_KEY, get_commissions);
  const suggestions = useMemo(() => build_suggestions(all), [all]);

  const [fields, set_fields] = useState<CommissionFields>(EMPTY_COMMISSION_FIELDS);
  const [busy, run_export] = useExportRunner();
  const error = phone_error(fields.phone);
  const can_add = commission_from_fields(fields, settings.currency, new Date()) !== null;

  const set = (key: keyof CommissionFields, value: string) => set_fields((f) => ({ ...f, [key]: value }));

  function add() {
    const record = commission_from_fields(fields, settings.currency, new Date());
    if (!record) return;
    // Nothing stored keeps the fields filled, so the entry is not lost.
    if (store_write('the commission could not be stored', () => add_commission(record))) set_fields(EMPTY_COMMISSION_FIELDS);
  }

  const enter_adds = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    add();
  };

  function remove(entry: Commission) {
    store_write('the commission could not be deleted', () => delete_commission(entry.id));
  }

  return (
    <SidePanel emoji={'\u{1F91D}'} title="Commission" section="commission" symbol={symbol} total={total} count={today.length} className="commission-panel" pending={pending}>
      <div className="side-panel-form">
        <EntriesCaption>Add Entry</EntriesCaption>
        <NameField
          value={fields.name}
          suggestions={suggestions}
          symbol={symbol}
          on_change={(text) => set('name', text)}
          on_choose={(s) => set_fields(fields_from_suggestion(s))}
          on_enter={add}
        />
        <div>
          <input
            className={`input${error ? ' is-invalid' : ''}`}
            type="tel"
            inputMode="numeric"
            autoComplete="off"
            placeholder="Phone number * (10 digits)"
            aria-label="Phone number"
            aria-required="true"
            aria-invalid={error !== null}
            aria-describedby={error ? 'commission-phone-error' : undefined}
            value={fields.phone}
            onChange={(e) => set('phone', phone_digits(e.target.value))}
            onKeyDown={enter_adds}
          />
          {error && (
            <p id="commission-phone-error" className="field-error">
              {error}
            </p>
          )}
        </div>
        <div className="side-panel-row">
          <input
            className="input"
            type="number"
            min="0"
            step="any"
            inputMode="decimal"
            placeholder={`Amount (${symbol})`}
            aria-label={`Commission amount (${symbol})`}
            aria-required="true"
            value={fields.amount}
            onChange={(e) => set('amount', e.target.value)}
            onKeyDown={enter_adds}
          />
          <button type="button" className="btn btn-primary side-panel-add" disabled={!can_add} onClick={add} aria-label="Add commission">
            <Plus size={16} aria-hidden="true" /> Add
          </button>
        </div>
        <input
          className="input"
          type="text"
          autoComplete="off"
          placeholder="Notes (optional)"
          aria-label="Commission notes (optional)"
          value={fields.notes}
          onChange={(e) => set('notes', e.target.value)}
          onKeyDown={enter_adds}
        />
      </div>

      {today.length > 0 ? (
        <div className="side-panel-entries">
          <EntriesCaption>Today's Entries</EntriesCaption>
          <ul className="entry-list">
            {today.map((entry) => (
              <li key={entry.id} className="entry-row">
                <div className="entry-main">
                  <strong className="entry-title">{entry.person_name}</strong>
                  <span className="entry-sub">{entry.phone}</span>
                  {entry.notes && <span className="entry-notes">{entry.notes}</span>}
                </div>
                <span className="entry-amount">{money(symbol, entry.amount)}</span>
                <button type="button" className="icon-btn entry-delete" aria-label={`Delete commission for ${entry.person_name}`} onClick={() => remove(entry)}>
                  <Trash2 size={16} aria-hidden="true" />
                </button>
              </li>
            ))}
          </ul>
          <EntriesFooter
            symbol={symbol}
            total={total}
            busy={busy}
            on_export={(kind) => run_export(kind, () => reports.commission(kind, today, 'Today', symbol))}
          />
        </div>
      ) : (
        <EmptyEntries emoji={'\u{1F91D}'} title="No entries today" text="Add a commission entry using the form above." />
      )}
    </SidePanel>
  );
}
