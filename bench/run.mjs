// `make bench`: runs every registered benchmark in turn. Register a benchmark by adding its file
// here; it exports `run()` and prints its own tables (measured figure, reference, ratio).
const BENCHMARKS = ['./store.bench.mjs', './counter.bench.mjs', './panels.bench.mjs', './admin-reports.bench.mjs', './reports.bench.mjs', './admin.bench.mjs'];

// `node ../bench/run.mjs store` runs only the benchmarks whose file name contains "store".
const wanted = process.argv.slice(2);
const selected = BENCHMARKS.filter((file) => wanted.length === 0 || wanted.some((w) => file.includes(w)));

let failed = false;
for (const file of selected) {
  console.log(`\n=== ${file} ===`);
  try {
    const { run } = await import(new URL(file, import.meta.url).href);
    await run();
  } catch (error) {
    failed = true;
    console.error(`${file} failed:`, error);
  }
}
process.exit(failed ? 1 : 0);
