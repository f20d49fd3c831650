/**
 * The engine's side of a traced operation: stages with epoch-millisecond
 * timestamps (and durations where a stage is a span), sent as "perf:trace"
 * once the operation has finished.
 */

export interface PerfTraceStage {
  name: string;
  timestampMs: number;
  durationMs?: number;
  detail?: string;
}

export class PerfTrace {
  readonly stages: PerfTraceStage[] = [];

  constructor(
    readonly traceId: string,
    readonly kind: string,
  ) {}

  /** Records a point in time (`startMs` absent) or a span that began at `startMs`. */
  stage(name: string, startMs?: number, detail?: string): void {
    const now = Date.now();
    const s: PerfTraceStage = { name, timestampMs: startMs ?? now };
    if (startMs !== undefined) s.durationMs = now - startMs;
    if (detail !== undefined) s.detail = detail;
    this.stages.push(s);
  }

  payload(file?: string): Record<string, unknown> {
    return { traceId: this.traceId, kind: this.kind, ...(file ? { file } : {}), stages: this.stages, completedAtMs: Date.now() };
  }
}
