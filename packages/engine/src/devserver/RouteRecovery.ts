import * as fs from "node:fs";

/** How often the log is looked at for news; a stat of one file. */
const LOG_POLL_MS = 250;
/** A compile's lines come in a burst: the routes are asked for once it is quiet. */
const SETTLE_MS = 300;
/** What the dev server logs this long after our own request answered is still that request's. */
const OWN_LINES_MS = 500;
/** Routes followed at once; the oldest goes first. */
const MAX_ROUTES = 8;
/** Times a route that still fails is asked for again before it is given up. */
const MAX_ATTEMPTS = 20;
/** Given-up routes remembered; past this the oldest may be followed again. */
const MAX_GIVEN_UP = 64;
/**
 * Followed routes are asked for again after this long without news, twice as
 * long after each attempt, up to `RETRY_LONGEST_MS`.
 */
const RETRY_FIRST_MS = 1000;
const RETRY_LONGEST_MS = 30000;
/** Times the dev server is asked to read its routes again while a followed page answers not-found. */
const MAX_RESCANS = 3;

// `GET /blog 500 in 35ms`: the dev server's line for each request it answered.
const REQUEST_LINE = /\b(?:GET|HEAD) (\/[^\s?#]*)\S* (\d{3}) in \d/;
const ANSI = /\u001b\[[0-9;?]*[ -/]*[@-~]/g;
// `✓ Compiled in 12ms`: a compile that succeeded. A request for a page that
// fails to compile never logs one, so it is news even among the lines of our
// own request (the generator finished while the page was being asked for).
const COMPILED_LINE = /^\s*\u2713 Compiled\b/;

/** A page of the app rather than a file, a chunk or the dev server's own endpoint. */
function isPageRoute(pathname: string): boolean {
  if (pathname.startsWith("/_next/") || pathname.startsWith("/__nextjs")) return false;
  return !/\.[A-Za-z0-9]+$/.test(pathname.split("/").at(-1) ?? "");
}

/**
 * Routes whose page the dev server could not render, and their return. A
 * dev-time generator (contentlayer's `.contentlayer/generated`, say) may
 * still be writing the modules a page imports while the dev server compiles
 * that page for the first time: the compile fails, and the page that was
 * asked for shows an error or a not-found page until it is loaded again.
 *
 * On a busy machine `next dev` may also answer a page with its not-found
 * page because its first scan of the app folder came back before that
 * page's folder was read; the rest of the scan arrives later, and it logs
 * nothing when it does.
 *
 * A route is followed once it answered with an error status, to the engine's
 * own request or to any request the dev server logs, and asked for again at
 * once (the generator may have finished while the page compiled). Whenever
 * the dev server or a tool running in it (the generator) logs something new,
 * every followed route is asked for again once the log is quiet: Turbopack
 * reports the compile the new module caused, webpack compiles the page again
 * only when it is asked for, and the generator says when it is done. Without
 * news, followed routes are asked for again after a while, longer after each
 * attempt: the routes read late say nothing. While a followed page answers
 * not-found, the dev server is asked (`rescan`, a few times in all) to read
 * its routes again: it may keep the table of a partial scan until a file of
 * its app folder changes. A route that now answers is
 * reported to `recovered` and no longer followed; what the dev server logs
 * about our own requests asks for nothing more. A followed route that the dev
 * server logs as answered by anyone else counts as back too.
 *
 * A route that still fails after its attempts is given up: a page that
 * throws on every render would otherwise be rendered again for every line a
 * chatty config or tool logs, each render repeating what the page calls (an
 * API, a database). Neither its failures logged later (our last request's
 * own, the canvas loading it) nor other news follow it again; only a change
 * of the project's files does (`filesChanged`), which may have mended it.
 */
export class RouteRecovery {
  private readonly routes = new Map<string, number>();
  private readonly givenUp = new Set<string>();
  private offset: number;
  private partial = "";
  private poller?: NodeJS.Timeout;
  private settle?: NodeJS.Timeout;
  private retry?: NodeJS.Timeout;
  private checking = false;
  private ownLinesUntil = 0;
  private newsSinceCheck = false;
  private rescans = 0;
  private stopped = false;

  constructor(
    private readonly opts: {
      logPath: string;
      /** The status the dev server answers for `pathname` with, or none when it did not answer. */
      request: (pathname: string) => Promise<number | undefined>;
      recovered: (pathname: string) => void;
      /** The wait without news before the first attempt is repeated; the next ones wait longer. */
      retryFirstMs?: number;
      /** Makes the dev server read its routes again; resolves once it had the time to notice. */
      rescan?: () => Promise<void>;
    },
  ) {
    // Only what this run writes from now on counts.
    this.offset = fileSize(opts.logPath);
  }

  start(): void {
    this.poller = setInterval(() => this.readLog(), LOG_POLL_MS);
    this.poller.unref();
  }

  stop(): void {
    this.stopped = true;
    clearInterval(this.poller);
    clearTimeout(this.settle);
    clearTimeout(this.retry);
    this.routes.clear();
    this.givenUp.clear();
  }

  /** The project's files changed: the routes given up are followed again, from their first attempt. */
  filesChanged(): void {
    if (this.stopped || this.givenUp.size === 0) return;
    const again = [...this.givenUp];
    this.givenUp.clear();
    for (const pathname of again) this.follow(pathname);
    this.checkWhenQuiet();
  }

  /** The route answered `status`. */
  answered(pathname: string, status: number | undefined): void {
    if (this.stopped || !isPageRoute(pathname)) return;
    if (status !== undefined && status < 400) {
      this.givenUp.delete(pathname);
      // Whoever asked (the page's prefetch, a browser, a check of ours whose
      // line came first), the page renders now: the canvas still showing
      // its failure must hear it.
      if (this.routes.delete(pathname)) this.opts.recovered(pathname);
      return;
    }
    if (this.routes.has(pathname) || this.givenUp.has(pathname)) return;
    this.follow(pathname);
    // The generator may have finished while the page compiled: that news came before the failure.
    this.checkWhenQuiet();
  }

  private follow(pathname: string): void {
    this.routes.set(pathname, 0);
    for (const oldest of this.routes.keys()) {
      if (this.routes.size <= MAX_ROUTES) break;
      this.routes.delete(oldest);
    }
  }

  private giveUp(pathname: string): void {
    this.routes.delete(pathname);
    this.givenUp.add(pathname);
    for (const oldest of this.givenUp) {
      if (this.givenUp.size <= MAX_GIVEN_UP) break;
      this.givenUp.delete(oldest);
    }
  }

  get followed(): string[] {
    return [...this.routes.keys()];
  }

  private readLog(): void {
    const size = fileSize(this.opts.logPath);
    if (size < this.offset) this.offset = 0; // the log was replaced
    if (size === this.offset) return;
    let text: string;
    try {
      const fd = fs.openSync(this.opts.logPath, "r");
      try {
        const length = Math.min(size - this.offset, 1024 * 1024);
        const buffer = Buffer.alloc(length);
        fs.readSync(fd, buffer, 0, length, this.offset);
        this.offset += length;
        text = this.partial + buffer.toString("utf8");
      } finally {
        fs.closeSync(fd);
      }
    } catch {
      return;
    }
    const lines = text.split(/\r?\n/);
    this.partial = lines.pop() ?? "";
    let news = false;
    let compiled = false;
    for (const raw of lines) {
      const line = raw.replace(ANSI, "");
      const request = REQUEST_LINE.exec(line);
      if (request) this.answered(request[1], Number(request[2]));
      else if (line.trim() !== "" && !line.startsWith("[plivar]")) news = true;
      if (COMPILED_LINE.test(line)) compiled = true;
    }
    if ((this.checking || Date.now() < this.ownLinesUntil) && !compiled) news = false;
    if (news && this.routes.size > 0) this.checkWhenQuiet();
  }

  private checkWhenQuiet(): void {
    this.newsSinceCheck = true;
    clearTimeout(this.settle);
    this.settle = setTimeout(() => void this.check(), SETTLE_MS);
    this.settle.unref();
  }

  /** Asks for every followed route again, one after the other. */
  private async check(): Promise<void> {
    if (this.checking) return;
    this.checking = true;
    let notFound = false;
    try {
      while (this.newsSinceCheck && !this.stopped) {
        this.newsSinceCheck = false;
        for (const [pathname, attempts] of [...this.routes]) {
          const status = await this.opts.request(pathname);
          if (this.stopped || !this.routes.has(pathname)) continue;
          if (status === 404) notFound = true;
          if (status !== undefined && status < 400) {
            this.routes.delete(pathname);
            this.opts.recovered(pathname);
          } else if (attempts + 1 >= MAX_ATTEMPTS) this.giveUp(pathname);
          else this.routes.set(pathname, attempts + 1);
        }
      }
    } finally {
      this.checking = false;
      this.ownLinesUntil = Date.now() + OWN_LINES_MS;
      const rescan = this.opts.rescan;
      if (notFound && rescan && this.routes.size > 0 && this.rescans < MAX_RESCANS && !this.stopped) {
        this.rescans++;
        void rescan().then(() => this.retryLater());
      } else this.retryLater();
    }
  }

  /** Asks for the followed routes again after a wait that grows with their attempts, news or not. */
  private retryLater(): void {
    clearTimeout(this.retry);
    if (this.stopped || this.routes.size === 0) return;
    const fewest = Math.min(...this.routes.values());
    const first = this.opts.retryFirstMs ?? RETRY_FIRST_MS;
    this.retry = setTimeout(() => this.checkWhenQuiet(), Math.min(first * 2 ** Math.max(0, fewest - 1), RETRY_LONGEST_MS));
    this.retry.unref();
  }
}

function fileSize(file: string): number {
  try {
    return fs.statSync(file).size;
  } catch {
    return 0;
  }
}
