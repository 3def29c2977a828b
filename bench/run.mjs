// `make bench`: runs every registered benchmark in turn. Register a benchmark by adding its file
// here; it exports `run()` and prints its own tables.
//   app      the built application as the operator feels it (Chromium and the desktop window)
//   store    the store's functions alone in a bench page, beside OpenSSL on the same bytes
//   cipher   the bulk cipher in a worker, WebCrypto and the synchronous AES, beside OpenSSL on the same bytes
//   reports  the report writers alone in a bench page, the floor of what an export can cost
const BENCHMARKS = ['./app.bench.mjs', './store.bench.mjs', './cipher.bench.mjs', './reports.bench.mjs'];

// `node ../bench/run.mjs app` runs only the benchmarks whose file name contains "app".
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
