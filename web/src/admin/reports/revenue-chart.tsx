// Stacked bars of cash and UPI revenue per day (or month), drawn as inline SVG, with the figures
// also given as a table for assistive technology.
import { useEffect, useId, useRef, useState } from 'react';
import { money } from './report-view';
import { value_ticks, type RevenueSeries } from './revenue-series';

const HEIGHT = 220;
const PAD = { top: 12, right: 8, bottom: 26, left: 56 };
const MIN_LABEL_GAP = 64;

const compact = new Intl.NumberFormat('en-IN', { notation: 'compact', maximumFractionDigits: 1 });

function useWidth(fallback: number) {
  const ref = useRef<HTMLDivElement>(null);
  const [width, set_width] = useState(fallback);
  useEffect(() => {
    const node = ref.current;
    if (!node || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(([entry]) => {
      const next = Math.round(entry?.contentRect.width ?? 0);
      if (next > 0) set_width(next);
    });
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return [ref, width] as const;
}

interface RevenueChartProps {
  series: RevenueSeries;
  currency_symbol: string;
}

export function RevenueChart({ series, currency_symbol }: RevenueChartProps) {
  const [box, width] = useWidth(720);
  const caption_id = useId();
  const { points, by_month } = series;
  const unit = by_month ? 'month' : 'day';
  const totals = points.map((p) => p.cash + p.upi);
  const ticks = value_ticks(Math.max(0, ...totals));
  const top = ticks[ticks.length - 1]! || 1;
  const plot_w = Math.max(1, width - PAD.left - PAD.right);
  const plot_h = HEIGHT - PAD.top - PAD.bottom;
  const band = plot_w / Math.max(1, points.length);
  const bar_w = Math.max(1, Math.min(48, band * 0.7));
  const label_every = Math.max(1, Math.ceil(MIN_LABEL_GAP / band));
  const y = (value: number) => PAD.top + plot_h - (Math.max(0, value) / top) * plot_h;
  const best = totals.length ? points[totals.indexOf(Math.max(...totals))] : undefined;
  const summary =
    `Revenue per ${unit}, cash and UPI stacked, ${points.length} ${unit}${points.length === 1 ? '' : 's'}` +
    (best ? `; highest ${best.full_label} at ${money(currency_symbol, best.cash + best.upi)}.` : '.');

  return (
    <figure className="rp-chart" aria-labelledby={caption_id}>
      <figcaption id={caption_id} className="rp-chart-caption">
        <span>Revenue per {unit}</span>
        <span className="rp-legend" aria-hidden>
          <span className="rp-swatch is-cash" /> Cash <span className="rp-swatch is-upi" /> UPI
        </span>
      </figcaption>
      <div ref={box} className="rp-chart-box">
        <svg role="img" aria-label={summary} width={width} height={HEIGHT} viewBox={`0 0 ${width} ${HEIGHT}`}>
          {ticks.map((tick) => (
            <g key={tick} className="rp-grid">
              <line x1={PAD.left} x2={width - PAD.right} y1={y(tick)} y2={y(tick)} />
              <text x={PAD.left - 8} y={y(tick)} dy="0.32em" textAnchor="end">
                {currency_symbol}
                {compact.format(tick)}
              </text>
            </g>
          ))}
          {points.map((p, i) => {
            const x = PAD.left + i * band + (band - bar_w) / 2;
            return (
              <g key={p.key}>
                <title>{`${p.full_label}: cash ${money(currency_symbol, p.cash)}, UPI ${money(currency_symbol, p.upi)}`}</title>
                <rect className="rp-bar is-cash" x={x} width={bar_w} y={y(p.cash)} height={y(0) - y(p.cash)} />
                <rect className="rp-bar is-upi" x={x} width={bar_w} y={y(p.cash + p.upi)} height={y(p.cash) - y(p.cash + p.upi)} />
                {i % label_every === 0 && (
                  <text className="rp-axis" x={x + bar_w / 2} y={HEIGHT - 8} textAnchor="middle">
                    {p.label}
                  </text>
                )}
              </g>
            );
          })}
        </svg>
      </div>
      <table className="visually-hidden">
        <caption>Revenue per {unit}</caption>
        <thead>
          <tr>
            <th scope="col">{by_month ? 'Month' : 'Date'}</th>
            <th scope="col">Cash</th>
            <th scope="col">UPI</th>
            <th scope="col">Total</th>
          </tr>
        </thead>
        <tbody>
          {points.map((p) => (
            <tr key={p.key}>
              <th scope="row">{p.full_label}</th>
              <td>{money(currency_symbol, p.cash)}</td>
              <td>{money(currency_symbol, p.upi)}</td>
              <td>{money(currency_symbol, p.cash + p.upi)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </figure>
  );
}
