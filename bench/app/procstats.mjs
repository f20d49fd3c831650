// Memory of the processes an open runs: the application, its WebKit
// processes, the engine and the project's `next dev` (with its workers), read
// from /proc (RSS and PSS from smaps_rollup, in MiB).
import * as fs from "node:fs";

function read(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return null;
  }
}

function statOf(pid) {
  const stat = read(`/proc/${pid}/stat`);
  if (!stat) return null;
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return { ppid: Number(fields[1]), pgid: Number(fields[2]) };
}

function memoryOf(pid) {
  const rollup = read(`/proc/${pid}/smaps_rollup`);
  if (!rollup) return { rss: 0, pss: 0 };
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0);
  return { rss: kib("Rss"), pss: kib("Pss") };
}

function allProcesses() {
  const out = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = statOf(name);
    const cmd = read(`/proc/${name}/cmdline`);
    if (stat && cmd !== null) out.push({ pid: Number(name), ...stat, cmd: cmd.replace(/\0/g, " ").trim() });
  }
  return out;
}

function descendants(rootPid, processes) {
  const found = new Set([rootPid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of processes) {
      if (!found.has(p.pid) && found.has(p.ppid)) {
        found.add(p.pid);
        grew = true;
      }
    }
  }
  return processes.filter((p) => found.has(p.pid));
}

const mib = (kib) => Math.round(kib / 1024);

function total(list) {
  const sum = list.map((p) => memoryOf(p.pid)).reduce((a, m) => ({ rss: a.rss + m.rss, pss: a.pss + m.pss }), { rss: 0, pss: 0 });
  return { rss: mib(sum.rss), pss: mib(sum.pss), count: list.length };
}

/** RSS/PSS per role of the application started as `appPid`. */
export function appMemory(appPid) {
  const processes = allProcesses();
  const tree = descendants(appPid, processes);
  const app = tree.filter((p) => p.pid === appPid);
  const web = tree.filter((p) => /WebKit(Web|Network|GPU)Process/.test(p.cmd));
  const engine = tree.filter((p) => /engine\/dist\/cli\/index\.js start/.test(p.cmd));
  const engineIds = new Set(engine.map((p) => p.pid));
  const devServer = tree.filter((p) => !engineIds.has(p.pid) && engine.some((e) => descendants(e.pid, tree).some((d) => d.pid === p.pid)));
  return { app: total(app), web: total(web), engine: total(engine), devServer: total(devServer) };
}

/** RSS/PSS of a process and everything it started. */
export function treeMemory(rootPid) {
  return total(descendants(rootPid, allProcesses()));
}

/** Each process of a tree: its id, a short command line, RSS and PSS (MiB). */
export function treeBreakdown(rootPid) {
  return descendants(rootPid, allProcesses()).map((p) => {
    const m = memoryOf(p.pid);
    return { pid: p.pid, cmd: p.cmd.replace(/\/\S*\/(node_modules\/)/g, "$1").slice(0, 110), rss: mib(m.rss), pss: mib(m.pss) };
  });
}

/** The `next dev` processes (with their workers) the application's engine started. */
export function appDevServerRoots(appPid) {
  const processes = allProcesses();
  const tree = descendants(appPid, processes);
  const engines = new Set(tree.filter((p) => /engine\/dist\/cli\/index\.js start/.test(p.cmd)).map((p) => p.pid));
  return tree.filter((p) => engines.has(p.ppid)).map((p) => p.pid);
}
