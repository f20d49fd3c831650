import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";

// The folder where this user's engines keep the lock of each open project and
// the sockets other windows talk to them through. Whatever lies in it is
// believed, so nobody else may be able to put anything there, nor swap the
// folder for one of their own: another local user must neither block a
// project, nor pose as the window that has it, nor learn which are open.

/** No folder of this user's alone can be had; the message says which and why. */
export class PrivateFolderUnusable extends Error {}

/** Whether `stat`, one of the folders above ours, lets nobody but this user (or root) replace what it holds. */
function guardsItsEntries(stat: fs.Stats, uid: number): boolean {
  if (!stat.isDirectory() || (stat.uid !== uid && stat.uid !== 0)) return false;
  // A sticky folder (/tmp) lets nobody rename or remove another's entries.
  if (stat.mode & 0o1000) return true;
  const othersWrite = (stat.mode & 0o002) !== 0;
  const groupWrite = (stat.mode & 0o020) !== 0 && stat.gid !== process.getgid?.();
  return !othersWrite && !groupWrite;
}

/** The first folder above `dir` that another user could rename or replace `dir`'s way through, if any. */
function exposedAncestor(dir: string, uid: number): string | undefined {
  for (let up = path.dirname(dir); ; up = path.dirname(up)) {
    let stat: fs.Stats;
    try {
      stat = fs.lstatSync(up);
    } catch {
      return up;
    }
    if (!guardsItsEntries(stat, uid)) return up;
    if (up === path.dirname(up)) return undefined;
  }
}

/** Whether $XDG_RUNTIME_DIR names a folder of this user's that nobody else can swap. */
function ownRuntimeFolder(runtime: string | undefined, uid: number): runtime is string {
  if (!runtime || !path.isAbsolute(runtime)) return false;
  try {
    const stat = fs.lstatSync(runtime);
    return stat.isDirectory() && stat.uid === uid && (stat.mode & 0o022) === 0 && exposedAncestor(runtime, uid) === undefined;
  } catch {
    return false;
  }
}

/**
 * This user's private folder for Plivar's locks and sockets: `plivar` in
 * $XDG_RUNTIME_DIR when that is this user's own folder, else `plivar/run` in
 * the user's cache folder ($XDG_CACHE_HOME, or ~/.cache), which no other user
 * can make first. Made 0700 when missing. Used only when it is a real folder
 * (not a link) that this user owns and nobody else may enter, in folders
 * nobody else may change; otherwise throws PrivateFolderUnusable naming it.
 */
export function privateFolder(env: NodeJS.ProcessEnv = process.env): string {
  const uid = process.getuid?.();
  if (uid === undefined) throw new PrivateFolderUnusable("This system has no user ids to keep Plivar's locks private.");
  let dir: string;
  if (ownRuntimeFolder(env.XDG_RUNTIME_DIR, uid)) {
    dir = path.join(env.XDG_RUNTIME_DIR, "plivar");
  } else {
    const cache = env.XDG_CACHE_HOME && path.isAbsolute(env.XDG_CACHE_HOME) ? env.XDG_CACHE_HOME : path.join(os.homedir(), ".cache");
    dir = path.join(cache, "plivar", "run");
    try {
      fs.mkdirSync(path.dirname(dir), { recursive: true, mode: 0o700 });
    } catch (e) {
      throw new PrivateFolderUnusable(`${path.dirname(dir)} could not be made: ${(e as Error).message}`);
    }
  }
  try {
    fs.mkdirSync(dir, { mode: 0o700 });
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code !== "EEXIST") throw new PrivateFolderUnusable(`${dir} could not be made: ${(e as Error).message}`);
  }
  const stat = fs.lstatSync(dir);
  if (!stat.isDirectory() || stat.uid !== uid || (stat.mode & 0o777) !== 0o700) {
    throw new PrivateFolderUnusable(`${dir} is not a folder of yours that only you may enter, so Plivar keeps no locks there and its windows do not talk through it. Remove it (Plivar makes it again) or make it yours alone (chmod 700).`);
  }
  const exposed = exposedAncestor(dir, uid);
  if (exposed) {
    throw new PrivateFolderUnusable(`${exposed} is open to changes by other users, so ${dir} is not a folder of yours that only you may enter, so Plivar keeps no locks there and its windows do not talk through it.`);
  }
  return dir;
}
