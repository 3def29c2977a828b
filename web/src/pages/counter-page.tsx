import '../ui/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { CommissionPanel } from '../counter/commission-panel';
import { CounterPage } from '../counter/counter-page';
import { ExpensesPanel } from '../counter/expenses-panel';
import { StorageLocationChooser } from '../counter/storage-location-chooser';
import { TodaySummaryPanel } from '../counter/today-summary-panel';
import { get_settings } from '../store/records';
import { load_fonts_early } from '../ui/fonts';
import { mark_desktop_window } from '../ui/desktop-look';
import { PageShell } from '../ui/page-shell';

load_fonts_early();
mark_desktop_window();
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <StorageLocationChooser until="counter">
      <PageShell header={{ link: 'admin', read_lines: get_settings }}>
        <CounterPage commission={<CommissionPanel />} expenses={<ExpensesPanel />} summary={<TodaySummaryPanel />} />
      </PageShell>
    </StorageLocationChooser>
  </StrictMode>,
);
