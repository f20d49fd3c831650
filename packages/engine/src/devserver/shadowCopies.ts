import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { runsAsThisUser, startTimeOf } from "./staleDevServer";

// The shadow copies of projects (Shadow.ts) live outside the projects, in a
// folder every engine of the machine shares (/tmp). An engine removes its own
// copy when it stops; one killed outright cannot, so each engine, as it
// starts, removes the copies of this user's engines that are no longer
// running. A copy names the engine that made it in a file of its own: the
// process id with its start time, which together name one process for good.

export const SHADOW_COPY_PREFIX = "plivar-shadow-";
/** What a copy is renamed to once an engine has claimed it for removal. */
const REMOVING_SUFFIX = ".removing";
/** The file in a copy that names the engine it belongs to. */
const OWNER_FILE = path.join(".plivar", "engine.json");

/** The removals under way, which an engine lets finish before it ends. */
const removals = new Set<Promise<void>>();

/** Resolves once the copies claimed so far are gone (or could not be removed). */
export async function removalsFinished(): Promise<void> {
  while (removals.size > 0) await Promise.all([...removals]);
}

/** The folder that holds the shadow copies. */
export function shadowCopiesParent(): string {
  return process.env.PLIVAR_ENGINE_SHADOW_PARENT || os.tmpdir();
}

/** Writes into the fresh copy `dir` that this engine's process has it (whole, or not at all). */
export function markShadowCopy(dir: string): void {
  const file = path.join(dir, OWNER_FILE);
  fs.mkdirSync(path.dirname(file), { mode: 0o700 });
  const tmp = `${file}.tmp`;
  fs.writeFileSync(tmp, JSON.stringify({ pid: process.pid, started: startTimeOf(process.pid) ?? null }), { mode: 0o600 });
  fs.renameSync(tmp, file);
}

/** Whether the engine that made `dir` is proven gone: it names a process that no longer runs as it ran then. */
function ownerGone(dir: string): boolean {
  let owner: { pid?: unknown; started?: unknown };
  try {
    owner = JSON.parse(fs.readFileSync(path.join(dir, OWNER_FILE), "utf8"));
  } catch {
    // No owner named (a copy still being made, or one of an older engine): not proven gone.
    return false;
  }
  if (!Number.isInteger(owner.pid) || typeof owner.started !== "string") return false;
  const pid = owner.pid as number;
  return startTimeOf(pid) !== owner.started || !runsAsThisUser(pid);
}

/** The working folders of the processes this one may inspect. */
function workingFolders(): string[] {
  const folders: string[] = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      folders.push(fs.readlinkSync(`/proc/${name}/cwd`));
    } catch {
      // ended, or not ours to inspect
    }
  }
  return folders;
}

/**
 * Removes the shadow copies in `parent` that engines of this user left when
 * they ended without removing them: a folder (never a link) of this user's
 * whose engine is proven gone and in which no process runs any more (a dev
 * server of that engine still stopping). Another user's copy, a running
 * engine's, and one that names no engine are left alone. Each copy is first
 * renamed, which claims it (an engine killed while removing it leaves it
 * claimed, and the next start finishes the job); the files go in the
 * background (see removalsFinished). Returns the copies claimed.
 */
export function removeLeftShadowCopies(parent = shadowCopiesParent()): string[] {
  const uid = process.getuid?.();
  let names: string[];
  try {
    names = fs.readdirSync(parent).filter((name) => name.startsWith(SHADOW_COPY_PREFIX));
  } catch {
    return [];
  }
  const candidates: { dir: string; claimed: boolean }[] = [];
  for (const name of names) {
    const dir = path.join(parent, name);
    try {
      const stat = fs.lstatSync(dir);
      if (!stat.isDirectory() || stat.uid !== uid) continue;
    } catch {
      continue;
    }
    if (name.endsWith(REMOVING_SUFFIX)) candidates.push({ dir, claimed: true });
    else if (ownerGone(dir)) candidates.push({ dir, claimed: false });
  }
  if (candidates.length === 0) return [];
  const busy = workingFolders();
  const removed: string[] = [];
  for (const { dir, claimed } of candidates) {
    if (busy.some((cwd) => cwd === dir || cwd.startsWith(dir + path.sep))) continue;
    let target = dir;
    if (!claimed) {
      target = dir + REMOVING_SUFFIX;
      try {
        fs.renameSync(dir, target);
      } catch {
        // claimed by another engine starting at the same moment
        continue;
      }
    }
    removed.push(dir);
    // rm does not follow the node_modules link in a copy.
    const removal = fs.promises
      .rm(target, { recursive: true, force: true })
      .catch(() => {})
      .finally(() => removals.delete(removal));
    removals.add(removal);
  }
  return removed;
}
