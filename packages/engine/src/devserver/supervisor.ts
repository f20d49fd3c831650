/**
 * Runs between the engine and `next dev`: `node supervisor.js <next bin>
 * <args…>`, started by the engine with an IPC channel.
 *
 * It starts the dev server in a process group of its own (so that a stop
 * reaches Next.js's workers too) and tells the engine its id. The group goes
 * when the engine goes: when the channel closes (the engine ended, even by
 * SIGKILL) or this process is asked to end, the group gets SIGTERM and, after
 * a grace period, SIGKILL. When the dev server's leader ends on its own, the
 * rest of its group is killed and the engine is told how the leader ended.
 *
 * When the engine and this process die together, nobody is left to do
 * that: the dev server's leader then stops its own group, told by a socket
 * whose other end only this process holds (see lifeline.ts). Its command
 * line stays `<node> <next bin> <args…>`, which is what proves it ours to a
 * later start-up sweep.
 *
 * The group runs at a lower CPU priority than the engine and the application
 * (which run at the one they were started with): while the dev server
 * compiles, the machine's cores go first to the editor the user is working
 * in. Its compiles take longer only when something else wants the cores.
 *
 * Messages to the engine: {type: "started", pid} and
 * {type: "exited", code, signal}.
 */
import { spawn } from "node:child_process";
import * as os from "node:os";
import * as path from "node:path";

const GRACE_MS = 3000;
const LIFELINE_FD = 3;
const NICER_BY = 10;

// Set on this thread before the spawn, which is made from it: Linux keeps a
// priority per thread, and a child takes the one of the thread that forked it.
try {
  os.setPriority(Math.min(19, os.getPriority() + NICER_BY));
} catch {
  // Not allowed here: the dev server runs at our priority.
}

/** NODE_OPTIONS for the leader: the project's own, then our preload (quoted, as a path may hold spaces). */
function leaderEnvironment(): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = { ...process.env, PLIVAR_DEV_SERVER_LIFELINE_FD: String(LIFELINE_FD) };
  const projectOptions = process.env.NODE_OPTIONS;
  if (projectOptions !== undefined) env.PLIVAR_DEV_SERVER_NODE_OPTIONS = projectOptions;
  const preload = `--require "${path.join(__dirname, "lifeline.js").replace(/[\\"]/g, "\\$&")}"`;
  env.NODE_OPTIONS = projectOptions ? `${projectOptions} ${preload}` : preload;
  return env;
}

const [nextBin, ...args] = process.argv.slice(2);
const child = spawn(process.execPath, [nextBin, ...args], { detached: true, env: leaderEnvironment(), stdio: ["ignore", "inherit", "inherit", "pipe"] });
// Held, never written: its end is the leader's signal that this process is gone.
const lifeline = child.stdio[LIFELINE_FD];
lifeline?.on("error", () => {});
const group = child.pid;
let leaderEnded = false;

function signalGroup(signal: NodeJS.Signals): void {
  if (!group) return;
  try {
    process.kill(-group, signal);
  } catch {
    // the group is empty
  }
}

function send(message: Record<string, unknown>, then?: () => void): void {
  if (process.connected && process.send) process.send(message, undefined, {}, () => then?.());
  else then?.();
}

let stopping = false;
function stopAndExit(): void {
  if (stopping) return;
  stopping = true;
  signalGroup("SIGTERM");
  const kill = (): void => {
    signalGroup("SIGKILL");
    process.exit(0);
  };
  if (leaderEnded) return kill();
  setTimeout(kill, GRACE_MS);
  child.once("exit", kill);
}

child.on("error", (err) => {
  send({ type: "exited", code: null, signal: null, error: err.message }, () => process.exit(1));
});
child.on("exit", (code, signal) => {
  leaderEnded = true;
  if (stopping) return;
  // Workers may outlive their leader: the group is of no use without it.
  signalGroup("SIGKILL");
  send({ type: "exited", code, signal }, () => process.exit(0));
});
if (group) send({ type: "started", pid: group });

process.on("disconnect", stopAndExit);
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"] as const) process.on(signal, stopAndExit);
