import '../ui/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { CounterPage } from '../counter/counter-page';
import { StorageLocationChooser } from '../counter/storage-location-chooser';
import { get_settings } from '../store/records';
import { PageShell } from '../ui/page-shell';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <StorageLocationChooser>
      <PageShell header={{ link: 'admin', read_lines: get_settings }}>
        <CounterPage />
      </PageShell>
    </StorageLocationChooser>
  </StrictMode>,
);
