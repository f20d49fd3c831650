import * as fs from "node:fs";
import { StringDecoder } from "node:string_decoder";

// The dev server writes its output straight into its log file; what the user
// must hear of while it runs is read back from there as it is written.

const ANSI = /\u001b\[[0-9;?]*[ -/]*[@-~]/g;
/** Our note that opens a run of the dev server in its log. */
const RUN_START = /^\[plivar\] .* instrumentation: /;
/** How much of the log's end holds the latest run's start when following begins. */
const START_WINDOW_BYTES = 256 * 1024;
const POLL_MS = 300;

/**
 * The family a line of the dev server names as a Google font it could not
 * download, so that the page falls back to another font. Next.js's webpack
 * loader writes "Failed to download `Inter` from Google Fonts. Using fallback
 * font instead."; Turbopack's warning reads "Failed to download Inter from
 * Google Fonts. Using a fallback font instead.".
 */
export function googleFontFallback(line: string): string | undefined {
  const match = /Failed to download [`'"\u201c]?([^`'"\u201d]+?)[`'"\u201d]? from Google Fonts/.exec(line.replace(ANSI, ""));
  return match?.[1].trim() || undefined;
}

/**
 * Follows the log from the start of its latest run (our own note) and hands
 * every whole line written after it to `onLine`, in order. Earlier runs, of
 * this open or a former one, are not read.
 */
export class DevServerLogFollower {
  private offset = 0;
  private partial = "";
  private decoder = new StringDecoder("utf8");
  private watching = false;

  constructor(
    private readonly logPath: string,
    private readonly onLine: (line: string) => void,
  ) {}

  start(): void {
    if (this.watching) return;
    this.watching = true;
    this.offset = latestRunOffset(this.logPath);
    this.read();
    fs.watchFile(this.logPath, { interval: POLL_MS, persistent: false }, () => this.read());
  }

  stop(): void {
    if (!this.watching) return;
    this.watching = false;
    fs.unwatchFile(this.logPath);
  }

  /** Reads what was appended since the last read; a line still being written waits for its end. */
  read(): void {
    let fd: number;
    try {
      fd = fs.openSync(this.logPath, "r");
    } catch {
      return;
    }
    try {
      const size = fs.fstatSync(fd).size;
      // A log emptied by hand starts over.
      if (size < this.offset) {
        this.offset = 0;
        this.partial = "";
        this.decoder = new StringDecoder("utf8");
      }
      while (this.offset < size) {
        const buffer = Buffer.alloc(Math.min(size - this.offset, 64 * 1024));
        const read = fs.readSync(fd, buffer, 0, buffer.length, this.offset);
        if (read <= 0) break;
        this.offset += read;
        const lines = (this.partial + this.decoder.write(buffer.subarray(0, read))).split(/\r?\n/);
        this.partial = lines.pop() ?? "";
        for (const line of lines) this.onLine(line);
      }
    } finally {
      fs.closeSync(fd);
    }
  }
}

/** The byte offset just past our note that opens the log's latest run; the end of the log when there is none. */
function latestRunOffset(logPath: string): number {
  let fd: number;
  try {
    fd = fs.openSync(logPath, "r");
  } catch {
    return 0;
  }
  try {
    const size = fs.fstatSync(fd).size;
    const length = Math.min(size, START_WINDOW_BYTES);
    const buffer = Buffer.alloc(length);
    fs.readSync(fd, buffer, 0, length, size - length);
    let at = 0;
    let found = -1;
    while (at < length) {
      const end = buffer.indexOf(0x0a, at);
      const stop = end === -1 ? length : end;
      if (RUN_START.test(buffer.subarray(at, stop).toString("utf8"))) found = end === -1 ? length : end + 1;
      at = stop + 1;
    }
    return found === -1 ? size : size - length + found;
  } finally {
    fs.closeSync(fd);
  }
}
