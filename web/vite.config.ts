import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

// Build constants come from build-settings.json; an upper-case environment variable overrides a key.
function buildSettings(): Record<string, string> {
  const raw = JSON.parse(readFileSync(resolve(__dirname, '../build-settings.json'), 'utf8')) as Record<string, string>;
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(raw)) out[key] = process.env[key.toUpperCase()] ?? String(value);
  return out;
}

export default defineConfig({
  plugins: [react()],
  define: { __BUILD_SETTINGS__: JSON.stringify(buildSettings()) },
  resolve: {
    // jsPDF imports these on demand for features the reports never use; keep them out of the bundle.
    alias: Object.fromEntries(
      ['html2canvas', 'dompurify', 'canvg'].map((name) => [name, resolve(__dirname, 'src/reports/pdf/absent-module.ts')]),
    ),
  },
  // Report workers load their writers on demand, which needs module workers.
  worker: { format: 'es' },
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    rollupOptions: {
      input: {
        main: resolve(__dirname, 'index.html'),
        admin: resolve(__dirname, 'admin/index.html'),
        contact: resolve(__dirname, 'contact/index.html'),
        notFound: resolve(__dirname, '404.html'),
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test-setup.ts'],
    // A guard against a hung test, not a speed check: on a loaded CI machine a component test that
    // renders the whole counter can take more than the default 5 s.
    testTimeout: 30_000,
  },
});
