import { useId, useState } from 'react';
import { Eye, EyeOff } from 'lucide-react';

export interface PasswordFieldProps {
  label: string;
  value: string;
  on_change(value: string): void;
  autocomplete: 'current-password' | 'new-password';
  placeholder?: string;
  id?: string;
}

/** A masked field with its own show/hide eye button, starting masked. */
export function PasswordField({ label, value, on_change, autocomplete, placeholder = '••••••••', id }: PasswordFieldProps) {
  const own_id = useId();
  const input_id = id ?? own_id;
  const [plain, set_plain] = useState(false);
  return (
    <div className="field">
      <label className="field-label" htmlFor={input_id}>
        {label}
      </label>
      <div className="password-input">
        <input
          id={input_id}
          className="input"
          type={plain ? 'text' : 'password'}
          value={value}
          placeholder={placeholder}
          autoComplete={autocomplete}
          spellCheck={false}
          onChange={(event) => on_change(event.target.value)}
        />
        <button
          type="button"
          className="password-eye"
          aria-label={plain ? 'Hide password' : 'Show password'}
          onClick={() => set_plain((p) => !p)}
        >
          {plain ? <EyeOff size={16} aria-hidden="true" /> : <Eye size={16} aria-hidden="true" />}
        </button>
      </div>
    </div>
  );
}
