import { useState, type FormEvent } from 'react';
import { Lock } from 'lucide-react';
import { get_credentials, set_credentials, verify_password } from '../../store/credentials';
import { changed_credentials_error } from '../credential-checks';
import { FormMessage } from '../form-message';
import { PasswordField } from '../password-field';

interface Message {
  kind: 'error' | 'success';
  text: string;
}

/** New user name and password; only the salted hash of the new password is stored. */
export function ChangeCredentialsForm() {
  const [username, set_username] = useState(() => get_credentials().username);
  const [current, set_current] = useState('');
  const [password, set_password] = useState('');
  const [confirmation, set_confirmation] = useState('');
  const [message, set_message] = useState<Message | null>(null);
  const [busy, set_busy] = useState(false);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    set_message(null);
    set_busy(true);
    try {
      if (!(await verify_password(current))) {
        set_message({ kind: 'error', text: 'Current password is incorrect' });
        return;
      }
      const failure = changed_credentials_error({ username, password, confirmation });
      if (failure) {
        set_message({ kind: 'error', text: failure });
        return;
      }
      await set_credentials(username.trim(), password);
      set_current('');
      set_password('');
      set_confirmation('');
      set_message({ kind: 'success', text: 'Credentials updated successfully' });
    } finally {
      set_busy(false);
    }
  }

  return (
    <form className="admin-form admin-framed" aria-label="Change Login Credentials" noValidate onSubmit={(event) => void submit(event)}>
      <div className="field">
        <label className="field-label" htmlFor="new-username">
          New Username
        </label>
        <input
          id="new-username"
          className="input"
          type="text"
          placeholder="admin"
          autoComplete="username"
          value={username}
          onChange={(event) => set_username(event.target.value)}
        />
      </div>
      <PasswordField
        label="Current Password"
        value={current}
        on_change={set_current}
        autocomplete="current-password"
        placeholder="Current password"
      />
      <PasswordField
        label="New Password"
        value={password}
        on_change={set_password}
        autocomplete="new-password"
        placeholder="At least 4 characters"
      />
      <PasswordField
        label="Confirm New Password"
        value={confirmation}
        on_change={set_confirmation}
        autocomplete="new-password"
        placeholder="Repeat new password"
      />
      {message && <FormMessage text={message.text} kind={message.kind} />}
      <button type="submit" className="btn btn-primary admin-wide" disabled={busy}>
        <Lock size={16} aria-hidden="true" />
        Update Credentials
      </button>
    </form>
  );
}
