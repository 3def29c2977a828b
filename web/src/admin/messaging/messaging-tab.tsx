// The Messaging tab: settings of three channels kept ready for a later release; nothing is sent.
import { Check, Mail, MessageCircle, MessageSquare, Save, TriangleAlert } from 'lucide-react';
import { useId, type ReactNode } from 'react';
import { port_from_text, sender_id_from_text, DEFAULT_PORT, type ChannelName } from './channel-settings';
import { useMessagingState, type MessagingState } from './messaging-state';
import { SecretField } from './secret-field';
import './messaging.css';

type Options = ReadonlyArray<readonly [label: string, value: string]>;

const EMAIL_PROVIDERS: Options = [
  ['SMTP', 'smtp'],
  ['SendGrid', 'sendgrid'],
  ['Mailgun', 'mailgun'],
  ['AWS SES', 'ses'],
];
const SMS_PROVIDERS: Options = [
  ['MSG91', 'msg91'],
  ['TextLocal', 'textlocal'],
  ['Twilio', 'twilio'],
  ['Karix', 'karix'],
  ['Fast2SMS', 'fast2sms'],
];
const WA_PROVIDERS: Options = [
  ['Meta Cloud API (official)', 'cloud_api'],
  ['Twilio', 'twilio'],
  ['MSG91', 'msg91'],
  ['WATI', 'wati'],
  ['AiSensy', 'aisensy'],
];

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const typed = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);

/** Keeps its own cards: the console keeps a visited tab mounted, so edits last until it closes. */
export function MessagingTab() {
  const state = useMessagingState();
  return (
    <div className="msg-tab">
      <div className="msg-banner" role="note">
        <TriangleAlert size={20} aria-hidden />
        <div>
          <h3>Coming Soon — Messaging Channels</h3>
          <p>
            Email, SMS (DLT), and WhatsApp delivery will be enabled in upcoming releases. You can pre-fill credentials below so
            they're ready when each channel goes live. Nothing is sent while channels remain disabled.
          </p>
        </div>
      </div>
      <EmailCard state={state} />
      <SmsCard state={state} />
      <WhatsAppCard state={state} />
    </div>
  );
}

interface CardProps {
  state: MessagingState;
}

function EmailCard({ state }: CardProps) {
  const { fields, saved_secrets } = state.forms.email;
  const set = (name: string, value: unknown) => state.set_field('email', name, value);
  const provider = text(fields.provider);
  const port = typeof fields.port === 'number' && Number.isFinite(fields.port) ? fields.port : DEFAULT_PORT;
  return (
    <ChannelCard
      channel="email"
      icon={<Mail size={20} aria-hidden />}
      title="Email"
      description="SMTP, SendGrid, Mailgun, or AWS SES."
      save_label="Save Email Config"
      state={state}
    >
      <ProviderSelect value={provider} options={EMAIL_PROVIDERS} on_change={(v) => set('provider', v)} />
      {provider === 'smtp' && (
        <div className="msg-columns">
          <TextField label="Host" placeholder="smtp.example.com" value={text(fields.host)} on_change={(v) => set('host', v)} />
          <TextField
            label="Port"
            inputMode="numeric"
            value={String(port)}
            on_change={(v) => set('port', port_from_text(v))}
          />
          <TextField label="Username" placeholder="you@example.com" value={text(fields.username)} on_change={(v) => set('username', v)} />
          <SecretField
            label="Password"
            placeholder="••••••••"
            value={typed(fields.password)}
            saved={saved_secrets.includes('password')}
            on_change={(v) => set('password', v)}
          />
        </div>
      )}
      {(provider === 'sendgrid' || provider === 'mailgun' || provider === 'ses') && (
        <SecretField
          label="API Key"
          placeholder="Your API key"
          value={typed(fields.apiKey)}
          saved={saved_secrets.includes('apiKey')}
          on_change={(v) => set('apiKey', v)}
        />
      )}
      {provider !== '' && (
        <div className="msg-columns">
          <TextField label="From Name" placeholder="QORV Entry" value={text(fields.fromName)} on_change={(v) => set('fromName', v)} />
          <TextField
            label="From Address"
            placeholder="no-reply@example.com"
            value={text(fields.fromAddress)}
            on_change={(v) => set('fromAddress', v)}
          />
        </div>
      )}
    </ChannelCard>
  );
}

