import '../ui/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { Building2, Phone } from 'lucide-react';
import { BUILD } from '../build-settings';
import { tel_href } from '../ui/app-footer';
import { mark_desktop_window } from '../ui/desktop-look';
import { PageShell } from '../ui/page-shell';

mark_desktop_window();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageShell header={{ link: 'counter' }}>
      <section className="content-card fade-up" aria-labelledby="contact-title">
        <h1 id="contact-title">Contact</h1>
        <p className="lead">
          {BUILD.product_name} is built and supported by {BUILD.maker_name}.
        </p>
        <ul className="contact-list">
          <li>
            <Building2 size={20} aria-hidden="true" />
            <span>
              <span className="contact-label">Maker</span>
              {BUILD.maker_name}
            </span>
          </li>
          <li>
            <Phone size={20} aria-hidden="true" />
            <span>
              <span className="contact-label">Helpline</span>
              <a href={tel_href(BUILD.helpline)}>{BUILD.helpline}</a>
            </span>
          </li>
        </ul>
      </section>
    </PageShell>
  </StrictMode>,
);
