import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { BUILD } from '../build-settings';
import { CREDENTIALS_KEY, REMEMBER_MS, SESSION_KEY, set_credentials, TOKEN_KEY } from '../store/credentials';
import { local_store, session_store } from '../store/local-store';
import { update_settings } from '../store/records';
import { reset_store_for_tests } from '../store/testing';
import { read_value, write_value } from '../store/values';
import { AdminGate } from './admin-gate';
import { secure_password_error } from './credential-checks';

// Every sign-in hashes with the real iteration count, which takes seconds on a busy machine.
vi.setConfig({ testTimeout: 40_000 });
const SLOW = { timeout: 15_000 };

beforeEach(reset_store_for_tests);
afterEach(() => vi.useRealTimers());

const FACTORY = BUILD.default_admin_password;

// Credentials other than the factory ones, hashed once for the whole file (each hash takes a while).
let custom_record = '';
beforeAll(async () => {
  await reset_store_for_tests();
  await set_credentials('boss', 'secret-9');
  custom_record = read_value(CREDENTIALS_KEY)!;
});

function store_custom_credentials() {
  write_value(CREDENTIALS_KEY, custom_record);
}

const sign_in_form = () => screen.queryByRole('form', { name: 'Admin login form' });
const secure_dialog = () => screen.queryByRole('dialog', { name: 'Set a Secure Password' });
const console_title = () => screen.queryByRole('heading', { name: 'Admin Panel' });

async function fill_sign_in(user: ReturnType<typeof userEvent.setup>, username: string, password: string) {
  if (username) await user.type(screen.getByLabelText('Username'), username);
  if (password) await user.type(screen.getByLabelText('Password'), password);
}

describe('admin gate', () => {
  it.each([
    ['nothing stored', () => undefined, 'sign-in'],
    ['a session with the factory credentials', () => session_store.set(SESSION_KEY, '1'), 'console+dialog'],
    ['a session with changed credentials', () => (store_custom_credentials(), session_store.set(SESSION_KEY, '1')), 'console'],
    [
      'an unexpired remember token',
      () => (store_custom_credentials(), write_value(TOKEN_KEY, JSON.stringify({ expires: Date.now() + 60_000 }))),
      'console',
    ],
    [
      'an expired remember token',
      () => (store_custom_credentials(), write_value(TOKEN_KEY, JSON.stringify({ expires: Date.now() - 1 }))),
      'sign-in',
    ],
    ['an unreadable remember token', () => write_value(TOKEN_KEY, '{oops'), 'sign-in'],
    [
      'a session after the factory credentials were set again',
      async () => (await set_credentials('admin', FACTORY), session_store.set(SESSION_KEY, '1')),
      'console+dialog',
    ],
  ])('opens on the right screen with %s', async (_name, arrange: () => unknown, expected) => {
    await arrange();
    render(<AdminGate />);
    if (expected === 'sign-in') {
      await waitFor(() => expect(sign_in_form()).toBeInTheDocument());
      expect(console_title()).toBeNull();
      expect(read_value(TOKEN_KEY)).toBeNull();
    } else {
      await waitFor(() => expect(console_title()).toBeInTheDocument());
      expect(sign_in_form()).toBeNull();
      await waitFor(() => expect(secure_dialog() !== null).toBe(expected === 'console+dialog'), SLOW);
    }
  });

  it.each([
    ['the name with spaces around it', '  boss  ', 'secret-9', true],
    ['the exact name and password', 'boss', 'secret-9', true],
    ['a password with a trailing space', 'boss', 'secret-9 ', false],
    ['a name in other letter case', 'Boss', 'secret-9', false],
    ['empty fields', '', '', false],
  ])('signs in with %s: %s', async (_name, username, password, ok) => {
    store_custom_credentials();
    const user = userEvent.setup();
    render(<AdminGate />);
    await screen.findByRole('form', { name: 'Admin login form' });
    await fill_sign_in(user, username, password);
    await user.click(screen.getByRole('button', { name: 'Login' }));
    if (ok) {
      await waitFor(() => expect(console_title()).toBeInTheDocument(), SLOW);
      expect(session_store.get(SESSION_KEY)).toBe('1');
    } else {
      expect(await screen.findByRole('alert', {}, SLOW)).toHaveTextContent('Invalid username or password');
      expect(screen.getAllByRole('alert')).toHaveLength(1);
      expect(screen.getByLabelText('Username')).toHaveValue(username);
      expect(screen.getByLabelText('Password')).toHaveValue(password);
      expect(screen.getByRole('button', { name: 'Login' })).toBeEnabled();
      expect(session_store.get(SESSION_KEY)).toBeNull();
    }
  });

  it('checks nothing for 400 ms, with the button busy, then signs in and remembers for 24 hours', async () => {
    store_custom_credentials();
    const user = userEvent.setup();
    render(<AdminGate />);
    await screen.findByRole('form', { name: 'Admin login form' });
    await fill_sign_in(user, 'boss', 'secret-9');
    await user.click(screen.getByLabelText('Stay logged in for 24 hours'));
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    await act(async () => screen.getByRole('button', { name: 'Login' }).click());

    const busy = screen.getByRole('button', { name: 'Checking credentials…' });
    expect(busy).toBeDisabled();
    await act(async () => vi.advanceTimersByTime(399));
    expect(session_store.get(SESSION_KEY)).toBeNull();
    const before = Date.now();
    await act(async () => vi.advanceTimersByTime(1));
    vi.useRealTimers();
    await waitFor(() => expect(console_title()).toBeInTheDocument(), SLOW);
    const { expires } = JSON.parse(read_value(TOKEN_KEY)!) as { expires: number };
    expect(expires).toBeGreaterThanOrEqual(before + REMEMBER_MS);
    expect(expires).toBeLessThanOrEqual(Date.now() + REMEMBER_MS);
  });

  it('signs in without a remember token when the box is off', async () => {
    store_custom_credentials();
    const user = userEvent.setup();
    render(<AdminGate />);
    await screen.findByRole('form', { name: 'Admin login form' });
    await fill_sign_in(user, 'boss', 'secret-9');
    await user.click(screen.getByRole('button', { name: 'Login' }));
    await waitFor(() => expect(console_title()).toBeInTheDocument(), SLOW);
    expect(read_value(TOKEN_KEY)).toBeNull();
  });
});

