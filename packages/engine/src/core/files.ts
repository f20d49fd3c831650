import { AsyncLocalStorage } from "node:async_hooks";
import { execFileSync, spawn } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { isUtf8 } from "node:buffer";
import { confine, PathError, toPosix } from "./paths";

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
 * Another program wrote one of the files of a change after the change was
 * built from it. Nothing of the change was written; the other program's
 * content stands.
 */
export class FilesChangedOutside extends FileRefusal {
  constructor(
    readonly files: string[],
    /** Why the change could not be built again from the new content, when it was tried. */
    notApplicable?: string,
  ) {
    const names = files.join(", ");
    super(
      notApplicable === undefined
        ? `${names} changed outside Plivar while this edit was being saved, so the edit was not written over it; no file was changed.`
        : `${names} changed outside Plivar while this edit was being saved, and the edit no longer applies to the new content (${notApplicable.replace(/\.$/, "")}); no file was changed.`,
      409,
    );
  }
}

/**
 * Something other than a regular file (a FIFO, a device, a folder, or a
 * link where none is followed) is at a path the engine reads or replaces.
 */
export class NotARegularFile extends Error {
  constructor(readonly abs: string) {
    super(`${abs} is not a regular file`);
  }
}

/**
 * The bytes of the regular file at `abs`. Anything else there is refused
 * (NotARegularFile) without being waited on: the open does not block, and
 * the type is checked before the first read, so a FIFO put at a source path
 * never holds the engine up. With `followLinks` false a link is refused too.
 */
