import { randomBytes } from "node:crypto";
import * as fs from "node:fs";
import * as path from "node:path";
import { isUtf8 } from "node:buffer";

/** A file the engine refuses to read or write, with the reason a user can act on. */
export class FileRefusal extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
  }
}

/**
 * A source file's text. Files that are not valid UTF-8 are refused: an edit
 * would have to decode them with replacement characters and so destroy
 * every byte it could not read. A byte-order mark is kept as U+FEFF.
 */
export function readSourceText(abs: string, rel: string): string {
  const bytes = fs.readFileSync(abs);
  if (!isUtf8(bytes)) {
    throw new FileRefusal(`${rel} is not UTF-8 text, so Plivar does not edit it (an edit would corrupt its other characters). Save it as UTF-8 and try again.`, 422);
  }
  return bytes.toString("utf8");
}

/** One whole-file write of a commit. */
export interface FileWrite {
  rel: string;
  abs: string;
  content: string;
}

/** The file system calls a commit makes; tests put faults in. */
export interface CommitIo {
  writeFile(file: string, data: string | Buffer, options: { mode: number; flag: string }): void;
  rename(from: string, to: string): void;
  unlink(file: string): void;
}

const nodeIo: CommitIo = {
  writeFile: (file, data, options) => fs.writeFileSync(file, data, options),
  rename: (from, to) => fs.renameSync(from, to),
  unlink: (file) => fs.unlinkSync(file),
};

const TEMP_NAME = /^\..+\.plivar-\d+-[0-9a-f]{8}\.tmp$/;

/** Whether `name` (a file name, not a path) is a commit's temporary file. */
export function isCommitTemp(name: string): boolean {
  return TEMP_NAME.test(name);
}

function tempBeside(abs: string): string {
  return path.join(path.dirname(abs), `.${path.basename(abs)}.plivar-${process.pid}-${randomBytes(4).toString("hex")}.tmp`);
}

function reason(e: unknown): string {
  const err = e as NodeJS.ErrnoException;
  return err.code ? `${err.code}: ${err.message.replace(/^\w+: /, "").replace(/, \w+ '.*'$/, "")}` : String(err.message ?? e);
}

/**
 * Writes the files of one edit all or nothing. First every target is
 * checked (a regular file this process may write, or absent); then each new
 * content goes to a temporary file beside its target; then the temporary
 * files are renamed over the targets. When any step fails, the targets
 * already replaced get their old bytes (and mode) back, new files and
 * folders are removed, and a FileRefusal names the file that failed.
 *
 * A rename replaces the directory entry and never follows a link at the
 * target, and temporary files are created exclusively; callers pass paths
 * already confined to the project.
 */
export function commitFiles(writes: FileWrite[], io: CommitIo = nodeIo): void {
  const planned = writes.map((w) => {
    let stat: fs.Stats | undefined;
    try {
      stat = fs.lstatSync(w.abs);
    } catch (e) {
      if ((e as NodeJS.ErrnoException).code !== "ENOENT") throw new FileRefusal(`${w.rel} cannot be written (${reason(e)}); no file was changed.`, 409);
    }
    if (stat && !stat.isFile()) throw new FileRefusal(`${w.rel} is not a regular file, so it cannot be written; no file was changed.`, 409);
    let before: Buffer | undefined;
    if (stat) {
      try {
        fs.accessSync(w.abs, fs.constants.W_OK);
        before = fs.readFileSync(w.abs);
      } catch (e) {
        throw new FileRefusal(`${w.rel} cannot be written (${reason(e)}); no file was changed.`, 409);
      }
    }
    return { ...w, before, mode: stat ? stat.mode & 0o7777 : 0o666, temp: tempBeside(w.abs) };
  });

  const createdDirs: string[] = [];
  const staged: typeof planned = [];
  const replaced: typeof planned = [];
  const undo = (): string[] => {
    const notRestored: string[] = [];
    for (const p of replaced.reverse()) {
      try {
        if (p.before === undefined) io.unlink(p.abs);
        else {
          const back = tempBeside(p.abs);
          io.writeFile(back, p.before, { mode: p.mode, flag: "wx" });
          fs.chmodSync(back, p.mode);
          io.rename(back, p.abs);
        }
      } catch {
        notRestored.push(p.rel);
      }
    }
    for (const p of staged) if (!replaced.includes(p)) fs.rmSync(p.temp, { force: true });
    for (const dir of createdDirs.reverse()) {
      try {
        fs.rmdirSync(dir);
      } catch {
        // not empty after all: someone else put a file there
      }
    }
    return notRestored;
  };
  const fail = (p: { rel: string }, e: unknown): never => {
    const notRestored = undo();
    const outcome = notRestored.length === 0 ? "no file was changed" : `${notRestored.join(", ")} could not be put back and may hold the new content`;
    throw new FileRefusal(`Writing ${p.rel} failed (${reason(e)}); ${outcome}.`, 500);
  };

  for (const p of planned) {
    try {
      const made = fs.mkdirSync(path.dirname(p.abs), { recursive: true });
      if (made) createdDirs.push(...foldersBetween(made, path.dirname(p.abs)));
      io.writeFile(p.temp, p.content, { mode: p.mode, flag: "wx" });
      staged.push(p);
      if (p.before !== undefined) fs.chmodSync(p.temp, p.mode);
    } catch (e) {
      fail(p, e);
    }
  }
  for (const p of staged) {
    try {
      io.rename(p.temp, p.abs);
      replaced.push(p);
    } catch (e) {
      fail(p, e);
    }
  }
}

/** `first` (the outermost folder mkdir created) and every folder below it down to `last`. */
function foldersBetween(first: string, last: string): string[] {
  const out = [last];
  for (let dir = last; dir !== first && path.dirname(dir) !== dir; ) {
    dir = path.dirname(dir);
    out.unshift(dir);
  }
  return out;
}
