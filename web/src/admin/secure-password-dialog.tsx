import { useId, useState, type FormEvent } from 'react';
import { ShieldAlert } from 'lucide-react';
import { set_credentials } from '../store/credentials';
import { secure_password_error } from './credential-checks';
import { FormMessage } from './form-message';
import { Modal } from './modal';
import { PasswordField } from './password-field';

/** Covers the console while the factory credentials are in use; left only by setting new ones. */
export function SecurePasswordDialog({ on_done }: { on_done(): void }) {
  const [username, set_username] = useState('admin');
  const [password, set_password] = useState('');
  const [confirmation, set_confirmation] = useState('');
  const [error, set_error] = useState('');
  const [busy, set_busy] = useState(false);
  const title_id = useId();
  const text_id = useId();

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    const failure = secure_password_error({ username, password, confirmation });
    set_error(failure ?? '');
    if (failure) return;
    set_busy(true);
    try {
      await set_credentials(username.trim(), password);
    } catch {
      set_busy(false);
      return;
    }
    on_done();
  }

  return (
    <Modal labelled_by={title_id} described_by={text_id}>
      <div className="admin-modal-emblem admin-modal-emblem-warning" aria-hidden="true">
        <ShieldAlert size={26} />
      </div>
      <h2 id={title_id} className="admin-modal-title">
        Set a Secure Password
      </h2>
      <p id={text_id} className="admin-modal-text">
        Default credentials detected. Set a unique password before accessing the admin panel.
      </p>
      <form className="admin-form" noValidate onSubmit={(event) => void submit(event)}>
        <div className="field">
          <label className="field-label" htmlFor="secure-username">
            Username
          </label>
          <input
            id="secure-username"
            className="input"
            type="text"
            autoComplete="username"
            value={username}
            onChange={(event) => set_username(event.target.value)}
          />
        </div>
        <PasswordField
          label="New Password"
          value={password}
          on_change={set_password}
          autocomplete="new-password"
          placeholder="Minimum 6 characters"
        />
        <PasswordField
          label="Confirm Password"
          value={confirmation}
          on_change={set_confirmation}
          autocomplete="new-password"
          placeholder="Repeat new password"
        />
        <FormMessage text={error} />
        <button type="submit" className="btn btn-primary admin-wide" disabled={busy}>
          Set Password &amp; Continue
        </button>
      </form>
    </Modal>
  );
}
