// The per-day (per-month for a year) analysis table.
import { useId } from 'react';
import type { DailyRow, SalesTotals } from '../../reports/report-types';
import { analysis_title, money, type Period } from './report-view';

interface AnalysisTableProps {
  period: Period;
  rows: DailyRow[];
  totals: SalesTotals;
  symbol: string;
}

export function AnalysisTable({ period, rows, totals, symbol }: AnalysisTableProps) {
  const heading = useId();
  const { title, count } = analysis_title(period, rows.length);
  return (
    <section className="admin-card rp-card" aria-labelledby={heading}>
      <h3 id={heading} className="rp-card-title">
        {title} <span className="rp-muted">{count}</span>
      </h3>
      <div className="rp-scroll">
        <table className="rp-table" aria-labelledby={heading}>
          <thead>
            <tr>
              <th scope="col">Date</th>
              <th scope="col">Tickets</th>
              <th scope="col">Members</th>
              <th scope="col">Revenue</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((row, index) => (
              <tr key={index}>
                <td>{row.label}</td>
                <td>{row.count}</td>
                <td>{row.members}</td>
                <td>{money(symbol, row.revenue)}</td>
              </tr>
            ))}
          </tbody>
          {rows.length >= 2 && (
            <tfoot>
              <tr>
                <th scope="row">Total</th>
                <td>{totals.total_transactions}</td>
                <td>{totals.total_members}</td>
                <td>{money(symbol, totals.total_revenue)}</td>
              </tr>
            </tfoot>
          )}
        </table>
      </div>
    </section>
  );
}
