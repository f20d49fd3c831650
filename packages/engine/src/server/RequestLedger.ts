/** The answer to one HTTP request, as it was (or would be) sent. */
export interface Outcome {
  status: number;
  body: unknown;
}

/** What became of a request the app gave up waiting for. */
export type Settlement = { state: "completed"; outcome: Outcome } | { state: "abandoned" };

const ABANDONED: Outcome = {
  status: 409,
  body: { error: "The app stopped waiting for this edit before it arrived, so it was not applied." },
};

/**
 * Remembers the outcome of recent mutating requests by the id the client
 * gave them, so that an edit is applied at most once and a client that lost
 * an answer (a timeout, a dropped connection) can learn what happened.
 *
 * - `run(id, work)`: the first request with an id runs `work`; a later one
 *   with the same id (also while the first still runs) gets the first one's
 *   outcome without running anything.
 * - `settle(id)`: the outcome when the id ran or is running (waiting for
 *   it); otherwise the id is marked abandoned, so a request that arrives
 *   with it later is refused, and "abandoned" is the answer. Either way the
 *   client knows for certain whether the edit was applied.
 *
 * Only the newest `capacity` ids are kept.
 */
export class RequestLedger {
  private readonly outcomes = new Map<string, Outcome>();
  private readonly running = new Map<string, Promise<Outcome>>();

  constructor(private readonly capacity = 256) {}

  async run(id: string, work: () => Promise<Outcome>): Promise<Outcome> {
    // Checked without yielding: a second request with the id must find the first.
    const known = this.outcomes.get(id) ?? this.running.get(id);
    if (known) return known;
    const pending = work();
    this.running.set(id, pending);
    try {
      const outcome = await pending;
      this.remember(id, outcome);
      return outcome;
    } finally {
      this.running.delete(id);
    }
  }

  async settle(id: string): Promise<Settlement> {
    const running = this.running.get(id);
    const known = this.outcomes.get(id) ?? (running ? await running : undefined);
    if (known && known !== ABANDONED) return { state: "completed", outcome: known };
    this.remember(id, ABANDONED);
    return { state: "abandoned" };
  }

  private remember(id: string, outcome: Outcome): void {
    this.outcomes.delete(id);
    this.outcomes.set(id, outcome);
    while (this.outcomes.size > this.capacity) this.outcomes.delete(this.outcomes.keys().next().value as string);
  }
}
