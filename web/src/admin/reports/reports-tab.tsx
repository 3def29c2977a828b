// Placeholder until the Reports tab lands here; the console frame renders it with these props.
import type { ReportsTabProps } from '../tab-props';

export function ReportsTab(_props: ReportsTabProps) {
  return null;
}
