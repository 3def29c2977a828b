import '../ui/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { StorageLocationChooser } from '../counter/storage-location-chooser';
import { get_settings } from '../store/records';
import { PageShell } from '../ui/page-shell';

// The console itself fills the main region in a later step.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <StorageLocationChooser>
      <PageShell header={{ link: 'counter', read_lines: get_settings }}>
        <section className="content-card" aria-labelledby="admin-title">
          <h1 id="admin-title">Admin</h1>
          <p className="lead">The admin console is on its way.</p>
        </section>
      </PageShell>
    </StorageLocationChooser>
  </StrictMode>,
);
