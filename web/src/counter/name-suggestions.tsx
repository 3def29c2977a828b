// The commission panel's name field with its list of people paid before.
import { useId, useState, type KeyboardEvent } from 'react';
import { Clock } from 'lucide-react';
import { filter_suggestions, type NameSuggestion } from './commission-entry';
import { format_money } from './counter-totals';

interface NameFieldProps {
  value: string;
  suggestions: readonly NameSuggestion[];
  symbol: string;
  on_change(text: string): void;
  on_choose(suggestion: NameSuggestion): void;
  /** Enter while no list is shown. */
  on_enter(): void;
}

export function NameField({ value, suggestions, symbol, on_change, on_choose, on_enter }: NameFieldProps) {
  const [open, set_open] = useState(false);
  const [highlight, set_highlight] = useState(0);
  const list_id = useId();
  const offered = open ? filter_suggestions(suggestions, value) : [];
  const shown = offered.length > 0;
  const active = Math.min(highlight, offered.length - 1);

  function choose(s: NameSuggestion) {
    set_open(false);
    on_choose(s);
  }

  function on_key(event: KeyboardEvent<HTMLInputElement>) {
    if (!shown) {
      if (event.key === 'Enter') {
        event.preventDefault();
        on_enter();
      }
      return;
    }
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      set_highlight(Math.min(active + 1, offered.length - 1));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      set_highlight(Math.max(active - 1, 0));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      choose(offered[active]!);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      set_open(false);
    }
  }

  return (
    <div className="name-field">
      <input
        className="input"
        type="text"
        role="combobox"
        autoComplete="off"
        placeholder="Person's name *"
        aria-label="Person's name"
        aria-required="true"
        aria-autocomplete="list"
        aria-expanded={shown}
        aria-controls={shown ? list_id : undefined}
        aria-activedescendant={shown ? `${list_id}-${active}` : undefined}
        value={value}
        onChange={(e) => {
          on_change(e.target.value);
          set_open(true);
          set_highlight(0);
        }}
        onFocus={() => set_open(true)}
        // A press on the list keeps the focus here (see below), so a blur means the press was elsewhere.
        onBlur={() => set_open(false)}
        onKeyDown={on_key}
      />
      {shown && (
        <ul id={list_id} className="name-suggestions" role="listbox" aria-label="People paid before" onMouseDown={(e) => e.preventDefault()}>
          {offered.map((s, i) => (
            <li
              key={s.name.toLowerCase()}
              id={`${list_id}-${i}`}
              role="option"
              aria-selected={i === active}
              className={`name-suggestion${i === active ? ' is-active' : ''}`}
              onMouseDown={(e) => {
                e.preventDefault();
                choose(s);
              }}
              ref={i === active ? (el) => el?.scrollIntoView?.({ block: 'nearest' }) : undefined}
            >
              <Clock size={14} aria-hidden="true" className="name-suggestion-icon" />
              <span className="name-suggestion-text">
                <strong>{s.name}</strong>
                {s.phone !== '' && <span className="name-suggestion-phone"> · {s.phone}</span>}
                {s.notes !== null && <span className="name-suggestion-notes"> — {s.notes}</span>}
              </span>
              <span className="name-suggestion-amount">{format_money(symbol, s.amount)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
