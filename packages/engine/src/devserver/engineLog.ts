import * as fs from "node:fs";

/** Past this size the log starts afresh, and what it held becomes `engine.log.1` (replacing the one before). */
export const ENGINE_LOG_MAX_BYTES = 512 * 1024;

/** Lines kept, at most, for a log file not open yet. */
const PENDING_MAX = 200;

/**
 * The engine's messages. They go to standard output (or error), which the app
 * reads, and, once `open` named it, to a file in the project's engine folder
 * as well: an app started from the desktop has no terminal that shows its
 * output, and a crash leaves nothing else behind. The file stays below
 * `maxBytes`, with one older part beside it. Failing to write it (a full
 * disk) never stops the engine.
 */
export class EngineLog {
  private file?: string;
  private pending: string[] = [];

  constructor(private readonly maxBytes = ENGINE_LOG_MAX_BYTES) {}

  /** Writes `line` to standard output (standard error for `error`) and to the file. */
  write(line: string, stream: "output" | "error" = "output"): void {
    if (stream === "error") console.error(line);
    else console.log(line);
    const entry = `${new Date().toISOString()} ${line}\n`;
    if (this.file === undefined) {
      this.pending.push(entry);
      if (this.pending.length > PENDING_MAX) this.pending.shift();
    } else this.append(entry);
  }

  /** Keeps every line from now on in `file`, after those written before. */
  open(file: string): void {
    this.file = file;
    for (const entry of this.pending.splice(0)) this.append(entry);
  }

  private append(entry: string): void {
    const file = this.file!;
    const bytes = Buffer.from(entry);
    try {
      let size = 0;
      try {
        size = fs.lstatSync(file).size;
      } catch {
        // not there yet
      }
      if (size > 0 && size + bytes.length > this.maxBytes) fs.renameSync(file, `${file}.1`);
      // Never through a link another program put in its place.
      const fd = fs.openSync(file, fs.constants.O_WRONLY | fs.constants.O_APPEND | fs.constants.O_CREAT | fs.constants.O_NOFOLLOW, 0o600);
      try {
        fs.writeSync(fd, bytes.subarray(0, this.maxBytes));
      } finally {
        fs.closeSync(fd);
      }
    } catch {
      // The message went to standard output all the same.
    }
  }
}
