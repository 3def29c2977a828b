import '../ui/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AdminGate } from '../admin/admin-gate';
import { StorageLocationChooser } from '../counter/storage-location-chooser';
import { get_settings } from '../store/records';
import { load_fonts_early } from '../ui/fonts';
import { mark_desktop_window } from '../ui/desktop-look';
import { PageShell } from '../ui/page-shell';

load_fonts_early();
mark_desktop_window();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <StorageLocationChooser>
      <PageShell header={{ link: 'counter', read_lines: get_settings }}>
        <AdminGate />
      </PageShell>
    </StorageLocationChooser>
  </StrictMode>,
);
