import * as fs from "node:fs";
import * as path from "node:path";

/** Ids of the processes holding a listening TCP socket on `port` (read from /proc: those this process may inspect). */
export function listeningProcesses(port: number): number[] {
  const inodes = new Set<string>();
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    let text = "";
    try {
      text = fs.readFileSync(table, "utf8");
    } catch {
      continue;
    }
    for (const line of text.split("\n").slice(1)) {
      const f = line.trim().split(/\s+/);
      // sl local_address rem_address st … inode (10th field)
      if (f.length < 10 || f[3] !== "0A") continue;
      if (Number.parseInt(f[1].slice(f[1].lastIndexOf(":") + 1), 16) === port && f[9] !== "0") inodes.add(f[9]);
    }
  }
  if (inodes.size === 0) return [];
  const pids: number[] = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    let fds: string[];
    try {
      fds = fs.readdirSync(`/proc/${name}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      let target = "";
      try {
        target = fs.readlinkSync(`/proc/${name}/fd/${fd}`);
      } catch {
        continue;
      }
      const inode = /^socket:\[(\d+)\]$/.exec(target)?.[1];
      if (inode && inodes.has(inode)) {
        pids.push(Number(name));
        break;
      }
    }
  }
  return pids;
}

/** The start time of `pid` (clock ticks after boot): with the id, it names one process for good. */
export function startTimeOf(pid: number): string | undefined {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return fields[0] === "Z" || fields[0] === "X" ? undefined : fields[19];
  } catch {
    return undefined;
  }
}

/** Whether `dir` is `root` or below it. */
function within(dir: string, root: string): boolean {
  return dir === root || dir.startsWith(root + path.sep);
}

/** Whether `dir` lies in a shadow copy (see Shadow.ts), where a shadowed dev server runs. */
function inShadowCopy(dir: string): boolean {
  return /\/plivar-shadow-[^/]+(\/|$)/.test(dir);
}

/**
 * Whether `pid` runs as the user this engine runs as (its real user id, read
 * from /proc/PID/status: /proc/PID itself belongs to root for a process that
 * made itself undumpable, whoever runs it). An engine run as root may read
 * every process, and must still never take another user's for its own.
 */
export function runsAsThisUser(pid: number): boolean {
  const uid = process.getuid?.();
  if (uid === undefined) return false;
  try {
    const line = fs.readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith("Uid:"));
    return line !== undefined && Number(line.slice(4).trim().split(/\s+/)[0]) === uid;
  } catch {
    return false;
  }
}

/**
 * Whether `pid` is a process of a dev server that an engine started for
 * `root`: it runs as this user, carries the project root the engine gives
 * its dev server (its workers inherit it), and runs in the project or in a
 * shadow copy of it. A `next dev` the user started by hand carries no such
 * root and is never taken for ours.
 */
export function isProjectDevServerProcess(pid: number, root: string): boolean {
  if (pid === process.pid || !runsAsThisUser(pid)) return false;
  try {
    const cwd = fs.readlinkSync(`/proc/${pid}/cwd`);
    if (!within(cwd, root) && !inShadowCopy(cwd)) return false;
    return fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`PLIVAR_ENGINE_PROJECT_ROOT=${root}`);
  } catch {
    return false;
  }
}

/** The ports and process ids the dev server's own lock files name (Next.js writes one into its build folder). */
function lockFileHolders(root: string): { ports: number[]; pids: number[] } {
  const ports: number[] = [];
  const pids: number[] = [];
  for (const rel of [".next/dev/lock", ".next/lock"]) {
    try {
      const info = JSON.parse(fs.readFileSync(path.join(root, rel), "utf8")) as { pid?: unknown; port?: unknown };
      if (Number.isInteger(info.pid)) pids.push(info.pid as number);
      if (Number.isInteger(info.port)) ports.push(info.port as number);
    } catch {
      // none, or not the dev server's
    }
  }
  return { ports, pids };
}

/**
 * Every process of a dev server an engine for `root` started and left
 * behind, however its leader ended: what listens on the port the engine's
 * port file or the dev server's lock file names, what the lock file names,
 * and whatever runs in the project or a shadow copy. Only the processes
 * proven to be such a dev server's are returned (isProjectDevServerProcess).
 */
export function staleDevServerProcesses(root: string, portFile: string): number[] {
  const candidates = new Set<number>();
  const ports: number[] = [];
  try {
    const port = Number.parseInt(fs.readFileSync(portFile, "utf8").trim(), 10);
    if (port > 0 && port < 65536) ports.push(port);
  } catch {
    // no port file
  }
  const lock = lockFileHolders(root);
  for (const pid of lock.pids) candidates.add(pid);
  for (const port of [...ports, ...lock.ports]) for (const pid of listeningProcesses(port)) candidates.add(pid);
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const cwd = fs.readlinkSync(`/proc/${name}/cwd`);
      if (within(cwd, root) || inShadowCopy(cwd)) candidates.add(Number(name));
    } catch {
      // ended, or not ours to inspect
    }
  }
  return [...candidates].filter((pid) => isProjectDevServerProcess(pid, root)).sort((a, b) => a - b);
}

/**
 * Stops every process of a dev server of `root` left running by an engine
 * that was killed outright (with or without its dev server's leader):
 * SIGTERM, then SIGKILL to what is left after `graceMs`. Next.js refuses to
 * start while one of them holds the project's build folder. Returns the ids
 * of the processes stopped. A process is signalled only while it is the one
 * that was proven ours (same id and start time).
 */
export async function stopStaleDevServer(root: string, portFile: string, graceMs = 3000): Promise<number[]> {
  const found = staleDevServerProcesses(root, portFile).map((pid) => ({ pid, started: startTimeOf(pid) }));
  const signal = (sig: NodeJS.Signals): void => {
    for (const { pid, started } of found) {
      if (started === undefined || startTimeOf(pid) !== started) continue;
      try {
        process.kill(pid, sig);
      } catch {
        // gone
      }
    }
  };
  if (found.length === 0) return [];
  signal("SIGTERM");
  const deadline = Date.now() + graceMs;
  const alive = (): boolean => found.some(({ pid, started }) => started !== undefined && startTimeOf(pid) === started);
  while (Date.now() < deadline && alive()) await new Promise((r) => setTimeout(r, 50));
  signal("SIGKILL");
  return found.map(({ pid }) => pid);
}
