// Browser tests: real Chromium driving the interface served in browser mode by `qorv-entry --serve`.
import { defineConfig } from 'vitest/config';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const settings = JSON.parse(readFileSync(resolve(import.meta.dirname, '../build-settings.json'), 'utf8')) as Record<string, string>;
const build: Record<string, string> = {};
for (const [key, value] of Object.entries(settings)) build[key] = process.env[key.toUpperCase()] ?? String(value);

export default defineConfig({
  // Lets e2e code import modules that read build constants (for example to decrypt stored values).
  define: { __BUILD_SETTINGS__: JSON.stringify(build) },
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    maxWorkers: 1,
  },
});