export function readRegularFile(abs: string, followLinks = true): Buffer {
  const { O_RDONLY, O_NONBLOCK, O_NOFOLLOW } = fs.constants;
  let fd: number;
  try {
    fd = fs.openSync(abs, O_RDONLY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  } catch (e) {
    if (!followLinks && errorCode(e) === "ELOOP") throw new NotARegularFile(abs);
    throw e;
  }
  try {
    if (!fs.fstatSync(fd).isFile()) throw new NotARegularFile(abs);
    return fs.readFileSync(fd);
  } finally {
    fs.closeSync(fd);
  }
}

/** The bytes each file had when a request first read it, by absolute path. */
const readsOfRequest = new AsyncLocalStorage<Map<string, Buffer>>();

/**
 * Runs `work` with its own record of what it reads through readSourceText:
 * a commit made inside it is written only over files that still hold what
 * `work` read, so that a change is never built from one version of a file
 * and renamed over another.
 */
export function withReadsRecorded<T>(work: () => T): T {
  return readsOfRequest.run(new Map(), work);
}

/**
 * A source file's text. Files that are not valid UTF-8 are refused: an edit
 * would have to decode them with replacement characters and so destroy
 * every byte it could not read. A byte-order mark is kept as U+FEFF.
 */
export function readSourceText(abs: string, rel: string): string {
  let bytes: Buffer;
  try {
    bytes = readRegularFile(abs);
  } catch (e) {
    if (e instanceof NotARegularFile) throw new FileRefusal(`${rel} is not a regular file, so Plivar does not edit it.`, 422);
    throw e;
  }
  recordRead(abs, bytes);
  if (!isUtf8(bytes)) {
    throw new FileRefusal(`${rel} is not UTF-8 text, so Plivar does not edit it (an edit would corrupt its other characters). Save it as UTF-8 and try again.`, 422);
  }
  return bytes.toString("utf8");
}

/** Notes the bytes a change is built from, when a request records its reads; the first read of a file counts. */
export function recordRead(abs: string, bytes: Buffer): void {
  const reads = readsOfRequest.getStore();
  if (reads && !reads.has(abs)) reads.set(abs, bytes);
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
  /** Makes `to` name the file `from` names; fails with EEXIST when `to` exists. */
  link(from: string, to: string): void;
  /**
   * Puts `incoming` at `abs` while `abs` holds `expected`, with the path of
   * `abs` never empty; false when it holds something else (which stays, and
   * `incoming` may be gone). Fails with ENOENT when `abs` is gone, with
   * NotARegularFile when something else is there, and with one of
   * CANNOT_SWAP where names cannot be swapped here (both as they were); a
   * failure with SwapInterrupted.ourFileInPlace left `incoming`'s file at
   * `abs` and what was there under the name `incoming`. Without it a commit
   * takes the file aside to check it.
   */
  swapIn?(incoming: string, abs: string, expected: Buffer): Promise<boolean> | boolean;
  unlink(file: string): void;
  /** Returns once what was written to these files, or these folders' entries, is on the disk. */
  sync(paths: string[]): void;
}

const nodeIo: CommitIo = {
  writeFile: (file, data, options) => fs.writeFileSync(file, data, options),
  rename: (from, to) => fs.renameSync(from, to),
  link: (from, to) => fs.linkSync(from, to),
  swapIn: swapInWithTool,
  unlink: (file) => fs.unlinkSync(file),
  sync: syncToDisk,
};

/**
 * The program that replaces a file without its path ever being empty
 * (Node.js cannot swap two names): the app names the one it ships.
 * Undefined without it.
 */
export function swapInTool(env: NodeJS.ProcessEnv = process.env): string | undefined {
  const tool = env.PLIVAR_SWAP_IN_TOOL;
  if (!tool || !path.isAbsolute(tool)) return undefined;
  try {
    fs.accessSync(tool, fs.constants.X_OK);
    return tool;
  } catch {
    return undefined;
  }
}

/**
 * Errors of a swap where names cannot be swapped: the kernel or file system
 * lacks the call, or there is no tool. (EXDEV is not one: across mounts a
 * file cannot be taken aside and put back in one step either.)
 */
const CANNOT_SWAP = new Set(["EINVAL", "ENOSYS", "ENOTSUP", "EOPNOTSUPP", "EPERM"]);

const ERRNO_NAMES = new Map(Object.entries(os.constants.errno).map(([name, value]) => [value, name]));

/** The tool's statuses: the file held something else; it is not a regular file; the engine had gone before the swap. */
const HELD_OTHER = 250;
const NOT_A_REGULAR_FILE = 249;
const ENGINE_GONE = 248;

/**
 * How long one swap may take: a stalled file system must not hold an edit,
 * its answer and the edits after it for good. Expiry is a failed save.
 */
export const SWAP_IN_TIME_LIMIT_MS = 20_000;

/** A swap whose tool was killed (its time was up) before it said how it went. */
export interface SwapInterrupted extends Error {
  code: string;
  /** The new file was in place, and what it replaced under the staged file's name. */
  ourFileInPlace: boolean;
}

/** The inode at `file`, not following a link; undefined when nothing is there. */
function inodeAt(file: string): number | undefined {
  try {
    return fs.lstatSync(file).ino;
  } catch {
    return undefined;
  }
}

/**
 * CommitIo.swapIn through swapInTool (or `options.tool`), run as a child
 * process the engine does not wait on, killed when it takes longer than
 * `options.timeLimitMs`. The tool writes nothing once the engine is gone.
 */
export async function swapInWithTool(incoming: string, abs: string, expected: Buffer, options: { tool?: string; timeLimitMs?: number } = {}): Promise<boolean> {
  const failure = (code: string, why: string): Error => Object.assign(new Error(`${code}: ${why}, swap '${incoming}' -> '${abs}'`), { code });
  const tool = options.tool ?? swapInTool();
  if (tool === undefined) throw failure("ENOSYS", "no program to swap names with");
  const timeLimitMs = options.timeLimitMs ?? SWAP_IN_TIME_LIMIT_MS;
  const ours = inodeAt(incoming);
  // Its standard output is a pipe only this process reads: the tool's write
  // to it right before the swap fails once the engine is gone. In a process
  // group of its own, it is stopped whole, a wrapper with what it runs.
  const child = spawn(tool, [incoming, abs], { stdio: ["pipe", "pipe", "pipe"], detached: true });
  let stderr = "";
  child.stderr.setEncoding("utf8").on("data", (d: string) => (stderr = (stderr + d).slice(-4096)));
  child.stdout.resume();
  // A tool that ends before reading all of it closes its end early.
  child.stdin.on("error", () => {});
  child.stdin.end(expected);
  let timedOut = false;
  const kill = (): void => {
    try {
      process.kill(-child.pid!, "SIGKILL");
    } catch {
      child.kill("SIGKILL");
    }
  };
  const timer = setTimeout(() => {
    timedOut = true;
    kill();
  }, timeLimitMs);
  const end = await new Promise<{ status: number | null; signal: NodeJS.Signals | null } | { error: Error }>((resolve) => {
    child.once("error", (error) => resolve({ error }));
    child.once("close", (status, signal) => resolve({ status, signal }));
  });
  clearTimeout(timer);
  if ("error" in end) {
    if (child.pid !== undefined) kill();
    throw failure("ENOSYS", `${tool} could not run (${end.error.message})`);
  }
  if (end.signal !== null) {
    // Ended at any step: the disk says how far it got.
    const why = timedOut ? `the file system did not answer within ${timeLimitMs / 1000} s` : `${tool} was killed (${end.signal})`;
    throw Object.assign(failure(timedOut ? "ETIMEDOUT" : "EINTR", why), { ourFileInPlace: ours !== undefined && inodeAt(abs) === ours }) as SwapInterrupted;
  }
  if (end.status === 0) return true;
  if (end.status === HELD_OTHER) return false;
  if (end.status === NOT_A_REGULAR_FILE) throw new NotARegularFile(abs);
  if (end.status === ENGINE_GONE) throw failure("ECANCELED", `${tool} found this engine gone`);
  const code = ERRNO_NAMES.get(end.status ?? -1);
  // A status that is no error number: the tool is broken, so swapping is not to be had.
  if (code === undefined) throw failure("ENOSYS", `${tool} ended with ${end.status}: ${stderr.trim()}`);
  throw failure(code, stderr.trim().replace(/^.*: /, "").toLowerCase());
}

/** Past this many paths one flush of their whole file system costs less than a flush of each. */
const SYNC_EACH_MAX = 32;

function syncToDisk(paths: string[]): void {
  if (paths.length > SYNC_EACH_MAX) {
    const systems = new Map<number, string>();
    for (const p of paths) systems.set(fs.statSync(p).dev, p);
    try {
      for (const p of systems.values()) execFileSync("sync", ["--file-system", p], { stdio: "ignore" });
      return;
    } catch {
      // No sync(1), or it failed: each path on its own, which reports the error.
    }
  }
  for (const p of paths) {
    const fd = fs.openSync(p, "r");
    try {
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
  }
}

const TEMP_NAME = /^\.(.+)\.plivar-\d+-[0-9a-f]{8}\.(tmp|aside)$/;

/** Whether `name` (a file name, not a path) is a commit's temporary file, or a file it took aside. */
export function isCommitTemp(name: string): boolean {
  return TEMP_NAME.test(name);
}

/** A name for a file of ours beside `abs`, one that the engine's watcher ignores and a killed engine's next start sweeps. */
export function tempBeside(abs: string, suffix = "tmp"): string {
  return path.join(path.dirname(abs), `.${path.basename(abs)}.plivar-${process.pid}-${randomBytes(4).toString("hex")}.${suffix}`);
}

/** The file a commit took `aside` (a path) away from, when it is such a file. */
function targetOfAside(aside: string): string | undefined {
  const match = TEMP_NAME.exec(path.basename(aside));
  return match?.[2] === "aside" ? path.join(path.dirname(aside), match[1]) : undefined;
}

/** Errors of link(2) on file systems that have no hard links. */
const NO_HARD_LINKS = new Set(["EPERM", "ENOTSUP", "EOPNOTSUPP", "ENOSYS", "EXDEV", "EMLINK"]);

function errorCode(e: unknown): string | undefined {
  return (e as NodeJS.ErrnoException)?.code;
}

/**
 * Moves `from` to `to` unless something is at `to`: then returns false and
 * leaves both. A hard link makes the test and the move one step; without
 * hard links the test and a rename are two.
 */
function placeIfAbsent(io: CommitIo, from: string, to: string): boolean {
  try {
    io.link(from, to);
  } catch (e) {
    if (errorCode(e) === "EEXIST") return false;
    if (!NO_HARD_LINKS.has(errorCode(e) ?? "")) throw e;
    if (fs.existsSync(to)) return false;
    io.rename(from, to);
    return true;
  }
  io.unlink(from);
  return true;
}

/** Returns a file taken aside to its place, unless another file took the place since (that one is newer). */
function putBack(io: CommitIo, aside: string, abs: string): void {
  let placed: boolean;
  try {
    placed = placeIfAbsent(io, aside, abs);
  } catch (e) {
    // Never left aside while the place is empty.
    if (fs.existsSync(abs)) throw e;
    io.rename(aside, abs);
    return;
  }
  if (!placed) io.unlink(aside);
}

/**
 * Takes whatever is at `abs` away, to a name beside it, when it holds
 * `expected`; returns the aside's path, or undefined (and `abs` as it was)
 * when it holds something else or is gone. A rename takes exactly what was
 * there at that instant, so a save another program renames over `abs` is
 * either taken and compared, or lands after and stays.
 */
function takeAsideIfHolding(io: CommitIo, abs: string, expected: Buffer): string | undefined {
  const aside = tempBeside(abs, "aside");
  try {
    io.rename(abs, aside);
  } catch (e) {
    if (errorCode(e) === "ENOENT") return undefined;
    throw e;
  }
  let held: Buffer;
  try {
    held = readRegularFile(aside, false);
  } catch (e) {
    putBack(io, aside, abs);
    throw e;
  }
  if (held.equals(expected)) return aside;
  putBack(io, aside, abs);
  return undefined;
}

/**
 * Puts the file `incoming` at `abs` only while `abs` holds `expected` (is
 * absent, for undefined); returns false otherwise, and leaves `abs` as it
 * was (`incoming` may be gone). This is where a save another program made
 * since the change was built is kept: the check and the replacement are one
 * step as far as a program that saves by renaming is concerned. Where names
 * cannot be swapped (io.swapIn) the file is taken aside for the check, and
 * its path is empty for a moment, long enough for a development server to
 * answer "not found" for its page.
 */
export async function replaceIfHolding(io: CommitIo, abs: string, incoming: string, expected: Buffer | undefined): Promise<boolean> {
  if (expected !== undefined && io.swapIn !== undefined) {
    try {
      const placed = await io.swapIn(incoming, abs, expected);
      // `incoming` now names what `abs` held.
      if (placed) removeLeftover(io, incoming);
      return placed;
    } catch (e) {
      if (errorCode(e) === "ENOENT") return false;
      if (!CANNOT_SWAP.has(errorCode(e) ?? "")) throw e;
    }
  }
  // Taken aside, a file must be put back in one step if the new one cannot go in.
  if (expected !== undefined && mountIdOf(path.dirname(incoming)) !== mountIdOf(path.dirname(abs))) {
    throw Object.assign(new Error(`EXDEV: cross-device link not permitted, rename '${incoming}' -> '${abs}'`), { code: "EXDEV" });
  }
  const aside = expected === undefined ? undefined : takeAsideIfHolding(io, abs, expected);
  if (expected !== undefined && aside === undefined) return false;
  let placed: boolean;
  try {
    placed = placeIfAbsent(io, incoming, abs);
  } catch (e) {
    if (aside !== undefined) putBack(io, aside, abs);
    throw e;
  }
  // Not placed: another program saved into the moment the place was empty; its save is newer than the aside.
  if (aside !== undefined) removeLeftover(io, aside);
  return placed;
}

/**
 * Removes a file of ours that a replacement left over. The replacement is
 * done whether or not this succeeds (a failure must not make it look undone);
 * what stays is removed at the next start (recoverChanges).
 */
function removeLeftover(io: CommitIo, file: string): void {
  try {
    io.unlink(file);
  } catch {
    // left for the next start
  }
}

/** Removes `abs` only while it holds `expected`; false when it holds something else or is gone. */
function removeIfHolding(io: CommitIo, abs: string, expected: Buffer): boolean {
  const aside = takeAsideIfHolding(io, abs, expected);
  if (aside === undefined) return false;
  io.unlink(aside);
  return true;
}

/** The sentence that tells a user a write failed for want of space, or "". */
export function diskFullAdvice(e: unknown): string {
  const code = (e as NodeJS.ErrnoException)?.code;
  return code === "ENOSPC" || code === "EDQUOT" ? " The disk is full: free some space and try again." : "";
}

function reason(e: unknown): string {
  const err = e as NodeJS.ErrnoException;
  return err.code ? `${err.code}: ${err.message.replace(/^\w+: /, "").replace(/, \w+ '.*'$/, "")}` : String(err.message ?? e);
}

/**
 * Where a commit stages its files and keeps its journal: `.plivar/staging/`
 * of the project. Temporary files there stay out of the user's folders; a
 * target on another mount (a mounted or bind-mounted sub-folder) gets its
 * temporary file beside it instead, named so that the sweep at start-up
 * finds it (isCommitTemp), and a journal names it.
 */
export function stagingDirOf(root: string): string {
  return path.join(root, ".plivar", "staging");
}

const JOURNAL_SUFFIX = ".journal";

/** One file of a journal: enough to finish the change or to take it back. */
interface JournalEntry {
  abs: string;
  /** The staged new content, renamed over `abs` when the change is finished. */
  staged: string;
  mode: number;
  /** The old bytes (base64), or null for a file the change creates. */
  before: string | null;
  afterHash: string;
}

interface Journal {
  files: JournalEntry[];
  /** Folders the change created, outermost first: a rollback removes them when empty. */
  createdDirs: string[];
}

function sha1(data: string | Buffer): string {
  return createHash("sha1").update(data).digest("hex");
}

/**
 * Test hooks: with PLIVAR_ENGINE_TEST_HOLD_AT_RENAME="<n>:<marker file>" the
 * engine stops for good before its n-th rename of a multi-file commit, after
 * creating the marker file, so that a test can kill it at that exact point;
 * with n = 0 it stops once the new contents are staged, before the journal.
 * PLIVAR_ENGINE_TEST_PAUSE_AT_RENAME (same form) stops there only until the
 * test deletes the marker, so that it can act while a change is under way.
 */
let renamesSeen = 0;
function holdForTest(at?: 0): void {
  const hold = /^(\d+):(.+)$/.exec(process.env.PLIVAR_ENGINE_TEST_HOLD_AT_RENAME ?? "");
  const hook = hold ?? /^(\d+):(.+)$/.exec(process.env.PLIVAR_ENGINE_TEST_PAUSE_AT_RENAME ?? "");
  if (!hook || (at ?? ++renamesSeen) !== Number(hook[1])) return;
  fs.writeFileSync(hook[2], String(process.pid));
  const sleeper = new Int32Array(new SharedArrayBuffer(4));
  if (hold) Atomics.wait(sleeper, 0, 0);
  else while (fs.existsSync(hook[2])) Atomics.wait(sleeper, 0, 0, 20);
}

/** The folder each project root was when the engine started: a folder made at its old path later is not it. */
const rootIdentities = new Map<string, { dev: number; ino: number }>();

/** Records what `root` is now, so that commits refuse once it was moved or deleted. */
export function rememberProjectRoot(root: string): void {
  const stat = fs.statSync(root);
  rootIdentities.set(root, { dev: stat.dev, ino: stat.ino });
}

/**
 * Refuses when the project folder is gone: moved, renamed or deleted since
 * the engine started (or since the first commit, for a root not recorded).
 * Writing then would recreate the old path as a stray folder.
 */
export function checkProjectRootPresent(root: string): void {
  let stat: fs.Stats | undefined;
  try {
    stat = fs.statSync(root);
  } catch {
    stat = undefined;
  }
  const known = rootIdentities.get(root);
  if (stat?.isDirectory() && known === undefined) rootIdentities.set(root, { dev: stat.dev, ino: stat.ino });
  if (!stat?.isDirectory() || (known !== undefined && (known.dev !== stat.dev || known.ino !== stat.ino))) {
    throw new FileRefusal("The project folder was moved or deleted, so nothing was written. Close the project and open it where it is now.", 410);
  }
}

/**
 * Creates `dir` with its missing parents, but never `root` or anything
 * above it: when the project folder has gone away the first mkdir fails
 * instead of building the old path again. Returns the outermost folder
 * created, if any.
 */
function mkdirBelow(root: string, dir: string, mode?: number): string | undefined {
  const rel = path.relative(root, dir);
  if (rel.startsWith("..") || path.isAbsolute(rel)) throw new Error(`${dir} is outside the project folder`);
  let made: string | undefined;
  let current = root;
  for (const part of rel.split(path.sep).filter((p) => p !== "")) {
    current = path.join(current, part);
    try {
      fs.mkdirSync(current, mode === undefined ? undefined : { mode });
      made ??= current;
    } catch (e) {
      if ((e as NodeJS.ErrnoException).code !== "EEXIST") throw e;
    }
  }
  return made;
}

/** The folders below `root` down to `dir` that do not exist yet, outermost first. */
function missingFolders(root: string, dir: string): string[] {
  const out: string[] = [];
  for (let d = dir; d !== root && path.dirname(d) !== d && !fs.existsSync(d); d = path.dirname(d)) out.unshift(d);
  return out;
}

/**
 * The id of the mount `dir` (or its nearest existing ancestor) lies on, as
 * the kernel tells it for an open folder; undefined where it does not.
 * Files on one file system can be on different mounts (a bind mount), and
 * a rename between those fails.
 */
function mountIdOf(dir: string): number | undefined {
  for (let d = dir; ; d = path.dirname(d)) {
    let fd: number;
    try {
      fd = fs.openSync(d, fs.constants.O_RDONLY | fs.constants.O_DIRECTORY);
    } catch {
      if (path.dirname(d) === d) return undefined;
      continue;
    }
    try {
      const id = /^mnt_id:\s*(\d+)$/m.exec(fs.readFileSync(`/proc/self/fdinfo/${fd}`, "utf8"));
      return id ? Number(id[1]) : undefined;
    } catch {
      return undefined;
    } finally {
      fs.closeSync(fd);
    }
  }
}

/** The refusal of a change to a path where something other than a regular file is. */
function notRegular(rel: string, notRestored: string[] = []): FileRefusal {
  const outcome = notRestored.length === 0 ? "no file was changed" : `${notRestored.join(", ")} could not be put back and may hold the new content`;
  return new FileRefusal(`${rel} is not a regular file, so it cannot be written; ${outcome}.`, 409);
}

/**
 * Writes the files of one edit all or nothing. First every target is
 * checked (a regular file this process may write, or absent); then each new
 * content is staged in a temporary file (in `.plivar/staging/` of `root`
 * when it is on the target's mount, beside the target otherwise);
 * then a journal naming every target, its staged file and its old bytes is
 * written to the staging folder (and only then are the folders the change
 * needs made); then each temporary
 * file replaces its target, but only while the target still holds what the
 * change was built from (what the request read, see withReadsRecorded, or
 * else what the commit read at its start; replaceIfHolding), and the journal
 * is removed. A target another program saved meanwhile keeps that save: the
 * files already replaced get their old bytes back, and FilesChangedOutside
 * names the file. When any other step fails, the targets already replaced get their old bytes (and
 * mode) back, new files and folders are removed, and a FileRefusal names the
 * file that failed (a swap its time limit cut off counts as failed: the
 * file it had put in place is swapped back out). Something other than a
 * regular file at a target refuses the change. When the process dies on the way, the journal lets the
 * next start finish the change or take it back (recoverChanges). Each step
 * is on the disk before the next one relies on it, so a power cut leaves
 * what a crash leaves.
 *
 * A rename replaces the directory entry and never follows a link at the
 * target, and temporary files are created exclusively; callers pass paths
 * already confined to the project. With `root`, nothing is written once the
 * project folder has been moved or deleted, and no folder is created at or
 * above it. Without `root` the temporary files go beside their targets and
 * no journal is kept.
 */
export async function commitFiles(writes: FileWrite[], io: CommitIo = nodeIo, root?: string): Promise<void> {
  if (root !== undefined) checkProjectRootPresent(root);
  const staging = root === undefined ? undefined : stagingDirOf(root);
  let stagingMount: number | undefined;
  if (staging !== undefined) {
    try {
      mkdirBelow(root!, staging, 0o700);
      stagingMount = mountIdOf(staging);
    } catch {
      stagingMount = undefined;
    }
  }
  const changeId = `${process.pid}-${randomBytes(4).toString("hex")}`;
  const planned = writes.map((w, index) => {
    let stat: fs.Stats | undefined;
    try {
      stat = fs.lstatSync(w.abs);
    } catch (e) {
      if ((e as NodeJS.ErrnoException).code !== "ENOENT") throw new FileRefusal(`${w.rel} cannot be written (${reason(e)}); no file was changed.`, 409);
    }
    if (stat && !stat.isFile()) throw notRegular(w.rel);
    let before: Buffer | undefined;
    if (stat) {
      try {
        fs.accessSync(w.abs, fs.constants.W_OK);
        before = readRegularFile(w.abs, false);
      } catch (e) {
        if (e instanceof NotARegularFile) throw notRegular(w.rel);
        throw new FileRefusal(`${w.rel} cannot be written (${reason(e)}); no file was changed.`, 409);
      }
    }
    // A file is renamed only within its mount: a folder bind-mounted into
    // the project has the staging folder's device number, but no rename
    // reaches it from there.
    const sameMount = stagingMount !== undefined && mountIdOf(path.dirname(w.abs)) === stagingMount;
    const temp = sameMount ? path.join(staging!, `${changeId}-${index}.tmp`) : tempBeside(w.abs);
    return { ...w, before, mode: stat ? stat.mode & 0o7777 : 0o666, temp, sameMount };
  });
  // A file that changed since the request read it: the change was built
  // from content that is no longer there.
  const reads = readsOfRequest.getStore();
  const changedSinceRead = planned.filter((p) => {
    const read = reads?.get(p.abs);
    return read !== undefined && (p.before === undefined || !p.before.equals(read));
  });
  if (changedSinceRead.length > 0) throw new FilesChangedOutside(changedSinceRead.map((p) => p.rel));

  const createdDirs: string[] = [];
  const staged: typeof planned = [];
  const replaced: typeof planned = [];
  // Files whose swap was cut off with the new file in place: what it
  // replaced is under the staged name, and goes back as it is.
  const cutOff = new Set<(typeof planned)[number]>();
  let journal: string | undefined;
  const undo = async (): Promise<string[]> => {
    const notRestored: string[] = [];
    // A file another program saved over since it was replaced keeps that save.
    for (const p of replaced.reverse()) {
      const back = tempBeside(p.abs);
      try {
        if (cutOff.has(p)) {
          // Not placed: a save another program made over ours since is newer than what came out.
          if (!(await replaceIfHolding(io, p.abs, p.temp, Buffer.from(p.content)))) fs.rmSync(p.temp, { force: true });
        } else if (p.before === undefined) removeIfHolding(io, p.abs, Buffer.from(p.content));
        else {
          io.writeFile(back, p.before, { mode: p.mode, flag: "wx" });
          fs.chmodSync(back, p.mode);
          await replaceIfHolding(io, p.abs, back, Buffer.from(p.content));
        }
      } catch (e) {
        // A swap back cut off once done has put the file back; the new content is left under the other name.
        if ((e as Partial<SwapInterrupted>).ourFileInPlace) fs.rmSync(p.temp, { force: true });
        else notRestored.push(p.rel);
      }
      fs.rmSync(back, { force: true });
    }
    for (const p of planned) if (!replaced.includes(p)) fs.rmSync(p.temp, { force: true });
    for (const dir of createdDirs.reverse()) {
      try {
        fs.rmdirSync(dir);
      } catch {
        // not empty after all: someone else put a file there
      }
    }
    // A journal stays only while files it names may hold the new content.
    if (journal !== undefined && notRestored.length === 0) fs.rmSync(journal, { force: true });
    return notRestored;
  };
  const fail = async (p: { rel: string }, e: unknown): Promise<never> => {
    const notRestored = await undo();
    const outcome = notRestored.length === 0 ? "no file was changed" : `${notRestored.join(", ")} could not be put back and may hold the new content`;
    if (e instanceof NotARegularFile) throw notRegular(p.rel, notRestored);
    throw new FileRefusal(`Writing ${p.rel} failed (${reason(e)}); ${outcome}.${diskFullAdvice(e)}`, 500);
  };
  const makeFolderOf = (p: (typeof planned)[number]): void => {
    const made = root === undefined ? fs.mkdirSync(path.dirname(p.abs), { recursive: true }) : mkdirBelow(root, path.dirname(p.abs));
    if (made) createdDirs.push(...foldersBetween(made, path.dirname(p.abs)).filter((d) => !createdDirs.includes(d)));
  };
  // A journaled change makes its folders only once its journal names them:
  // killed before that, it leaves no empty folder behind. A temporary file
  // beside its target needs the target's folder first. A change of one file
  // has a journal too: a swap that takes another program's save out leaves
  // it under the staged file's name until it is swapped back, and the
  // journal is what lets the next start put it back.
  const journaled = staging !== undefined;
  const foldersLater = planned.filter((p) => journaled && p.sameMount);
  const foldersToMake = [...new Set(foldersLater.flatMap((p) => missingFolders(root!, path.dirname(p.abs))))];

  for (const p of planned) {
    try {
      if (!foldersLater.includes(p)) makeFolderOf(p);
      // Whatever this write leaves, even a partial file, is ours to remove.
      staged.push(p);
      io.writeFile(p.temp, p.content, { mode: p.mode, flag: "wx" });
      if (p.before !== undefined) fs.chmodSync(p.temp, p.mode);
    } catch (e) {
      await fail(p, e);
    }
  }
  // A rename can reach the disk before the data it names: after a power
  // cut the target would then be empty rather than old or new.
  try {
    io.sync(staged.map((p) => p.temp));
  } catch (e) {
    await fail({ rel: planned.map((p) => p.rel).join(", ") }, e);
  }
  if (journaled) {
    holdForTest(0);
    const record: Journal = {
      files: planned.map((p) => ({ abs: p.abs, staged: p.temp, mode: p.mode, before: p.before === undefined ? null : p.before.toString("base64"), afterHash: sha1(p.content) })),
      createdDirs: [...createdDirs, ...foldersToMake.filter((d) => !createdDirs.includes(d))],
    };
    const file = path.join(staging, `${changeId}${JOURNAL_SUFFIX}`);
    const temp = `${file}.tmp`;
    try {
      // Written whole under another name first: a journal that exists is complete.
      io.writeFile(temp, JSON.stringify(record), { mode: 0o600, flag: "wx" });
      io.sync([temp]);
      journal = file;
      io.rename(temp, file);
      // On the disk before the first target is replaced, or a power cut could leave a half-made change with no journal.
      io.sync([staging]);
    } catch (e) {
      fs.rmSync(temp, { force: true });
      fs.rmSync(file, { force: true });
      journal = undefined;
      await fail({ rel: "the journal of the change in .plivar/staging" }, e);
    }
  }
  for (const p of staged) {
    let placed = false;
    try {
      if (journal !== undefined) holdForTest();
      if (foldersLater.includes(p)) makeFolderOf(p);
      placed = await replaceIfHolding(io, p.abs, p.temp, p.before);
      if (placed) replaced.push(p);
    } catch (e) {
      if ((e as Partial<SwapInterrupted>).ourFileInPlace) {
        replaced.push(p);
        cutOff.add(p);
      }
      await fail(p, e);
    }
    if (!placed) {
      const notRestored = await undo();
      if (notRestored.length > 0) throw new FileRefusal(`${p.rel} changed outside Plivar while this edit was being saved; ${notRestored.join(", ")} could not be put back and may hold the new content.`, 500);
      throw new FilesChangedOutside([p.rel]);
    }
  }
  if (journal !== undefined) {
    // Every rename on the disk before the journal goes: the journal is what
    // finishes or takes back a change that was only partly written out.
    try {
      io.sync(foldersHolding(planned.map((p) => p.abs), createdDirs));
    } catch (e) {
      await fail({ rel: planned.map((p) => p.rel).join(", ") }, e);
    }
    fs.rmSync(journal, { force: true });
  }
}

/** The folders whose entries a change of `files` wrote: each file's folder and the parent of each folder it created. */
function foldersHolding(files: string[], createdDirs: string[]): string[] {
  return [...new Set([...files, ...createdDirs].map((f) => path.dirname(f)))];
}

/** What the start-up recovery did with one change a crashed engine left behind. */
export interface RecoveredChange {
  outcome: "finished" | "rolled-back" | "left";
  /** Project-relative paths of the change's files. */
  files: string[];
  /** A sentence for the user. */
  message: string;
}

function hashOfFile(abs: string): string | null {
  try {
    return fs.lstatSync(abs).isFile() ? sha1(fs.readFileSync(abs)) : "not-a-file";
  } catch {
    return null;
  }
}

/** A journal the start-up recovery does not act on; the message says why. */
class JournalRefused extends Error {}

/**
 * The text of the journal `file` when this user wrote it: a regular file
 * (not a link) that this user owns and nobody else may write. Opened without
 * waiting, so that a FIFO in its place cannot hold the start up.
 */
function readOwnJournal(file: string, uid: number): string {
  let fd: number;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
  } catch (e) {
    throw new JournalRefused(errorCode(e) === "ELOOP" ? "it is a symbolic link" : `it cannot be read (${reason(e)})`);
  }
  try {
    const stat = fs.fstatSync(fd);
    if (!stat.isFile()) throw new JournalRefused("it is not a regular file");
    if (stat.uid !== uid) throw new JournalRefused(`it belongs to user ${stat.uid}, not to you`);
    if (stat.mode & 0o022) throw new JournalRefused(`other users may write it (mode ${(stat.mode & 0o777).toString(8)})`);
    return fs.readFileSync(fd, "utf8");
  } finally {
    fs.closeSync(fd);
  }
}

/** `p` with every link in it followed, when that lies below `realDir`; JournalRefused naming `what` otherwise. */
function confinedTo(realDir: string, p: string, what: string): string {
  try {
    return confine(realDir, path.relative(realDir, p)).abs;
  } catch (e) {
    if (e instanceof PathError) throw new JournalRefused(`it names ${p}, which lies outside ${what}`);
    throw e;
  }
}

/**
 * The change the journal text `text` describes, with every path resolved
 * (links followed): each target and folder inside the project, each staged
 * file in the staging folder or beside its target. JournalRefused when a
 * path lies elsewhere; another error when the text is no journal.
 */
function checkedJournal(text: string, realRoot: string, realStaging: string): Journal {
  const journal = JSON.parse(text) as Journal;
  const isPath = (p: unknown): p is string => typeof p === "string" && path.isAbsolute(p);
  const wellFormed =
    Array.isArray(journal?.files) &&
    Array.isArray(journal.createdDirs) &&
    journal.createdDirs.every(isPath) &&
    journal.files.every((f) => isPath(f?.abs) && isPath(f.staged) && Number.isInteger(f.mode) && (f.before === null || typeof f.before === "string") && typeof f.afterHash === "string");
  if (!wellFormed) throw new Error("not a journal");
  const files = journal.files.map((f) => {
    const abs = confinedTo(realRoot, f.abs, "the project folder");
    let staged: string;
    try {
      staged = confinedTo(realStaging, f.staged, ".plivar/staging");
    } catch (e) {
      if (!(e instanceof JournalRefused)) throw e;
      staged = confinedTo(realRoot, f.staged, "the project folder");
      // Staged beside its target, for a target on another file system.
      if (!isCommitTemp(path.basename(staged)) || path.dirname(staged) !== path.dirname(abs)) throw e;
    }
    return { ...f, abs, staged, mode: f.mode & 0o7777 };
  });
  return { files, createdDirs: journal.createdDirs.map((d) => confinedTo(realRoot, d, "the project folder")) };
}

/**
 * Completes or takes back every change that an engine which died in the
 * middle of a commit left in `root`'s staging folder, then removes every
 * temporary file of ours: those in the staging folder, and those beside
 * sources (`sweep` names them, found by the caller's walk of the project).
 *
 * A change of several files is finished when every file not yet replaced
 * still has its old bytes and its staged new content; it is taken back when
 * every file holds either its old or its new content but a staged file is
 * missing. A file someone changed since holds neither: then nothing of that
 * change is touched and the message says so. A change of one file is made
 * in one step, so it is never half made: its journal only gives back a save
 * of another program that the change's swap had taken out.
 *
 * What the folder holds is read as outside input (the folder may have come
 * from someone else, or be shared with other users): only a staging folder
 * of this user's that nobody else may enter, journals this user wrote, and
 * paths that lead (links followed) into the project, and for staged files
 * into the staging folder or beside their target, are acted on; temporary
 * files beside sources only when this user's. Whatever else is found is left
 * alone and named to `log`.
 */
export function recoverChanges(root: string, sweep: string[] = [], log: (line: string) => void = () => {}): RecoveredChange[] {
  const uid = process.geteuid!();
  const realRoot = fs.realpathSync(root);
  const leaveAlone = (what: string, why: string): void => log(`Start-up recovery left ${what} alone: ${why}.`);
  const ownSweep = sweep.filter((abs) => {
    let owner: number;
    try {
      owner = fs.lstatSync(abs).uid;
    } catch {
      return false;
    }
    if (owner !== uid) leaveAlone(toPosixRel(realRoot, abs), `it belongs to user ${owner}, not to you`);
    return owner === uid;
  });
  // A file taken aside by an engine that died before it put the new one in
  // place goes back first: it is the file as it was.
  for (const abs of ownSweep) {
    const target = targetOfAside(abs);
    if (target !== undefined && !isLiveOtherProcess(path.basename(abs)) && !fs.existsSync(target)) fs.renameSync(abs, target);
  }
  const staging = stagingDirOf(realRoot);
  let names: string[] = [];
  const notPrivate = whyNotPrivateFolder(staging, uid);
  if (notPrivate === undefined) names = fs.readdirSync(staging);
  else if (notPrivate !== null) leaveAlone(".plivar/staging and everything in it", notPrivate);
  const out: RecoveredChange[] = [];
  /** Staged files of journals left alone: what they hold may be a save to give back by hand. */
  const kept = new Set<string>();
  for (const name of names.filter((n) => n.endsWith(JOURNAL_SUFFIX)).sort()) {
    const file = path.join(staging, name);
    let text: string;
    let journal: Journal;
    try {
      text = readOwnJournal(file, uid);
    } catch (e) {
      if (!(e instanceof JournalRefused)) throw e;
      leaveAlone(`.plivar/staging/${name}`, e.message);
      continue;
    }
    try {
      journal = checkedJournal(text, realRoot, staging);
    } catch (e) {
      if (e instanceof JournalRefused) {
        leaveAlone(`.plivar/staging/${name}`, e.message);
        try {
          for (const f of (JSON.parse(text) as Journal).files) kept.add(path.basename(f.staged));
        } catch {
          // checked already
        }
      } else fs.rmSync(file, { force: true });
      continue;
    }
    const rels = journal.files.map((f) => toPosixRel(realRoot, f.abs));
    const beforeHashes = journal.files.map((f) => (f.before === null ? null : sha1(Buffer.from(f.before, "base64"))));
    // An engine that died while swapping another program's save back left
    // that save under the staged file's name, and the new content in place.
    const savesPutBack = journal.files.filter((f, i) => {
      const staged = hashOfFile(f.staged);
      if (staged === null || staged === "not-a-file" || staged === f.afterHash || staged === beforeHashes[i] || hashOfFile(f.abs) !== f.afterHash) return false;
      fs.renameSync(f.staged, f.abs);
      return true;
    });
    let outcome: RecoveredChange["outcome"] | undefined;
    if (journal.files.length === 1) {
      outcome = savesPutBack.length > 0 ? "left" : undefined;
      removeEmptyFolders(journal.createdDirs);
    } else {
      const states = journal.files.map((f, i) => {
        const now = hashOfFile(f.abs);
        const beforeHash = beforeHashes[i];
        const stagedHash = hashOfFile(f.staged);
        return { isNew: now === f.afterHash, isOld: now === beforeHash, canFinish: stagedHash === f.afterHash };
      });
      if (states.every((s) => s.isNew || (s.isOld && s.canFinish))) {
        journal.files.forEach((f, i) => {
          if (states[i].isNew) return;
          // Killed before it made the folders its journal names.
          mkdirBelow(realRoot, path.dirname(f.abs));
          fs.renameSync(f.staged, f.abs);
        });
        syncToDisk(foldersHolding(journal.files.map((f) => f.abs), []));
        outcome = "finished";
      } else if (states.every((s) => s.isNew || s.isOld)) {
        journal.files.forEach((f, i) => {
          if (states[i].isOld) return;
          if (f.before === null) fs.rmSync(f.abs, { force: true });
          else {
            const back = tempBeside(f.abs);
            fs.writeFileSync(back, Buffer.from(f.before, "base64"), { mode: f.mode, flag: "wx" });
            fs.chmodSync(back, f.mode);
            syncToDisk([back]);
            fs.renameSync(back, f.abs);
          }
        });
        syncToDisk(foldersHolding(journal.files.map((f) => f.abs), []).filter((dir) => fs.existsSync(dir)));
        removeEmptyFolders(journal.createdDirs);
        outcome = "rolled-back";
      } else outcome = "left";
    }
    for (const f of journal.files) fs.rmSync(f.staged, { force: true });
    fs.rmSync(file, { force: true });
    if (outcome === undefined) continue;
    const list = rels.join(", ");
    const message =
      journal.files.length === 1
        ? `An edit of ${list} that was interrupted when the engine stopped was not written: the save another program made of it meanwhile is back in place.`
        : outcome === "finished"
          ? `A change that was interrupted when the engine stopped was completed: ${list}.`
          : outcome === "rolled-back"
            ? `A change that was interrupted when the engine stopped was taken back: ${list} hold what they held before it.`
            : `A change that was interrupted when the engine stopped could not be completed or taken back, as some of its files were changed since: check ${list}.`;
    out.push({ outcome, files: rels, message });
  }
  for (const name of names.filter((n) => !n.endsWith(JOURNAL_SUFFIX))) {
    if (kept.has(name)) leaveAlone(`.plivar/staging/${name}`, "a journal left alone names it");
    else fs.rmSync(path.join(staging, name), { force: true });
  }
  for (const abs of ownSweep) if (fs.existsSync(abs) && isCommitTemp(path.basename(abs)) && !isLiveOtherProcess(path.basename(abs))) fs.rmSync(abs, { force: true });
  return out;
}

/** Removes the folders a change created (outermost first) that hold nothing now. */
function removeEmptyFolders(createdDirs: string[]): void {
  for (const dir of [...createdDirs].reverse()) {
    try {
      fs.rmdirSync(dir);
    } catch {
      // holds other files
    }
  }
}

/** `abs` relative to `realRoot`, with forward slashes. */
function toPosixRel(realRoot: string, abs: string): string {
  return toPosix(path.relative(realRoot, abs));
}

/**
 * Why `dir` is not a folder of this user's (`uid`) that nobody else may
 * enter, reached without a link on the way; undefined when it is, null when
 * there is nothing at `dir`.
 */
function whyNotPrivateFolder(dir: string, uid: number): string | null | undefined {
  let stat: fs.Stats;
  try {
    stat = fs.lstatSync(dir);
  } catch (e) {
    if (errorCode(e) === "ENOENT") return null;
    return `it cannot be read (${reason(e)})`;
  }
  if (!stat.isDirectory()) return stat.isSymbolicLink() ? "it is a symbolic link" : "it is not a folder";
  if (stat.uid !== uid) return `it belongs to user ${stat.uid}, not to you`;
  if (stat.mode & 0o077) return `other users may enter it (mode ${(stat.mode & 0o777).toString(8)})`;
  if (fs.realpathSync(dir) !== dir) return `the way to it leads through a symbolic link (to ${fs.realpathSync(dir)})`;
  return undefined;
}

/** Whether the temporary file `name` belongs to another process that still runs. */
function isLiveOtherProcess(name: string): boolean {
  const pid = Number(/\.plivar-(\d+)-/.exec(name)?.[1]);
  if (!pid || pid === process.pid) return false;
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    // Another user's process runs under that id.
    return errorCode(e) === "EPERM";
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
