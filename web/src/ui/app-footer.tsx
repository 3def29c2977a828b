import { BUILD } from '../build-settings';

/** A telephone link target: the number without blanks or punctuation, keeping a leading plus. */
export function tel_href(number: string): string {
  return `tel:${number.replace(/[^\d+]/g, '').replace(/(?!^)\+/g, '')}`;
}

export function AppFooter() {
  return (
    <footer className="app-footer">
      <span>
        Built by <a href="/contact">{BUILD.maker_name}</a>
      </span>
      <span className="app-footer-sep" aria-hidden="true">
        ·
      </span>
      <span>
        Helpline: <a href={tel_href(BUILD.helpline)}>{BUILD.helpline}</a>
      </span>
    </footer>
  );
}
