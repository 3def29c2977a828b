import { Check, Save } from 'lucide-react';

export const SAVED_MS = 2000;

export function SaveSettingsButton({ saved, on_save }: { saved: boolean; on_save(): void }) {
  return (
    <button type="button" className={`btn admin-wide save-settings${saved ? ' is-saved' : ' btn-primary'}`} onClick={on_save}>
      {saved ? <Check size={18} aria-hidden="true" /> : <Save size={18} aria-hidden="true" />}
      {saved ? 'Saved!' : 'Save Settings'}
    </button>
  );
}
