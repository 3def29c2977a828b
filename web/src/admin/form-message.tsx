import { AlertTriangle, CheckCircle2 } from 'lucide-react';

/** An error (announced as an alert) or a success message; nothing while the text is empty. */
export function FormMessage({ text, kind = 'error' }: { text: string; kind?: 'error' | 'success' }) {
  if (!text) return null;
  return (
    <div className={`form-message form-message-${kind}`} role={kind === 'error' ? 'alert' : 'status'}>
      {kind === 'error' ? <AlertTriangle size={16} aria-hidden="true" /> : <CheckCircle2 size={16} aria-hidden="true" />}
      <span>{text}</span>
    </div>
  );
}
