import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { Minus, Plus } from 'lucide-react';
import { with_alpha } from '../ui/color';
import { format_money, parse_count_entry, type Category } from './counter-totals';

// The theme's own primary: a card in exactly this colour keeps the theme's increase button.
const THEME_PRIMARY = '#4361ee';

export interface CounterCardProps {
  category: Category;
  color: string;
  count: number;
  price: number;
  currency_symbol: string;
  on_increase(): void;
  on_decrease(): void;
  on_set(count: number): void;
}

export function CounterCard({ category, color, count, price, currency_symbol, on_increase, on_decrease, on_set }: CounterCardProps) {
  const { label } = category;
  const [editing, set_editing] = useState(false);
  const [draft, set_draft] = useState('');
  // Set when the entry ended by key, so the blur that follows the field's removal changes nothing.
  const ended = useRef(false);
  const refocus = useRef(false);
  const count_button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!editing && refocus.current) {
      refocus.current = false;
      count_button.current?.focus();
    }
  }, [editing]);

  function begin() {
    ended.current = false;
    set_draft(count > 0 ? String(count) : '');
    set_editing(true);
  }

  function finish(commit: boolean, by_key: boolean) {
    if (ended.current) return;
    ended.current = true;
    refocus.current = by_key;
    if (commit) on_set(parse_count_entry(draft));
    set_editing(false);
  }

  function on_field_key(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === 'Enter') {
      event.preventDefault();
      finish(true, true);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      finish(false, true);
    }
  }

  const filled = color !== THEME_PRIMARY;
  return (
    <div className="counter-card ticket-card" style={{ '--card-color': color } as CSSProperties}>
      <div className="ticket-card-tile">
        <span
          className="ticket-card-emoji"
          aria-hidden="true"
          style={{ background: with_alpha(color, '22'), borderColor: with_alpha(color, '44') }}
        >
          {category.emoji}
        </span>
        <div className="ticket-card-name">
          <h3 className="ticket-card-label">{label}</h3>
          <p className="ticket-card-price">
            {format_money(currency_symbol, price)}
            <span className="ticket-card-per"> / person</span>
          </p>
        </div>
      </div>

      <div className="ticket-card-controls">
        <button
          type="button"
          className="counter-btn ticket-card-dec"
          onClick={on_decrease}
          disabled={count === 0}
          aria-label={`Decrease ${label} count`}
        >
          <Minus size={20} aria-hidden="true" />
        </button>
        <div className="ticket-card-count-slot" style={{ '--digits': String(editing ? Math.max(draft.length, 1) : String(count).length) } as CSSProperties}>
          {editing ? (
            <input
              className="ticket-card-count-input"
              type="text"
              inputMode="numeric"
              autoComplete="off"
              autoFocus
              aria-label={`${label} count`}
              value={draft}
              onChange={(e) => set_draft(e.target.value)}
              onKeyDown={on_field_key}
              onBlur={() => finish(true, false)}
              onFocus={(e) => e.target.select()}
              style={{ borderBottomColor: color }}
            />
          ) : (
            <button
              ref={count_button}
              type="button"
              className="ticket-card-count"
              onClick={begin}
              title="Tap to enter a number directly"
              aria-label={`${label} count: ${count}. Activate to type a number.`}
            >
              {count}
            </button>
          )}
        </div>
        <button
          type="button"
          className="counter-btn counter-inc ticket-card-inc"
          onClick={on_increase}
          aria-label={`Increase ${label} count`}
          style={filled ? { background: color, borderColor: color, boxShadow: `0 0 16px ${with_alpha(color, '55')}` } : undefined}
        >
          <Plus size={20} aria-hidden="true" />
        </button>
      </div>

      {/* The slot keeps its height so the card does not jump when the first person is counted. */}
      <div className="ticket-card-subtotal-slot">
        {count > 0 && (
          <p className="ticket-card-subtotal" style={{ color, background: with_alpha(color, '15') }}>
            Subtotal: {format_money(currency_symbol, count * price)}
          </p>
        )}
      </div>
    </div>
  );
}
