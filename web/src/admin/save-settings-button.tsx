import { Check, Save } from 'lucide-react';
import { FormMessage } from './form-message';

export const SAVED_MS = 2000;

interface SaveSettingsButtonProps {
  saved: boolean;
  /** Why the last save stored nothing, while that still holds. */
  problem?: string | null;
  on_save(): void;
}

export function SaveSettingsButton({ saved, problem = null, on_save }: SaveSettingsButtonProps) {
  return (
    <>
      <button type="button" className={`btn admin-wide save-settings${saved ? ' is-saved' : ' btn-primary'}`} onClick={on_save}>
        {saved ? <Check size={18} aria-hidden="true" /> : <Save size={18} aria-hidden="true" />}
        {saved ? 'Saved!' : 'Save Settings'}
      </button>
      <FormMessage text={problem ? `Not saved — ${problem}` : ''} />
    </>
  );
}
