import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, test } from 'vitest';
import { local_store } from '../../store/local-store';
import { reset_store_for_tests } from '../../store/testing';
import { read_value, write_value } from '../../store/values';
import { CHANNEL_KEYS, port_from_text, read_channel, sender_id_from_text, type ChannelName } from './channel-settings';
import { MessagingTab } from './messaging-tab';
import { SAVED_SECRET_PLACEHOLDER } from './secret-field';

const Harness = MessagingTab;

const stored = (channel: ChannelName): Record<string, unknown> => JSON.parse(read_value(CHANNEL_KEYS[channel]) ?? 'null') as Record<string, unknown>;
const card = (name: string) => screen.getByRole('region', { name: new RegExp(`^${name.replace(/[()]/g, '\\$&')} Disabled`) });
const field = (scope: HTMLElement, label: string) => within(scope).getByLabelText<HTMLInputElement>(label);
const save = (scope: HTMLElement, label: string) => within(scope).getByRole('button', { name: label });

beforeEach(reset_store_for_tests);

describe('field rules', () => {
  test.each([
    ['qorvent', 'QORVEN'],
    ['ab', 'AB'],
    ['', ''],
    ['ab😀cdefg', 'AB😀CDE'],
  ])('sender ID %j becomes %j', (typed, kept) => expect(sender_id_from_text(typed)).toBe(kept));

  test.each([
    ['25', 25],
    ['', 587],
    ['0', 587],
    ['abc', 587],
    ['2525x', 2525],
  ])('port text %j stores %j', (typed, port) => expect(port_from_text(typed)).toBe(port));
});

describe('read rule', () => {
  test.each([
    ['absent', null, { provider: '', port: 587, secure: true }],
    ['not JSON', '{nope', { provider: '', port: 587 }],
    ['enabled stored', JSON.stringify({ enabled: true, provider: 'smtp', host: 'h' }), { enabled: false, provider: 'smtp', host: 'h', port: 587 }],
    ['extra fields', JSON.stringify({ region: 'ap-south-1' }), { region: 'ap-south-1', provider: '' }],
  ])('%s', (_name, text, expected) => {
    if (text !== null) write_value(CHANNEL_KEYS.email, text);
    expect(read_channel('email')).toMatchObject({ enabled: false, ...expected });
  });
});

