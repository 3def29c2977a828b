// `make lint` runs this from the repository root (`npm run lint` does), so the desktop tests and the
// benchmarks beside web/ are covered too. Type information comes from tsconfig.lint.json.
// Hooks are named useName (React's rule for telling hooks apart), unlike other functions.
import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default defineConfig(
  { ignores: ['web/dist/**', 'web/node_modules/**', 'build/**'] },
  js.configs.recommended,
  tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: {
      parserOptions: { project: './tsconfig.lint.json', tsconfigRootDir: import.meta.dirname },
      globals: { ...globals.browser, ...globals.node },
    },
    rules: {
      // Props and callbacks are declared with method syntax and none of them uses `this`.
      '@typescript-eslint/unbound-method': 'off',
      // An async function without await is how a stand-in returns a promise and turns a throw into a rejection.
      '@typescript-eslint/require-await': 'off',
      // As the compiler's noUnusedParameters: a leading underscore marks an argument kept for its place.
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
      // A caught `unknown` passed on as it came is not a new non-Error value.
      '@typescript-eslint/only-throw-error': ['error', { allowThrowingUnknown: true }],
      '@typescript-eslint/prefer-promise-reject-errors': ['error', { allowThrowingUnknown: true }],
    },
  },
  {
    files: ['**/*.test.ts', '**/*.test.tsx', '**/*.e2e.ts'],
    // expect.any(), expect.stringMatching() and the like are typed `any` by Vitest.
    rules: { '@typescript-eslint/no-unsafe-assignment': 'off' },
  },
  // Plain JavaScript (the benchmark drivers, this file) has no types to check.
  { files: ['**/*.js', '**/*.mjs'], extends: [tseslint.configs.disableTypeChecked] },
  {
    files: ['**/*.tsx', '**/*.ts'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
);
