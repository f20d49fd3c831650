import { createHash } from "node:crypto";
import * as fs from "node:fs";
import * as net from "node:net";
import * as path from "node:path";

// What one Plivar window asks of the engine of another window that has the
// same project: bring that window forward, or give the project up. Both stop
// or raise something, so only this user may ask. The lock's socket in the
// abstract namespace can be reached by every local user, and Node.js cannot
// read a peer's credentials; this socket lies in a folder only this user may
// enter, which the kernel checks on every connect.

export type ControlCommand = "raise" | "yield";

export interface ControlAnswer {
  ok: boolean;
  message?: string;
}

/** No private channel to the other engine: the folder is not private, or nobody listens. */
export class ControlUnavailable extends Error {}

const COMMANDS: readonly string[] = ["raise", "yield"];
/** A request is one short line; a peer that sends more, or nothing, is cut off. */
const REQUEST_MAX = 256;
const REQUEST_TIMEOUT_MS = 5000;

/**
 * This user's private folder for Plivar's sockets: `plivar` in
 * $XDG_RUNTIME_DIR when that is a folder of this user's, else
 * /tmp/plivar-<uid>. Made 0700 when missing; used only when it is a real
 * folder (not a link) that this user owns and nobody else may enter, as
 * anyone may have made it first.
 */
export function privateSocketDir(env: NodeJS.ProcessEnv = process.env): string {
  const uid = process.getuid?.();
  if (uid === undefined) throw new ControlUnavailable("This system has no user ids to keep the channel to other windows private.");
  let dir = path.join("/tmp", `plivar-${uid}`);
  const runtime = env.XDG_RUNTIME_DIR;
  if (runtime && path.isAbsolute(runtime)) {
    try {
      const stat = fs.lstatSync(runtime);
      if (stat.isDirectory() && stat.uid === uid) dir = path.join(runtime, "plivar");
    } catch {
      // gone: the fallback serves
    }
  }
  try {
    fs.mkdirSync(dir, { mode: 0o700 });
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code !== "EEXIST") throw new ControlUnavailable(`${dir} could not be made: ${(e as Error).message}`);
  }
  const stat = fs.lstatSync(dir);
  if (!stat.isDirectory() || stat.uid !== uid || (stat.mode & 0o777) !== 0o700) {
    throw new ControlUnavailable(`${dir} is not a folder of yours that only you may enter, so Plivar windows do not talk through it.`);
  }
  return dir;
}

/** The socket of the engine that has `root` (a real path). */
export function controlSocketPath(root: string, env: NodeJS.ProcessEnv = process.env): string {
  // Short enough for a socket address (108 bytes) under any runtime folder of a usual length.
  return path.join(privateSocketDir(env), `engine-${createHash("sha256").update(root).digest("hex").slice(0, 32)}.sock`);
}

function reply(socket: net.Socket, answer: ControlAnswer): void {
  socket.end(`${JSON.stringify(answer)}\n`);
}

/**
 * Listens for other windows' requests about `root`, for as long as this
 * process holds the project's lock (call it only then: a socket found at the
 * path is then one an engine killed earlier left behind). Each connection
 * carries one request line, {"command": "raise" | "yield"}, and gets one
 * answer line. Without a private folder nothing listens, and the reason is
 * logged: the project then cannot be taken over, only closed.
 */
export function serveProjectControl(root: string, handle: (command: ControlCommand) => Promise<ControlAnswer>, log: (line: string) => void): net.Server | undefined {
  let file: string;
  try {
    file = controlSocketPath(root);
  } catch (e) {
    log(`Other Plivar windows cannot reach this engine: ${(e as Error).message}`);
    return undefined;
  }
  fs.rmSync(file, { force: true });
  const server = net.createServer((socket) => {
    socket.setEncoding("utf8");
    socket.setTimeout(REQUEST_TIMEOUT_MS, () => socket.destroy());
    socket.on("error", () => socket.destroy());
    let text = "";
    const onData = (data: string): void => {
      text += data;
      const end = text.indexOf("\n");
      if (end < 0) {
        if (text.length > REQUEST_MAX) socket.destroy();
        return;
      }
      socket.off("data", onData);
      // A yield waits for the change under way, however long it takes.
      socket.setTimeout(0);
      let command: unknown;
      try {
        command = (JSON.parse(text.slice(0, end)) as { command?: unknown })?.command;
      } catch {
        // answered below
      }
      if (typeof command !== "string" || !COMMANDS.includes(command)) return reply(socket, { ok: false, message: "Unknown request." });
      handle(command as ControlCommand).then(
        (answer) => reply(socket, answer),
        (e) => reply(socket, { ok: false, message: (e as Error).message }),
      );
    };
    socket.on("data", onData);
  });
  server.on("error", (e) => log(`Other Plivar windows cannot reach this engine: ${e.message}`));
  server.listen(file);
  server.unref();
  // Before the process ends, and so before its lock frees the project for the next engine's socket.
  process.on("exit", () => {
    if (server.listening) fs.rmSync(file, { force: true });
  });
  return server;
}

/** Sends `command` to the engine that has `root`; its answer. Throws ControlUnavailable when it cannot be reached. */
export function requestControl(root: string, command: ControlCommand, timeoutMs: number): Promise<ControlAnswer> {
  const file = controlSocketPath(root);
  return new Promise((resolve, reject) => {
    let text = "";
    const socket = net.connect({ path: file }, () => socket.write(`${JSON.stringify({ command })}\n`));
    socket.setEncoding("utf8");
    socket.setTimeout(timeoutMs, () => socket.destroy(new ControlUnavailable("The other Plivar window did not answer in time.")));
    socket.on("data", (data) => (text += data));
    socket.on("error", (e) => reject(e instanceof ControlUnavailable ? e : new ControlUnavailable(`The other Plivar window cannot be reached (${(e as NodeJS.ErrnoException).code ?? e.message}).`)));
    socket.on("close", () => {
      try {
        const answer = JSON.parse(text) as ControlAnswer;
        if (typeof answer?.ok === "boolean") return resolve(answer);
      } catch {
        // answered below
      }
      reject(new ControlUnavailable("The other Plivar window gave no answer."));
    });
  });
}
