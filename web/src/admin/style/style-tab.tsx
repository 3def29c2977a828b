import { useId, type Dispatch, type SetStateAction } from 'react';
import type { TicketSettings } from '../../store/types';
import { PrintingCard } from '../printing/printing-card';
import { SaveSettingsButton } from '../save-settings-button';
import { font_name, FONT_STACKS } from './font-stacks';
import { SwitchRow } from './switch-row';
import { TicketPreview } from './ticket-preview';

export interface StyleTabProps {
  /** The console's working settings and their setter. */
  settings: TicketSettings;
  set_settings: Dispatch<SetStateAction<TicketSettings>>;
  saved: boolean;
  /** Why the last "Save Settings" stored nothing, while that still holds. */
  save_problem?: string | null;
  on_save(): void;
}

type TextKey = 'header_top' | 'header_title' | 'header_bottom' | 'ticket_title' | 'ticket_subtitle' | 'footer_text';
type ColorKey = 'primary_color' | 'background_color' | 'text_color';

const COLORS: ReadonlyArray<{ key: ColorKey; label: string }> = [
  { key: 'primary_color', label: 'Primary (header & members)' },
  { key: 'background_color', label: 'Ticket background' },
  { key: 'text_color', label: 'Text color' },
];

export function StyleTab({ settings, set_settings, saved, save_problem = null, on_save }: StyleTabProps) {
  const edit = (changes: Partial<TicketSettings>) => set_settings((s) => ({ ...s, ...changes }));

  const text = (key: TextKey, label: string, placeholder?: string) => (
    <TextField label={label} placeholder={placeholder} value={settings[key] ?? ''} on_change={(value) => edit({ [key]: value })} />
  );

  return (
    <div className="style-tab">
      <section className="admin-card" aria-label="Style">
        <h2 className="builder-section-title">Site Header (3 Lines)</h2>
        <p className="admin-note">Shown in the page header and printed on every ticket.</p>
        <div className="admin-stack">
          {text('header_top', 'Top line (small)', 'Welcome to')}
          {text('header_title', 'Middle line (large title)', 'Ticket Counter')}
          {text('header_bottom', 'Bottom line (small)', 'Quick & easy ticketing')}
        </div>

        <h2 className="builder-section-title">Ticket Content</h2>
        <div className="admin-stack">
          <div className="admin-grid admin-grid-2">
            {text('ticket_title', 'Title', 'Entry Ticket')}
            {text('ticket_subtitle', 'Subtitle', 'Welcome!')}
          </div>
          <TextField
            label="Logo URL"
            type="url"
            placeholder="https://example.com/logo.png"
            value={settings.logo_url ?? ''}
            on_change={(value) => edit({ logo_url: value === '' ? null : value })}
          />
          {text('footer_text', 'Footer Text')}
        </div>

        <h2 className="builder-section-title">Display Options</h2>
        <div className="admin-stack">
          <SwitchRow label="Show date & time" checked={settings.show_date_time !== false} on_change={(v) => edit({ show_date_time: v })} />
          <SwitchRow
            label="Show ticket number (YYYYMMDD-QORV-001)"
            checked={settings.show_ticket_number !== false}
            on_change={(v) => edit({ show_ticket_number: v })}
          />
        </div>

        <h2 className="builder-section-title">Colors</h2>
        <div className="admin-framed color-rows">
          {COLORS.map(({ key, label }) => (
            <ColorRow key={key} label={label} value={settings[key] ?? ''} on_change={(value) => edit({ [key]: value })} />
          ))}
        </div>

        <h2 className="builder-section-title">Font</h2>
        <FontSelect value={settings.font_family} on_change={(font_family) => edit({ font_family })} />

        <SaveSettingsButton saved={saved} problem={save_problem} on_save={on_save} />
      </section>

      <section className="admin-card preview-card" aria-labelledby="live-preview-title">
        <h2 id="live-preview-title" className="builder-section-title">
          Live Ticket Preview
        </h2>
        <div className="preview-centre">
          <TicketPreview settings={settings} />
        </div>
      </section>

      <PrintingCard settings={settings} set_settings={set_settings} saved={saved} on_save={on_save} />
    </div>
  );
}

interface TextFieldProps {
  label: string;
  value: string;
  on_change(value: string): void;
  placeholder?: string;
  type?: 'text' | 'url';
}

function TextField({ label, value, on_change, placeholder, type = 'text' }: TextFieldProps) {
  const id = useId();
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        {label}
      </label>
      <input
        id={id}
        className="input"
        type={type}
        placeholder={placeholder}
        value={value}
        onChange={(event) => on_change(event.target.value)}
      />
    </div>
  );
}

function ColorRow({ label, value, on_change }: { label: string; value: string; on_change(value: string): void }) {
  const id = useId();
  // The picker only takes #rrggbb; anything else stored shows as black in the swatch but stays as text.
  const swatch = /^#[0-9a-f]{6}$/i.test(value) ? value : '#000000';
  return (
    <div className="color-row">
      <label htmlFor={id}>{label}</label>
      <span className="color-value">
        <code>{value}</code>
        <input id={id} type="color" className="color-swatch" value={swatch} onChange={(event) => on_change(event.target.value)} />
      </span>
    </div>
  );
}

function FontSelect({ value, on_change }: { value: string; on_change(value: string): void }) {
  const id = useId();
  const known = FONT_STACKS.includes(value);
  return (
    <div className="field">
      <label className="field-label" htmlFor={id}>
        Font Family
      </label>
      <select id={id} className="input" value={value} onChange={(event) => on_change(event.target.value)}>
        {/* A stored stack outside the list stays selectable, so opening the tab changes nothing. */}
        {!known && <option value={value}>{font_name(value)}</option>}
        {FONT_STACKS.map((stack) => (
          <option key={stack} value={stack}>
            {font_name(stack)}
          </option>
        ))}
      </select>
    </div>
  );
}
