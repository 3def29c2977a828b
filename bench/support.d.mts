// Types of what the browser tests take from support.mjs.
export function serve_folder(dir: string): Promise<{ url: string; close(): Promise<void> }>;
