// Desktop tests: the real window under Xvfb, driven by WebKitWebDriver. Run from web/ (`npm run test:desktop`).
// No imports here: this folder has no node_modules of its own, so packages are taken from web/.
// Vitest's reporter groups errors with Map.groupBy, which Node 20 lacks.
if (!(Map as unknown as { groupBy?: unknown }).groupBy) {
  (Map as unknown as { groupBy: unknown }).groupBy = <T, K>(items: Iterable<T>, key: (item: T, i: number) => K) => {
    const groups = new Map<K, T[]>();
    let i = 0;
    for (const item of items) {
      const k = key(item, i++);
      const group = groups.get(k);
      if (group) group.push(item);
      else groups.set(k, [item]);
    }
    return groups;
  };
}

const here = new URL('.', import.meta.url).pathname;
const webModules = new URL('../../web/node_modules/', import.meta.url).pathname;

export default {
  root: here,
  resolve: { alias: { webdriverio: `${webModules}webdriverio/build/node.js` } },
  test: {
    environment: 'node',
    include: ['**/*.e2e.ts'],
    globals: true,
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    maxWorkers: 1,
  },
};
