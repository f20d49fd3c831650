import * as fs from "node:fs";

/** How many of the log's last lines an error carries. */
export const LOG_TAIL_LINES = 20;
/** How much of the log's end is read; a run's last lines fit well within it. */
const TAIL_BYTES = 64 * 1024;

const ANSI = /\u001b\[[0-9;?]*[ -/]*[@-~]/g;
const STACK_FRAME = /^\s*at\s/;
// What a dev server says when it stops for a reason: errors, a missing
// setting, a taken port, a version it cannot work with.
const TELLING = /(error|exception)\b|\b(err_[a-z_]+|e[a-z]+inuse|missing|not found|cannot|can't|could not|failed|invalid|unsupported|requires?|required|expected)\b/i;

/**
 * The last lines the dev server wrote in its latest run (at most
 * `LOG_TAIL_LINES`), without colour codes, blank lines or our own `[plivar]`
 * notes. Empty when the log cannot be read.
 */
export function devServerLogTail(logPath: string, maxLines = LOG_TAIL_LINES): string[] {
  let text: string;
  try {
    const fd = fs.openSync(logPath, "r");
    try {
      const size = fs.fstatSync(fd).size;
      const length = Math.min(size, TAIL_BYTES);
      const buffer = Buffer.alloc(length);
      fs.readSync(fd, buffer, 0, length, size - length);
      text = buffer.toString("utf8");
      // A cut through the first line leaves a fragment: drop it.
      if (size > length) text = text.slice(text.indexOf("\n") + 1);
    } finally {
      fs.closeSync(fd);
    }
  } catch {
    return [];
  }
  const lines = text.split(/\r?\n/);
  // Only the latest run: its start is our last note that names the mode.
  let start = 0;
  lines.forEach((line, i) => {
    if (line.startsWith("[plivar]") && line.includes(" instrumentation: ")) start = i + 1;
  });
  return lines
    .slice(start)
    .map((line) => line.replace(ANSI, "").replace(/\s+$/, ""))
    .filter((line) => line.trim() !== "" && !line.startsWith("[plivar]"))
    .slice(-maxLines);
}

/**
 * The line of a tail that best says why the dev server stopped: the last one
 * that names an error or a missing or refused thing (stack frames aside), or
 * else the last line. None for an empty tail.
 */
export function tellingLine(tail: string[]): string | undefined {
  const candidates = tail.filter((line) => !STACK_FRAME.test(line));
  for (let i = candidates.length - 1; i >= 0; i--) if (TELLING.test(candidates[i])) return candidates[i].trim();
  return candidates.at(-1)?.trim();
}
