import type { MouseEvent, ReactNode } from 'react';
import { AppFooter } from './app-footer';
import { AppHeader, type AppHeaderProps } from './app-header';

export const MAIN_ID = 'main-content';

/** Skip link, fixed header, the main region and the footer: the frame of every page. */
export function PageShell({ header, children }: { header: AppHeaderProps; children: ReactNode }) {
  return (
    <div className="app-shell">
      <a className="skip-link" href={`#${MAIN_ID}`} onClick={focus_main}>
        Skip to main content
      </a>
      <AppHeader {...header} />
      <main id={MAIN_ID} className="app-main" tabIndex={-1}>
        {children}
      </main>
      <AppFooter />
    </div>
  );
}

// The fragment jump scrolls but does not move keyboard focus in every engine; move it explicitly.
function focus_main(event: MouseEvent<HTMLAnchorElement>) {
  const main = document.getElementById(MAIN_ID);
  if (!main) return;
  event.preventDefault();
  main.focus();
  main.scrollIntoView?.({ block: 'start' });
}
