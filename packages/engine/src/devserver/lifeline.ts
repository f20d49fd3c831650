/**
 * Loaded into the `next dev` leader before Next.js itself (the engine adds
 * `--require <this file>` to NODE_OPTIONS for that one process), so that the
 * dev server ends when nobody of ours is left to end it.
 *
 * The engine holds the other end of a socket given to the leader as file
 * descriptor PLIVAR_DEV_SERVER_LIFELINE_FD and never writes to it. When the
 * engine ends, however it ends (SIGKILL included), the kernel closes its end
 * and the leader reads end-of-file: then the leader's whole process group gets SIGTERM, and
 * SIGKILL from a helper outside the group after a grace period. Nothing
 * polls, and no signal from a dead parent is needed.
 *
 * The variables that set this up are removed again at once, NODE_OPTIONS
 * included (restored to what the project had), so Next.js's own workers
 * neither load this file nor see them.
 */
import { spawn } from "node:child_process";
import * as net from "node:net";

const GRACE_MS = 3000;

const fd = Number(process.env.PLIVAR_DEV_SERVER_LIFELINE_FD);
if (process.env.PLIVAR_DEV_SERVER_LIFELINE_FD !== undefined) {
  const projectOptions = process.env.PLIVAR_DEV_SERVER_NODE_OPTIONS;
  delete process.env.PLIVAR_DEV_SERVER_LIFELINE_FD;
  delete process.env.PLIVAR_DEV_SERVER_NODE_OPTIONS;
  if (projectOptions === undefined) delete process.env.NODE_OPTIONS;
  else process.env.NODE_OPTIONS = projectOptions;
  if (Number.isInteger(fd) && fd > 2) watch(fd);
}

function watch(descriptor: number): void {
  let line: net.Socket;
  try {
    line = new net.Socket({ fd: descriptor, readable: true, writable: false });
  } catch {
    return; // no lifeline given: the engine alone stops this server
  }
  let ended = false;
  const stopGroup = (): void => {
    if (ended) return;
    ended = true;
    // The leader started its group (the engine spawns it detached), so
    // the group's id is this process's. The helper is in a session of its
    // own: the SIGTERM below does not reach it.
    const group = process.pid;
    try {
      spawn(process.execPath, ["-e", `setTimeout(() => { try { process.kill(-${group}, "SIGKILL"); } catch {} }, ${GRACE_MS});`], {
        detached: true,
        stdio: "ignore",
      }).unref();
    } catch {
      // without the helper, SIGTERM has to do
    }
    try {
      process.kill(-group, "SIGTERM");
    } catch {
      // the group is gone already
    }
  };
  line.on("data", () => {});
  line.on("end", stopGroup);
  line.on("close", stopGroup);
  line.on("error", stopGroup);
  line.unref();
}
