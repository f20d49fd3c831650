import * as fs from "node:fs";
import * as path from "node:path";
import { BUNDLER_FLAGS } from "./nextProject";

/** Ids of the processes holding a listening TCP socket on `port` (read from /proc; other users' are not seen). */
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

function processGroupOf(pid: number): number | undefined {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
  } catch {
    return undefined;
  }
}

/**
 * Whether `pid` is the `next dev` leader that an engine for `root` started on
 * `port`: its command line is `<node> <…>/next/dist/bin/next dev -p <port>
 * -H 127.0.0.1`, and it runs in the project (or carries the project root our
 * engine gives its dev server, for a shadow copy). The project's own bundler
 * flags may follow.
 */
export function isProjectDevServer(pid: number, root: string, port: number): boolean {
  try {
    const args = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter((a, i, all) => a !== "" || i < all.length - 1);
    const expected = ["dev", "-p", String(port), "-H", "127.0.0.1"];
    if (args.length < 7 || args.slice(7).some((a) => !BUNDLER_FLAGS.includes(a)) || !args[1].endsWith(`${path.sep}next${path.sep}dist${path.sep}bin${path.sep}next`)) return false;
    if (args.slice(2, 7).some((a, i) => a !== expected[i])) return false;
    if (fs.readlinkSync(`/proc/${pid}/cwd`) === root) return true;
    return fs.readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`PLIVAR_ENGINE_PROJECT_ROOT=${root}`);
  } catch {
    return false;
  }
}

/**
 * Finds the dev server that the port file of `root` names, when it still
 * runs (an engine that was killed outright left it), and stops its group:
 * SIGTERM, then SIGKILL to what is left after `graceMs`. Returns the group's
 * id, or undefined when there was nothing to stop. Only a group whose leader
 * is proven to be this project's dev server is signalled.
 */
export async function stopStaleDevServer(root: string, portFile: string, graceMs = 3000): Promise<number | undefined> {
  let port: number;
  try {
    port = Number.parseInt(fs.readFileSync(portFile, "utf8").trim(), 10);
  } catch {
    return undefined;
  }
  if (!(port > 0 && port < 65536)) return undefined;
  const groups = new Set<number>();
  for (const pid of listeningProcesses(port)) {
    const group = processGroupOf(pid);
    if (group && group !== process.pid && isProjectDevServer(group, root, port)) groups.add(group);
  }
  const [group] = groups;
  if (group === undefined) return undefined;
  const signal = (sig: NodeJS.Signals | 0): boolean => {
    try {
      process.kill(-group, sig);
      return true;
    } catch {
      return false;
    }
  };
  signal("SIGTERM");
  const deadline = Date.now() + graceMs;
  while (Date.now() < deadline && signal(0)) await new Promise((r) => setTimeout(r, 50));
  signal("SIGKILL");
  return group;
}
