// A masked field for a channel secret. A secret saved earlier is never put back into the field:
// the field says one is saved, and whatever is typed replaces it on the next save.
import { Eye, EyeOff, X } from 'lucide-react';
import { useId, useState } from 'react';

export const SAVED_SECRET_PLACEHOLDER = 'Saved — type to replace';

interface SecretFieldProps {
  label: string;
  placeholder: string;
  /** What was typed since the console opened; undefined while untouched. */
  value: string | undefined;
  saved: boolean;
  on_change: (value: string) => void;
}

export function SecretField({ label, placeholder, value, saved, on_change }: SecretFieldProps) {
  const [shown, set_shown] = useState(false);
  const id = useId();
  const keeps_saved = saved && value === undefined;
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <div className="msg-secret">
        <input
          id={id}
          className="input"
          type={shown ? 'text' : 'password'}
          autoComplete="new-password"
          spellCheck={false}
          placeholder={keeps_saved ? SAVED_SECRET_PLACEHOLDER : placeholder}
          value={value ?? ''}
          onChange={(event) => on_change(event.target.value)}
        />
        <button
          type="button"
          className="msg-secret-eye"
          aria-label={shown ? 'Hide password' : 'Show password'}
          onClick={() => set_shown((s) => !s)}
        >
          {shown ? <EyeOff size={16} aria-hidden /> : <Eye size={16} aria-hidden />}
        </button>
      </div>
      {keeps_saved && (
        <button type="button" className="msg-secret-clear" onClick={() => on_change('')}>
          <X size={12} aria-hidden /> Remove saved {label}
        </button>
      )}
    </div>
  );
}
