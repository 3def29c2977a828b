// The period pills and, for a custom period, the From and To dates.
import { useId } from 'react';
import { PERIODS, type PeriodChoice } from './report-view';

interface PeriodCardProps {
  choice: PeriodChoice;
  on_change: (choice: PeriodChoice) => void;
}

export function PeriodCard({ choice, on_change }: PeriodCardProps) {
  const heading = useId();
  const from_id = useId();
  const to_id = useId();
  return (
    <section className="admin-card rp-card" aria-labelledby={heading}>
      <h3 id={heading} className="builder-section-title">
        Period
      </h3>
      <div className="rp-pills" role="group" aria-label="Report period">
        {PERIODS.map(([value, label]) => (
          <button
            key={value}
            type="button"
            className={choice.period === value ? 'rp-pill is-active' : 'rp-pill'}
            aria-pressed={choice.period === value}
            onClick={() => on_change({ ...choice, period: value })}
          >
            {label}
          </button>
        ))}
      </div>
      {choice.period === 'custom' && (
        <div className="rp-dates">
          <div className="field">
            <label className="field-label" htmlFor={from_id}>
              From
            </label>
            <input id={from_id} className="input" type="date" value={choice.from} onChange={(e) => on_change({ ...choice, from: e.target.value })} />
          </div>
          <div className="field">
            <label className="field-label" htmlFor={to_id}>
              To
            </label>
            <input id={to_id} className="input" type="date" value={choice.to} onChange={(e) => on_change({ ...choice, to: e.target.value })} />
          </div>
        </div>
      )}
    </section>
  );
}
