import '../ui/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { mark_desktop_window } from '../ui/desktop-look';
import { PageShell } from '../ui/page-shell';

mark_desktop_window();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageShell header={{ link: 'counter' }}>
      <section className="content-card fade-up" aria-labelledby="not-found-title">
        <p className="not-found-code" aria-hidden="true">
          404
        </p>
        <h1 id="not-found-title">Page not found</h1>
        <p className="lead">The page you asked for does not exist.</p>
        <a className="btn btn-primary" href="/">
          Back to the counter
        </a>
      </section>
    </PageShell>
  </StrictMode>,
);
