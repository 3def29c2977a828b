import '../ui/theme.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

// Placeholder until the page is built.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <main>admin</main>
  </StrictMode>,
);
