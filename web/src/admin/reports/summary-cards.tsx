// The figure cards, the payment chips and the commission, expense and net-revenue chips.
import type { ReportExtras, SalesTotals } from '../../reports/report-types';
import { count_cards, entries_text, money, tickets_text } from './report-view';

interface SummaryCardsProps {
  totals: SalesTotals;
  extras: ReportExtras;
  mode: string;
  symbol: string;
  primary_color: string;
}

export function SummaryCards({ totals, extras, mode, symbol, primary_color }: SummaryCardsProps) {
  const cards = count_cards(totals, mode);
  const net = extras.netRevenue;
  return (
    <>
      <div className={cards.length + 1 === 3 ? 'rp-stats is-three' : 'rp-stats is-four'}>
        {cards.map((card) => (
          <div key={card.label} className="stat-card">
            <div className="stat-label">{card.label}</div>
            <div className="stat-value">{card.value}</div>
          </div>
        ))}
        <div className="stat-card">
          <div className="stat-label">Total Revenue</div>
          <div className="stat-value rp-money" style={{ color: primary_color }}>
            {money(symbol, totals.total_revenue)}
          </div>
        </div>
      </div>
      <div className="rp-chips is-two">
        <Chip className="rev-chip-dark-cash" icon="💵" label="Cash" value={money(symbol, totals.cash_revenue)} note={tickets_text(totals.cash_count)} />
        <Chip className="rev-chip-dark-upi" icon="📱" label="UPI" value={money(symbol, totals.upi_revenue)} note={tickets_text(totals.upi_count)} />
      </div>
      <div className="rp-chips is-three">
        <Chip
          className="rev-chip-dark-commission"
          icon="🤝"
          label="Commission"
          value={money(symbol, extras.totalCommissions)}
          note={entries_text(extras.commissions.length)}
        />
        <Chip
          className="rev-chip-dark-expense"
          icon="💸"
          label="Expenses"
          value={money(symbol, extras.totalExpenses)}
          note={entries_text(extras.expenses.length)}
        />
        <Chip
          className="rev-chip-dark-net"
          label="Net Revenue"
          value={money(symbol, net)}
          value_color={net >= 0 ? 'var(--color-primary-light)' : 'var(--color-error)'}
          note="After deductions"
        />
      </div>
    </>
  );
}

interface ChipProps {
  className: string;
  icon?: string;
  label: string;
  value: string;
  note: string;
  value_color?: string;
}

function Chip({ className, icon, label, value, note, value_color }: ChipProps) {
  return (
    <div className={`${className} rp-chip`} role="group" aria-label={label}>
      <div className="rp-chip-label">
        {icon && <span aria-hidden>{icon} </span>}
        {label}
      </div>
      <div className="rp-chip-value" style={value_color ? { color: value_color } : undefined}>
        {value}
      </div>
      <div className="rp-chip-note">{note}</div>
    </div>
  );
}
