import { useEffect, useState } from 'react';
import { ArrowLeft, Settings } from 'lucide-react';
import type { TicketSettings } from '../store/types';
import { QorvLogo } from './qorv-logo';

export type HeaderLines = Pick<TicketSettings, 'header_top' | 'header_title' | 'header_bottom'>;

/** The settings' default header lines, shown before the settings are read and on pages that do not read them. */
export const DEFAULT_HEADER_LINES: HeaderLines = Object.freeze({
  header_top: 'Welcome to',
  header_title: 'QORV Entry',
  header_bottom: 'Seamless Entry Management',
});

export interface AppHeaderProps {
  /** Which page the link leads to: the admin console from the counter, the counter from everywhere else. */
  link: 'admin' | 'counter';
  /** Shown until `read_lines` has answered, and for good when there is no reader. */
  initial_lines?: HeaderLines;
  /** Read once after the first draw; later changes are not followed. */
  read_lines?: () => HeaderLines;
}

export function AppHeader({ link, initial_lines = DEFAULT_HEADER_LINES, read_lines }: AppHeaderProps) {
  const [lines, set_lines] = useState<HeaderLines>(initial_lines);

  useEffect(() => {
    if (!read_lines) return;
    const read = read_lines();
    set_lines({ header_top: read.header_top, header_title: read.header_title, header_bottom: read.header_bottom });
    // Read once per page open by design: the header does not follow later changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- see above
  }, []);

  return (
    <header className="app-header">
      <div className="app-header-inner">
        <QorvLogo className="app-header-logo" />
        <div className="app-header-lines">
          <span className="app-header-top">{lines.header_top}</span>
          <span className="app-header-title">{lines.header_title}</span>
          <span className="app-header-bottom">{lines.header_bottom}</span>
        </div>
        <nav aria-label="Pages">
          {link === 'admin' ? (
            <a className="app-header-link" href="/admin" aria-label="Admin" title="Admin">
              <Settings size={18} aria-hidden="true" />
              <span className="app-header-link-text">Admin</span>
            </a>
          ) : (
            <a className="app-header-link" href="/" aria-label="Counter" title="Counter">
              <ArrowLeft size={18} aria-hidden="true" />
              <span className="app-header-link-text">Counter</span>
            </a>
          )}
        </nav>
      </div>
    </header>
  );
}