describe('Messaging tab', { timeout: 20_000 }, () => {
  test('the email card with no provider shows only the provider list and the save button', () => {
    render(<Harness />);
    const email = card('Email');
    expect(within(email).getAllByRole('combobox')).toHaveLength(1);
    expect(within(email).queryAllByRole('textbox')).toHaveLength(0);
    expect(within(email).getAllByRole('button').map((b) => b.textContent?.trim())).toEqual(['Save Email Config']);
  });

  test('sender ID is upper-cased and cut to six; an emptied port stores 587; saving shows Saved for 2 s', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const sms = card('SMS (DLT)');
    await user.type(field(sms, 'Sender ID (6-char DLT)'), 'qorvent');
    expect(field(sms, 'Sender ID (6-char DLT)')).toHaveValue('QORVEN');
    await user.click(save(sms, 'Save SMS Config'));
    expect(stored('sms')).toMatchObject({ senderId: 'QORVEN', enabled: false, templates: [] });
    expect(save(sms, 'Saved')).toBeInTheDocument();
    await waitFor(() => expect(save(sms, 'Save SMS Config')).toBeInTheDocument(), { timeout: 3000 });

    const email = card('Email');
    await user.selectOptions(within(email).getByLabelText('Provider'), 'smtp');
    await user.clear(field(email, 'Port'));
    expect(field(email, 'Port')).toHaveValue('587');
    await user.click(save(email, 'Save Email Config'));
    expect(stored('email')).toMatchObject({ provider: 'smtp', port: 587, secure: true, enabled: false });
  });

  test('fields hidden by another provider are kept and stored', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const email = card('Email');
    await user.selectOptions(within(email).getByLabelText('Provider'), 'smtp');
    await user.type(field(email, 'Host'), 'mail.example.org');
    await user.type(field(email, 'Password'), 's3cret');
    await user.selectOptions(within(email).getByLabelText('Provider'), 'sendgrid');
    expect(within(email).queryByLabelText('Host')).toBeNull();
    await user.type(field(email, 'API Key'), 'SG.key');
    await user.click(save(email, 'Save Email Config'));
    expect(stored('email')).toMatchObject({ provider: 'sendgrid', host: 'mail.example.org', password: 's3cret', apiKey: 'SG.key' });
    await user.selectOptions(within(email).getByLabelText('Provider'), 'smtp');
    expect(field(email, 'Host')).toHaveValue('mail.example.org');
  });

  test('WhatsApp shows the Meta fields only for the Cloud API', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const wa = card('WhatsApp');
    expect(within(wa).queryByLabelText('Phone Number ID')).toBeNull();
    await user.selectOptions(within(wa).getByLabelText('Provider'), 'cloud_api');
    await user.type(field(wa, 'Phone Number ID'), '1234');
    await user.type(field(wa, 'From Number (with country code)'), '+911234567890');
    await user.click(save(wa, 'Save WhatsApp Config'));
    expect(stored('wa')).toMatchObject({ provider: 'cloud_api', phoneNumberId: '1234', fromNumber: '+911234567890', apiKey: '' });
  });

  test('a stored record that is enabled is shown and saved again disabled, its extra fields kept', async () => {
    write_value(CHANNEL_KEYS.sms, JSON.stringify({ enabled: true, provider: 'msg91', senderId: 'ABCDEF', route: 4 }));
    const user = userEvent.setup();
    render(<Harness />);
    const sms = card('SMS (DLT)');
    expect(within(sms).getByLabelText('Provider')).toHaveValue('msg91');
    await user.click(save(sms, 'Save SMS Config'));
    expect(stored('sms')).toEqual({ enabled: false, provider: 'msg91', apiKey: '', senderId: 'ABCDEF', dltPrincipalEntityId: '', templates: [], route: 4 });
  });
});

describe('stored secrets', { timeout: 20_000 }, () => {
  const SECRET = 'tok-9f8e7d6c5b4a';

  test('are never put back into a field, and are kept, replaced or removed on save', async () => {
    write_value(CHANNEL_KEYS.wa, JSON.stringify({ provider: 'wati', apiKey: SECRET }));
    const user = userEvent.setup();
    const { container } = render(<Harness />);
    const wa = card('WhatsApp');
    const token = field(wa, 'API Key / Access Token');
    expect(token).toHaveValue('');
    expect(token).toHaveAttribute('placeholder', SAVED_SECRET_PLACEHOLDER);
    await user.click(within(wa).getByRole('button', { name: 'Show password' }));
    expect(container.innerHTML).not.toContain(SECRET);

    await user.click(save(wa, 'Save WhatsApp Config'));
    expect(stored('wa').apiKey).toBe(SECRET);
    expect(container.innerHTML).not.toContain(SECRET);

    await user.type(token, 'new-token');
    await user.click(save(wa, 'Saved'));
    expect(stored('wa').apiKey).toBe('new-token');
    expect(field(wa, 'API Key / Access Token')).toHaveValue('');

    await user.click(within(wa).getByRole('button', { name: 'Remove saved API Key / Access Token' }));
    await user.click(save(wa, 'Saved'));
    expect(stored('wa').apiKey).toBe('');
    expect(field(wa, 'API Key / Access Token')).toHaveAttribute('placeholder', 'Permanent token');
  });

  test('are stored encrypted, not as plain text', async () => {
    const user = userEvent.setup();
    render(<Harness />);
    const sms = card('SMS (DLT)');
    await user.type(field(sms, 'API Key'), SECRET);
    await user.click(save(sms, 'Save SMS Config'));
    expect(local_store.get(CHANNEL_KEYS.sms)).not.toContain(SECRET);
    expect(stored('sms').apiKey).toBe(SECRET);
  });
});
