import { useId, useState } from 'react';
import { parse_price, price_problem } from './price-input';

/**
 * A numeric price field. It keeps the typed text while it still means the stored number, so that
 * emptying the field (which stores 0) does not put a "0" under the cursor. Its problem shows once
 * the field has been left, then follows the typing, as the UPI fields do.
 */
export function PriceField({ label, value, on_change }: { label: string; value: number; on_change(value: number): void }) {
  const id = useId();
  const [text, set_text] = useState(() => String(value));
  const [left, set_left] = useState(false);
  const shown = parse_price(text) === value ? text : String(value);
  const problem = left ? price_problem(value) : null;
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
        min={0}
        step="any"
        value={shown}
        aria-invalid={problem !== null}
        aria-describedby={problem !== null ? `${id}-problem` : undefined}
        onChange={(event) => {
          set_text(event.target.value);
          on_change(parse_price(event.target.value));
        }}
        onBlur={() => set_left(true)}
      />
      {problem !== null && (
        <p id={`${id}-problem`} className="field-error" role="alert">
          {problem}
        </p>
      )}
    </div>
  );
}
