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
// A warning the dev server goes on after; the reason it stopped comes later.
const WARNING = /^\s*(\u26a0|warn(ing)?\b)/i;
// Node.js's closing line after an uncaught error names only its own version.
const NODE_VERSION = /^Node\.js v\d/;
/** At most this many lines explain a stop: the first error line and what it prints with it. */
export const EXPLANATION_LINES = 16;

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

/**
 * Why the dev server stopped, in its own words: the first line of its latest
 * run that names an error (warnings, stack frames and Node.js's version line
 * aside), with the lines it printed as part of it (indented lines, closing
 * brackets: the list of invalid environment variables a config printed, say),
 * at most `EXPLANATION_LINES`. The telling line of the tail when no line
 * names an error; none for an empty run.
 */
export function explanationOf(runLines: string[]): string[] {
  const ignored = (line: string) => STACK_FRAME.test(line) || NODE_VERSION.test(line.trim());
  let first = runLines.findIndex((line) => !ignored(line) && !WARNING.test(line) && TELLING.test(line));
  if (first < 0) first = runLines.findIndex((line) => !ignored(line) && TELLING.test(line));
  if (first < 0) {
    const telling = tellingLine(runLines);
    return telling ? [telling] : [];
  }
  const lines = [runLines[first].trim()];
  for (const line of runLines.slice(first + 1)) {
    if (lines.length >= EXPLANATION_LINES || ignored(line)) break;
    if (!/^\s/.test(line) && !/^[\]})]+[,;]?$/.test(line.trim())) break;
    lines.push(line.replace(/\s+$/, ""));
  }
  return lines;
}
