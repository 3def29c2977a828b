import { format_money, persons_text, type BreakdownLine } from './counter-totals';

/** The category lines shared by the price breakdown and the confirmation dialog. */
export function BreakdownLines({ lines, symbol, color }: { lines: BreakdownLine[]; symbol: string; color: string }) {
  return (
    <ul className="breakdown-lines">
      {lines.map((line) => (
        <li key={line.key} className="breakdown-line">
          <span>{line.label}</span>
          <span className="breakdown-amount" style={{ color }}>
            {format_money(symbol, line.amount)}
          </span>
        </li>
      ))}
    </ul>
  );
}

export function TotalLine({ persons, amount, symbol, color }: { persons: number; amount: number; symbol: string; color: string }) {
  return (
    <div className="breakdown-total">
      <span className="breakdown-total-label">Total — {persons_text(persons)}</span>
      <span className="breakdown-total-amount" style={{ color }}>
        {format_money(symbol, amount)}
      </span>
    </div>
  );
}