describe('secure password', () => {
  it.each([
    [{ username: '  ', password: 'abc', confirmation: 'x' }, 'Username cannot be empty'],
    [{ username: 'admin', password: '12345', confirmation: '54321' }, 'Password must be at least 6 characters'],
    [{ username: 'admin', password: '123456', confirmation: '123457' }, 'Passwords do not match'],
    [{ username: ' admin ', password: '123456', confirmation: '123456' }, null],
  ])('checks %o in order: %s', (form, expected) => {
    expect(secure_password_error(form)).toBe(expected);
  });

  it('is forced after a factory sign-in; the new password is stored hashed and needed from then on', async () => {
    const user = userEvent.setup();
    const { unmount } = render(<AdminGate />);
    await screen.findByRole('form', { name: 'Admin login form' });
    await fill_sign_in(user, 'admin', FACTORY);
    await user.click(screen.getByRole('button', { name: 'Login' }));
    const dialog = await screen.findByRole('dialog', { name: 'Set a Secure Password' }, SLOW);
    expect(screen.getByText('Admin Panel').closest('[inert]')).not.toBeNull();
    expect(dialog.querySelector('input[type="text"]')).toHaveValue('admin');

    const box = within(dialog);
    await user.type(box.getByLabelText('New Password'), '12345');
    await user.type(box.getByLabelText('Confirm Password'), '12345');
    await user.click(box.getByRole('button', { name: 'Set Password & Continue' }));
    expect(await box.findByRole('alert')).toHaveTextContent('Password must be at least 6 characters');

    await user.type(box.getByLabelText('New Password'), '6');
    await user.type(box.getByLabelText('Confirm Password'), '6');
    await user.click(box.getByRole('button', { name: 'Set Password & Continue' }));
    await waitFor(() => expect(secure_dialog()).toBeNull(), SLOW);
    expect(screen.getByText('Admin Panel').closest('[inert]')).toBeNull();

    const stored = read_value(CREDENTIALS_KEY)!;
    expect(stored).not.toContain('123456');
    expect(JSON.parse(stored)).toMatchObject({ username: 'admin', password_hash: expect.any(String), password_salt: expect.any(String) });

    // The next sign-in needs the new password.
    unmount();
    session_store.remove(SESSION_KEY);
    render(<AdminGate />);
    await screen.findByRole('form', { name: 'Admin login form' });
    await fill_sign_in(user, 'admin', FACTORY);
    await user.click(screen.getByRole('button', { name: 'Login' }));
    expect(await screen.findByRole('alert', {}, SLOW)).toHaveTextContent('Invalid username or password');
    await user.clear(screen.getByLabelText('Password'));
    await user.type(screen.getByLabelText('Password'), '123456');
    await user.click(screen.getByRole('button', { name: 'Login' }));
    await waitFor(() => expect(console_title()).toBeInTheDocument(), SLOW);
    expect(secure_dialog()).toBeNull();
  });
});

describe('logout', () => {
  it('ends session and token at once, drops unsaved edits and shows an empty sign-in form', async () => {
    store_custom_credentials();
    update_settings({ member_price: 100 });
    session_store.set(SESSION_KEY, '1');
    write_value(TOKEN_KEY, JSON.stringify({ expires: Date.now() + 60_000 }));
    const user = userEvent.setup();
    render(<AdminGate />);
    const price = await screen.findByLabelText('🎟️ Member — ₹');
    await user.clear(price);
    await user.type(price, '250');

    await user.click(screen.getByRole('button', { name: 'Logout' }));
    expect(session_store.get(SESSION_KEY)).toBeNull();
    expect(local_store.get(TOKEN_KEY)).toBeNull();
    expect(sign_in_form()).toBeInTheDocument();
    expect(screen.getByLabelText('Username')).toHaveValue('');
    expect(screen.getByLabelText('Password')).toHaveValue('');
    expect(screen.getByLabelText('Stay logged in for 24 hours')).not.toBeChecked();

    await fill_sign_in(user, 'boss', 'secret-9');
    await user.click(screen.getByRole('button', { name: 'Login' }));
    expect(await screen.findByLabelText('🎟️ Member — ₹', {}, SLOW)).toHaveValue(100);
  });
});
