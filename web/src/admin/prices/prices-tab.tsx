import { useState, type Dispatch, type SetStateAction } from 'react';
import type { MemberMode, TicketSettings } from '../../store/types';
import { SaveSettingsButton } from '../save-settings-button';
import { ChangeCredentialsForm } from './change-credentials-form';
import { MODE_OPTIONS, option_of, type ModeOption } from './member-modes';
import { ModeSwitchDialog } from './mode-switch-dialog';
import { PriceField } from './price-field';
import { UpiFields } from './upi-fields';

export interface PricesTabProps {
  /** The console's working settings and their setter. */
  settings: TicketSettings;
  set_settings: Dispatch<SetStateAction<TicketSettings>>;
  saved: boolean;
  /** Why the last "Save Settings" stored nothing, while that still holds. */
  save_problem?: string | null;
  on_save(): void;
  /** Clears transactions and numbering and stores the working settings with the new mode. */
  on_switch_mode(mode: MemberMode): void;
}

export function PricesTab({ settings, set_settings, saved, save_problem = null, on_save, on_switch_mode }: PricesTabProps) {
  const [pending, set_pending] = useState<ModeOption | null>(null);
  const current = option_of(settings);
  const edit = (changes: Partial<TicketSettings>) => set_settings((s) => ({ ...s, ...changes }));

  return (
    <section className="admin-card" aria-label="Prices">
      <h2 className="builder-section-title">Currency</h2>
      <div className="admin-grid admin-grid-2 admin-grid-keep">
        <div className="field">
          <label className="field-label" htmlFor="currency-code">
            Currency Code
          </label>
          <input
            id="currency-code"
            className="input"
            placeholder="INR"
            value={settings.currency ?? ''}
            onChange={(event) => edit({ currency: event.target.value.toUpperCase() })}
          />
        </div>
        <div className="field">
          <label className="field-label" htmlFor="currency-symbol">
            Currency Symbol
          </label>
          <input
            id="currency-symbol"
            className="input"
            placeholder="Rs."
            value={settings.currency_symbol ?? ''}
            onChange={(event) => edit({ currency_symbol: event.target.value })}
          />
        </div>
      </div>

      <h2 className="builder-section-title">Member Count Mode</h2>
      <p className="admin-note">Choose how members are counted per ticket. Changing mode will clear all transaction data.</p>
      <div className="mode-options" role="group" aria-label="Member Count Mode">
        {MODE_OPTIONS.map((option) => {
          const selected = option.mode === current.mode;
          return (
            <button
              key={option.mode}
              type="button"
              aria-pressed={selected}
              className={`mode-option${selected ? ' is-selected' : ''}`}
              onClick={() => !selected && set_pending(option)}
            >
              <span className="mode-radio" aria-hidden="true" />
              <span className="mode-text">
                <strong>{option.label}</strong>
                <span className="mode-description">{option.description}</span>
              </span>
            </button>
          );
        })}
      </div>

      <h2 className="builder-section-title">Ticket Prices</h2>
      <div className={`admin-grid admin-grid-${current.prices.length}`}>
        {current.prices.map(({ label, key }) => (
          <PriceField
            key={key}
            label={label + (settings.currency_symbol ?? '')}
            value={Number(settings[key]) || 0}
            on_change={(value) => edit({ [key]: value })}
          />
        ))}
      </div>

      <UpiFields settings={settings} edit={edit} />

      <SaveSettingsButton saved={saved} problem={save_problem} on_save={on_save} />

      <h2 className="builder-section-title">Change Login Credentials</h2>
      <ChangeCredentialsForm />

      {pending && (
        <ModeSwitchDialog
          pending={pending}
          on_cancel={() => set_pending(null)}
          on_confirm={() => {
            on_switch_mode(pending.mode);
            set_pending(null);
          }}
        />
      )}
    </section>
  );
}
