import { afterEach, expect, it, vi } from 'vitest';
import type { ReportRequest } from './report-inputs';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

it('builds on this thread when the report worker fails to start', async () => {
  const started: string[] = [];
  class FailingWorker {
    onmessage: ((e: MessageEvent) => void) | null = null;
    onerror: ((e: ErrorEvent) => void) | null = null;
    constructor(url: URL) {
      started.push(String(url));
      setTimeout(() => this.onerror?.(new ErrorEvent('error', { message: 'blocked' })), 10);
    }
    postMessage(): void {}
    terminate(): void {}
  }
  vi.stubGlobal('Worker', FailingWorker);
  const { generate_report } = await import('./generate-report');
  const request: ReportRequest = { kind: 'expenses', input: { expenses: [], period_label: 'Today', currency_symbol: '₹', stamp: 'Generated: now' } };
  const first = await generate_report('pdf', request);
  const second = await generate_report('xlsx', request);
  expect(started).toHaveLength(1);
  expect(new TextDecoder().decode(first.subarray(0, 5))).toBe('%PDF-');
  expect(new TextDecoder().decode(second.subarray(0, 2))).toBe('PK');
});
