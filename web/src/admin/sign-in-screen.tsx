import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { Loader2, Lock } from 'lucide-react';
import { has_default_credentials, sign_in } from '../store/credentials';
import { FormMessage } from './form-message';
import { PasswordField } from './password-field';

/** The fixed pause before a sign-in is checked. */
export const SIGN_IN_PAUSE_MS = 400;
export const SIGN_IN_FAILED = 'Invalid username or password';

export interface SignInScreenProps {
  /** Called after a successful sign-in with whether the factory credentials are still in use. */
  on_signed_in(must_set_password: boolean): void;
}

export function SignInScreen({ on_signed_in }: SignInScreenProps) {
  const [username, set_username] = useState('');
  const [password, set_password] = useState('');
  const [remember, set_remember] = useState(false);
  const [error, set_error] = useState('');
  const [busy, set_busy] = useState(false);
  const title_id = useId();
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy) return;
    set_busy(true);
    set_error('');
    await new Promise((resolve) => setTimeout(resolve, SIGN_IN_PAUSE_MS));
    let ok = false;
    let must_set_password = false;
    try {
      ok = await sign_in(username.trim(), password, remember);
      must_set_password = ok && (await has_default_credentials());
    } catch {
      // A hashing failure counts as a failed sign-in; the message stays the one message.
    }
    if (!mounted.current) return;
    if (ok) {
      on_signed_in(must_set_password);
      return;
    }
    set_error(SIGN_IN_FAILED);
    set_busy(false);
  }

  return (
    <section className="admin-signin fade-up" aria-labelledby={title_id}>
      <div className="admin-signin-emblem" aria-hidden="true">
        <Lock size={26} />
      </div>
      <h1 id={title_id} className="admin-signin-title">
        Admin Login
      </h1>
      <p className="admin-signin-lead">Enter your credentials to continue</p>
      <form className="admin-form" aria-label="Admin login form" noValidate onSubmit={(event) => void submit(event)}>
        <div className="field">
          <label className="field-label" htmlFor="admin-username">
            Username
          </label>
          <input
            id="admin-username"
            className="input"
            type="text"
            placeholder="admin"
            autoComplete="username"
            value={username}
            onChange={(event) => set_username(event.target.value)}
          />
        </div>
        <PasswordField label="Password" value={password} on_change={set_password} autocomplete="current-password" />
        <label className="admin-check">
          <input type="checkbox" checked={remember} onChange={(event) => set_remember(event.target.checked)} />
          Stay logged in for 24 hours
        </label>
        <FormMessage text={error} />
        <button type="submit" className="btn btn-primary admin-wide" disabled={busy}>
          {busy ? (
            <>
              <Loader2 size={18} className="spin" aria-hidden="true" />
              <span className="visually-hidden">Checking credentials…</span>
            </>
          ) : (
            'Login'
          )}
        </button>
      </form>
    </section>
  );
}
