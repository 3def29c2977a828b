import { BUILD } from '../build-settings';

/** The product mark on its 40 × 40 grid: a ticket with notches and a tear line on a rounded square. */
export function QorvLogo({ size = 34, className }: { size?: number; className?: string }) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 40 40"
      role="img"
      aria-label={`${BUILD.product_name} logo`}
      xmlns="http://www.w3.org/2000/svg"
    >
      <rect x="1.5" y="1.5" width="37" height="37" rx="8.5" fill="#8B5E3C" />
      <rect x="7.5" y="15" width="25" height="10" rx="2" fill="#ffffff" />
      <circle cx="7.5" cy="20" r="3" fill="#8B5E3C" />
      <circle cx="32.5" cy="20" r="3" fill="#8B5E3C" />
      <line
        x1="11.5"
        y1="20"
        x2="28.5"
        y2="20"
        stroke="#8B5E3C"
        strokeWidth="0.9"
        strokeDasharray="2.2 1.8"
        strokeLinecap="round"
        opacity="0.55"
      />
    </svg>
  );
}
