import { createHash } from "node:crypto";
import * as net from "node:net";

/** A second engine for a project folder whose engine still runs. */
export class ProjectOpenElsewhere extends Error {
  constructor(
    readonly root: string,
    readonly holder: number | undefined,
  ) {
    super(`The project ${root} is already open in another Plivar window${holder ? ` (its engine is process ${holder})` : ""}; this engine did not start.`);
  }
}

/** The name of the lock of `root`, a real path: a socket in the abstract namespace. */
export function engineLockName(root: string): string {
  return `\0plivar-engine-${createHash("sha256").update(root).digest("hex")}`;
}

/** The locks this process holds, by project root. */
const locks = new Map<string, net.Server>();

/** Asks the engine holding the lock for its process id. */
function holderOf(name: string): Promise<number | undefined> {
  return new Promise((resolve) => {
    let text = "";
    const socket = net.connect({ path: name }, () => socket.end());
    socket.setEncoding("utf8");
    socket.setTimeout(1000, () => socket.destroy());
    socket.on("data", (d) => (text += d));
    socket.on("close", () => resolve(Number.parseInt(text, 10) || undefined));
    socket.on("error", () => resolve(undefined));
  });
}

/**
 * Takes the one lock an engine holds for its project folder, for as long as
 * this process lives. The lock is a listening socket in the abstract
 * namespace, named after the folder: the kernel frees the name when the
 * process ends, however it ends, so no lock outlives its engine, and none
 * is written into the project (which may be read-only). Throws
 * ProjectOpenElsewhere when another engine of the folder holds it; that
 * engine may be in the middle of a change, so nothing of the project may be
 * touched then. Whoever connects is told the holder's process id.
 */
export function takeEngineLock(root: string): Promise<net.Server> {
  const name = engineLockName(root);
  const held = locks.get(root);
  if (held) return Promise.reject(new ProjectOpenElsewhere(root, process.pid));
  return new Promise((resolve, reject) => {
    const server = net.createServer((socket) => {
      socket.on("error", () => socket.destroy());
      socket.end(`${process.pid}\n`);
    });
    server.once("error", (e: NodeJS.ErrnoException) => {
      if (e.code === "EADDRINUSE") holderOf(name).then((holder) => reject(new ProjectOpenElsewhere(root, holder)));
      else reject(e);
    });
    server.listen({ path: name }, () => {
      server.unref();
      locks.set(root, server);
      resolve(server);
    });
  });
}

/** Whether an engine, of this process or another, holds the lock of `root`. */
export function engineLockHeld(root: string): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = net.connect({ path: engineLockName(root) }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });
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
  locks.get(root)?.close();
  locks.delete(root);
}
