// `make bench`: runs every registered benchmark in turn. Register a benchmark by adding its file
// here; it exports `run()` and prints its own tables (measured figure, reference, ratio).
const BENCHMARKS = ['./store.bench.mjs', './counter.bench.mjs'];

let failed = false;
for (const file of BENCHMARKS) {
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
