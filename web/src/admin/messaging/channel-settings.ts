// Settings of the three message channels: their defaults, how they are read and saved, and the
// field rules of the Messaging tab. Nothing sends messages yet, so every channel stays disabled.
import { read_value, write_value } from '../../store/values';

export type ChannelName = 'email' | 'sms' | 'wa';

export interface EmailChannel {
  enabled: boolean;
  provider: '' | 'smtp' | 'sendgrid' | 'mailgun' | 'ses';
  host: string;
  port: number;
  secure: boolean;
  username: string;
  password: string;
  apiKey?: string;
  fromName: string;
  fromAddress: string;
  [extra: string]: unknown;
}

export interface SmsChannel {
  enabled: boolean;
  provider: '' | 'msg91' | 'textlocal' | 'twilio' | 'karix' | 'fast2sms';
  apiKey: string;
  senderId: string;
  dltPrincipalEntityId: string;
  templates: unknown[];
  [extra: string]: unknown;
}

export interface WhatsAppChannel {
  enabled: boolean;
  provider: '' | 'cloud_api' | 'twilio' | 'msg91' | 'wati' | 'aisensy';
  apiKey: string;
  phoneNumberId: string;
  businessAccountId: string;
  fromNumber: string;
  templates: unknown[];
  [extra: string]: unknown;
}

export interface Channels {
  email: EmailChannel;
  sms: SmsChannel;
  wa: WhatsAppChannel;
}

export type ChannelRecord = Channels[ChannelName];

export const CHANNEL_KEYS: Readonly<Record<ChannelName, string>> = {
  email: 'zq_msg_email',
  sms: 'zq_msg_sms',
  wa: 'zq_msg_whatsapp',
};

/** Fields that hold a secret; their stored values are never handed to the screen. */
export const SECRET_FIELDS: Readonly<Record<ChannelName, readonly string[]>> = {
  email: ['password', 'apiKey'],
  sms: ['apiKey'],
  wa: ['apiKey'],
};

export const DEFAULT_PORT = 587;

function defaults(channel: ChannelName): ChannelRecord {
  switch (channel) {
    case 'email':
      return { enabled: false, provider: '', host: '', port: DEFAULT_PORT, secure: true, username: '', password: '', fromName: '', fromAddress: '' };
    case 'sms':
      return { enabled: false, provider: '', apiKey: '', senderId: '', dltPrincipalEntityId: '', templates: [] };
    case 'wa':
      return { enabled: false, provider: '', apiKey: '', phoneNumberId: '', businessAccountId: '', fromNumber: '', templates: [] };
  }
}

function stored_fields(channel: ChannelName): Record<string, unknown> {
  const text = read_value(CHANNEL_KEYS[channel]);
  if (text === null) return {};
  try {
    const value: unknown = JSON.parse(text);
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** The stored record over the defaults, always disabled; unreadable or absent reads as the defaults. */
export function read_channel<C extends ChannelName>(channel: C): Channels[C] {
  return { ...defaults(channel), ...stored_fields(channel), enabled: false } as Channels[C];
}

/** Stores defaults ← stored ← the card's fields, disabled, and answers what was stored. */
export function save_channel<C extends ChannelName>(channel: C, fields: Partial<Channels[C]>): Channels[C] {
  const record = { ...read_channel(channel), ...fields, enabled: false } as Channels[C];
  write_value(CHANNEL_KEYS[channel], JSON.stringify(record));
  return record;
}

// ---- what the screen holds ----------------------------------------------------------------

/**
 * A card's record as the screen holds it: stored secrets are left out (only a flag says one is
 * saved), so they never reach a field, the eye button or the page's memory of the form.
 */
export interface ChannelForm<C extends ChannelName = ChannelName> {
  fields: Partial<Channels[C]>;
  saved_secrets: readonly string[];
}

export function form_of<C extends ChannelName>(channel: C, record: Channels[C]): ChannelForm<C> {
  const fields: Record<string, unknown> = { ...record };
  const saved_secrets: string[] = [];
  for (const name of SECRET_FIELDS[channel]) {
    if (typeof fields[name] === 'string' && fields[name] !== '') saved_secrets.push(name);
    delete fields[name];
  }
  return { fields: fields as Partial<Channels[C]>, saved_secrets };
}

export function load_channel_form<C extends ChannelName>(channel: C): ChannelForm<C> {
  return form_of(channel, read_channel(channel));
}

/** Saves a card: secrets typed now replace the stored ones, untouched ones are kept as stored. */
export function save_channel_form<C extends ChannelName>(channel: C, form: ChannelForm<C>): ChannelForm<C> {
  return form_of(channel, save_channel(channel, form.fields));
}

// ---- field rules --------------------------------------------------------------------------

/** A port typed into the field: its leading whole number, 587 when empty, unparsable or 0. */
export function port_from_text(text: string): number {
  const port = Number.parseInt(text, 10);
  return Number.isFinite(port) && port !== 0 ? port : DEFAULT_PORT;
}

/** A DLT sender ID: upper case, at most six characters. */
export function sender_id_from_text(text: string): string {
  return [...text.toUpperCase()].slice(0, 6).join('');
}
