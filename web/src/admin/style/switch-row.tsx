import { useId } from 'react';

/** A label at the left and an on/off switch at the right; the label flips it too. */
export function SwitchRow({ label, checked, on_change }: { label: string; checked: boolean; on_change(value: boolean): void }) {
  const id = useId();
  const state_id = useId();
  return (
    <div className="switch-row">
      <label htmlFor={id} className="switch-row-label">
        {label}
      </label>
      <button
        id={id}
        type="button"
        role="switch"
        aria-checked={checked}
        aria-labelledby={state_id}
        className={`switch${checked ? ' is-on' : ''}`}
        onClick={() => on_change(!checked)}
      >
        <span id={state_id} className="visually-hidden">
          {label} — {checked ? 'on' : 'off'}
        </span>
        <span className="switch-knob" aria-hidden="true" />
      </button>
    </div>
  );
}
