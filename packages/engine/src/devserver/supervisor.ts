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

const GRACE_MS = 3000;
const NICER_BY = 10;

// Set on this thread before the spawn, which is made from it: Linux keeps a
// priority per thread, and a child takes the one of the thread that forked it.
try {
  os.setPriority(Math.min(19, os.getPriority() + NICER_BY));
} catch {
  // Not allowed here: the dev server runs at our priority.
}

const [nextBin, ...args] = process.argv.slice(2);
const child = spawn(process.execPath, [nextBin, ...args], { detached: true, stdio: ["ignore", "inherit", "inherit"] });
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