function SmsCard({ state }: CardProps) {
  const { fields, saved_secrets } = state.forms.sms;
  const set = (name: string, value: unknown) => state.set_field('sms', name, value);
  return (
    <ChannelCard
      channel="sms"
      icon={<MessageSquare size={20} aria-hidden />}
      title="SMS (DLT)"
      description="India-compliant SMS via DLT-registered sender ID. Register templates on TRAI DLT portal before use."
      save_label="Save SMS Config"
      state={state}
    >
      <ProviderSelect value={text(fields.provider)} options={SMS_PROVIDERS} on_change={(v) => set('provider', v)} />
      <SecretField
        label="API Key"
        placeholder="Provider API key"
        value={typed(fields.apiKey)}
        saved={saved_secrets.includes('apiKey')}
        on_change={(v) => set('apiKey', v)}
      />
      <div className="msg-columns">
        <TextField
          label="Sender ID (6-char DLT)"
          placeholder="QORVEN"
          value={text(fields.senderId)}
          on_change={(v) => set('senderId', sender_id_from_text(v))}
        />
        <TextField
          label="DLT Principal Entity ID"
          placeholder="11020000XXXXXXXXX"
          value={text(fields.dltPrincipalEntityId)}
          on_change={(v) => set('dltPrincipalEntityId', v)}
        />
      </div>
      <p className="msg-note">
        Templates must be registered separately on the TRAI DLT portal. Template management UI will arrive with the implementation.
      </p>
    </ChannelCard>
  );
}

function WhatsAppCard({ state }: CardProps) {
  const { fields, saved_secrets } = state.forms.wa;
  const set = (name: string, value: unknown) => state.set_field('wa', name, value);
  const provider = text(fields.provider);
  return (
    <ChannelCard
      channel="wa"
      icon={<MessageCircle size={20} aria-hidden />}
      title="WhatsApp"
      description="Meta Cloud API, Twilio, MSG91, WATI, or AiSensy. Requires Business verification."
      save_label="Save WhatsApp Config"
      state={state}
    >
      <ProviderSelect value={provider} options={WA_PROVIDERS} on_change={(v) => set('provider', v)} />
      <SecretField
        label="API Key / Access Token"
        placeholder="Permanent token"
        value={typed(fields.apiKey)}
        saved={saved_secrets.includes('apiKey')}
        on_change={(v) => set('apiKey', v)}
      />
      {provider === 'cloud_api' && (
        <div className="msg-columns">
          <TextField
            label="Phone Number ID"
            placeholder="From Meta dashboard"
            value={text(fields.phoneNumberId)}
            on_change={(v) => set('phoneNumberId', v)}
          />
          <TextField
            label="Business Account ID"
            placeholder="WABA ID"
            value={text(fields.businessAccountId)}
            on_change={(v) => set('businessAccountId', v)}
          />
        </div>
      )}
      <TextField
        label="From Number (with country code)"
        placeholder="+91XXXXXXXXXX"
        value={text(fields.fromNumber)}
        on_change={(v) => set('fromNumber', v)}
      />
    </ChannelCard>
  );
}

interface ChannelCardProps {
  channel: ChannelName;
  icon: ReactNode;
  title: string;
  description: string;
  save_label: string;
  state: MessagingState;
  children: ReactNode;
}

function ChannelCard({ channel, icon, title, description, save_label, state, children }: ChannelCardProps) {
  const heading = useId();
  const saved = state.saved === channel;
  return (
    <section className="admin-card msg-card" aria-labelledby={heading}>
      <header className="msg-card-header">
        <span className="msg-card-icon">{icon}</span>
        <div>
          <h3 id={heading}>
            {title} <span className="msg-badge">Disabled</span>
          </h3>
          <p className="msg-card-description">{description}</p>
        </div>
      </header>
      <div className="msg-card-body">
        {children}
        <button type="button" className={saved ? 'btn msg-save is-saved' : 'btn btn-primary msg-save'} onClick={() => state.save(channel)}>
          {saved ? (
            <>
              <Check size={16} aria-hidden /> Saved
            </>
          ) : (
            <>
              <Save size={16} aria-hidden /> {save_label}
            </>
          )}
        </button>
      </div>
    </section>
  );
}

function ProviderSelect({ value, options, on_change }: { value: string; options: Options; on_change: (value: string) => void }) {
  const id = useId();
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        Provider
      </label>
      <select id={id} className="input" value={value} onChange={(event) => on_change(event.target.value)}>
        <option value="">— Select provider —</option>
        {options.map(([label, option]) => (
          <option key={option} value={option}>
            {label}
          </option>
        ))}
      </select>
    </div>
  );
}

interface TextFieldProps {
  label: string;
  placeholder?: string;
  value: string;
  inputMode?: 'numeric';
  on_change: (value: string) => void;
}

function TextField({ label, placeholder, value, inputMode, on_change }: TextFieldProps) {
  const id = useId();
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="input"
        type="text"
        inputMode={inputMode}
        placeholder={placeholder}
        value={value}
        onChange={(event) => on_change(event.target.value)}
      />
    </div>
  );
}
