import { useId, useState } from 'react';
import { parse_price } from './price-input';

/**
 * A numeric price field. It keeps the typed text while it still means the stored number, so that
 * emptying the field (which stores 0) does not put a "0" under the cursor.
 */
export function PriceField({ label, value, on_change }: { label: string; value: number; on_change(value: number): void }) {
  const id = useId();
  const [text, set_text] = useState(() => String(value));
  const shown = parse_price(text) === value ? text : String(value);
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="input"
        type="number"
        inputMode="decimal"
        step="any"
        value={shown}
        onChange={(event) => {
          set_text(event.target.value);
          on_change(parse_price(event.target.value));
        }}
      />
    </div>
  );
}
