import { spawn } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import * as fs from "node:fs";
import * as path from "node:path";
import { privateFolder, PrivateFolderUnusable } from "./privateFolder";

/** A second engine for a project folder whose engine still runs. */
export class ProjectOpenElsewhere extends Error {
  constructor(
    readonly root: string,
    readonly holder: number | undefined,
  ) {
    super(`The project ${root} is already open in another Plivar window${holder ? ` (its engine is process ${holder})` : ""}; this engine did not start.`);
  }
}

/** What the engine holding a project's lock says of itself in the lock file. */
export interface LockHolder {
  pid?: number;
  /** The socket other windows reach it through (see projectControl.ts). */
  control?: string;
}

interface HeldLock {
  fd: number;
  control: string;
}

/** The locks this process holds, by project root. */
const locks = new Map<string, HeldLock>();

/** The exit status of `flock` when someone else holds the lock. */
const FLOCK_BUSY = 75;
/**
 * How long a start waits for the lock. A window asking whether a project is
 * open takes a shared hold of its lock for a moment; a start that met one
 * would else say the project is open elsewhere.
 */
const TAKE_WAIT_SECONDS = "0.5";

/** The lock file of `root`, a real path, in this user's private folder. */
function lockFileOf(root: string, dir = privateFolder()): string {
  return path.join(dir, `engine-${createHash("sha256").update(root).digest("hex")}.lock`);
}

/** Opens a lock file; only a plain file of this user's counts, never a link. */
function openLockFile(file: string, create: boolean): number | undefined {
  const { O_RDWR, O_RDONLY, O_CREAT, O_NOFOLLOW } = fs.constants;
  let fd: number;
  try {
    fd = fs.openSync(file, (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW, 0o600);
  } catch (e) {
    if (!create && (e as NodeJS.ErrnoException).code === "ENOENT") return undefined;
    throw e;
  }
  const stat = fs.fstatSync(fd);
  if (!stat.isFile() || stat.uid !== process.getuid?.() || (stat.mode & 0o077) !== 0) {
    fs.closeSync(fd);
    throw new PrivateFolderUnusable(`${file} is not a lock file of yours alone; remove it and open the project again.`);
  }
  return fd;
}

/**
 * Asks the kernel for a lock on `fd` (exclusive or shared) through the
 * system's `flock`: the lock belongs to the open file, which is this
 * process's once the helper has ended, and the kernel lets go of it when this
 * process ends, however it ends. Whether it was had.
 */
function flock(fd: number, mode: "-x" | "-s", wait: string | undefined): Promise<boolean> {
  return new Promise((resolve, reject) => {
    const args = [mode, ...(wait ? ["-w", wait] : ["-n"]), "-E", String(FLOCK_BUSY), "3"];
    const helper = spawn("flock", args, { stdio: ["ignore", "ignore", "pipe", fd] });
    let said = "";
    helper.stderr?.on("data", (d) => (said += d));
    helper.on("error", (e) => reject(new Error(`Plivar cannot lock the project: the flock program (util-linux) could not be run (${(e as NodeJS.ErrnoException).code ?? e.message}).`)));
    helper.on("close", (code) => {
      if (code === 0) resolve(true);
      else if (code === FLOCK_BUSY) resolve(false);
      else reject(new Error(`Plivar cannot lock the project: ${said.trim() || `flock ended with status ${code}`}.`));
    });
  });
}

function parseHolder(text: string): LockHolder {
  try {
    const { pid, control } = JSON.parse(text) as { pid?: unknown; control?: unknown };
    const dir = privateFolder();
    return {
      pid: Number.isInteger(pid) && (pid as number) > 0 ? (pid as number) : undefined,
      // Only a socket of the private folder: the lock file names nothing elsewhere.
      control: typeof control === "string" && /^control-[0-9a-f]{32}\.sock$/.test(control) ? path.join(dir, control) : undefined,
    };
  } catch {
    return {};
  }
}

/** What the lock file of `root` says of the engine that holds (or last held) it. */
export function engineLockHolder(root: string): LockHolder {
  const fd = openLockFile(lockFileOf(root), false);
  if (fd === undefined) return {};
  try {
    return parseHolder(fs.readFileSync(fd, "utf8"));
  } finally {
    fs.closeSync(fd);
  }
}

/**
 * Takes the one lock an engine holds for its project folder, for as long as
 * this process lives: a lock on a file in this user's private folder, named
 * after the project, which the kernel frees when the process ends, however
 * it ends. Nothing is written into the project (which may be read-only), and
 * no other user can reach the file, so none can hold a project's lock, pose
 * as its holder, or see which projects are open. Throws ProjectOpenElsewhere
 * when another engine of the folder holds it; that engine may be in the
 * middle of a change, so nothing of the project may be touched then. The file
 * names the holder's process and the socket other windows reach it through.
 */
export async function takeEngineLock(root: string): Promise<void> {
  if (locks.has(root)) throw new ProjectOpenElsewhere(root, process.pid);
  const dir = privateFolder();
  const fd = openLockFile(lockFileOf(root, dir), true)!;
  let held = false;
  try {
    held = await flock(fd, "-x", TAKE_WAIT_SECONDS);
  } catch (e) {
    fs.closeSync(fd);
    throw e;
  }
  if (!held) {
    const holder = parseHolder(fs.readFileSync(fd, "utf8"));
    fs.closeSync(fd);
    throw new ProjectOpenElsewhere(root, holder.pid);
  }
  // The engine that held it before has ended: its socket is a leftover.
  const before = parseHolder(fs.readFileSync(fd, "utf8"));
  if (before.control) fs.rmSync(before.control, { force: true });
  const control = `control-${randomBytes(16).toString("hex")}.sock`;
  fs.ftruncateSync(fd, 0);
  fs.writeSync(fd, `${JSON.stringify({ pid: process.pid, control })}\n`, 0);
  locks.set(root, { fd, control: path.join(dir, control) });
}

/** The socket the engine of this process that holds `root`'s lock listens on for other windows. */
export function heldLockControl(root: string): string | undefined {
  return locks.get(root)?.control;
}

/** Whether an engine, of this process or another, holds the lock of `root`. */
export async function engineLockHeld(root: string): Promise<boolean> {
  if (locks.has(root)) return true;
  const fd = openLockFile(lockFileOf(root), false);
  if (fd === undefined) return false;
  try {
    // A shared hold, let go at once, is had only while nobody holds the lock.
    return !(await flock(fd, "-s", undefined));
  } finally {
    fs.closeSync(fd);
  }
}

/** Waits up to `timeoutMs` for the lock of `root` to be free; whether it is. */
export async function waitForEngineLockFree(root: string, timeoutMs: number): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (!(await engineLockHeld(root))) return true;
    if (Date.now() >= deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** Gives up this process's lock of `root`, once its engine has stopped. */
export function releaseEngineLock(root: string): void {
  const held = locks.get(root);
  if (!held) return;
  locks.delete(root);
  fs.closeSync(held.fd);
}
