// Types of what the browser tests take from reports.bench.mjs.
export function build_reports_page(outDir?: string): Promise<void>;
