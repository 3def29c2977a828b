// The checks of the two credential forms, in the order they run; the first failure is the message.

export const SECURE_PASSWORD_MIN = 6;
export const NEW_PASSWORD_MIN = 4;

export interface NewCredentials {
  username: string;
  password: string;
  confirmation: string;
}

function first_failure(form: NewCredentials, min_length: number, too_short: string): string | null {
  if (form.username.trim() === '') return 'Username cannot be empty';
  if (form.password.length < min_length) return too_short;
  if (form.password !== form.confirmation) return 'Passwords do not match';
  return null;
}

/** The secure-password dialog's checks. */
export function secure_password_error(form: NewCredentials): string | null {
  return first_failure(form, SECURE_PASSWORD_MIN, 'Password must be at least 6 characters');
}

/** The change-credentials form's checks after the current password has been verified. */
export function changed_credentials_error(form: NewCredentials): string | null {
  return first_failure(form, NEW_PASSWORD_MIN, 'New password must be at least 4 characters');
}
