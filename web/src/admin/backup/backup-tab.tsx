// Placeholder until the Backup tab lands here; the console frame renders it with these props.
import type { BackupTabProps } from '../tab-props';

export function BackupTab(_props: BackupTabProps) {
  return null;
}
