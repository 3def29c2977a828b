// Placeholder until the Messaging tab lands here; the console frame renders it with these props.
import type { MessagingTabProps } from '../tab-props';

export function MessagingTab(_props: MessagingTabProps) {
  return null;
}
