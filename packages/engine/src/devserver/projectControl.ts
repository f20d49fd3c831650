import * as fs from "node:fs";
import * as net from "node:net";
import { engineLockHolder, heldLockControl } from "./engineLock";

// What one Plivar window asks of the engine of another window that has the
// same project: bring that window forward, or give the project up. Both stop
// or raise something, so only this user may ask. Node.js cannot read a peer's
// credentials: the socket lies in this user's private folder, which the
// kernel lets nobody else enter on any connect, under a random name that the
// project's lock file gives, so the list of sockets every user may read says
// nothing of which projects are open.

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

function reply(socket: net.Socket, answer: ControlAnswer): void {
  socket.end(`${JSON.stringify(answer)}\n`);
}

/**
 * Listens for other windows' requests about `root`, for as long as this
 * process holds the project's lock, on the socket the lock file names. Each
 * connection carries one request line, {"command": "raise" | "yield"}, and
 * gets one answer line.
 */
export function serveProjectControl(root: string, handle: (command: ControlCommand) => Promise<ControlAnswer>, log: (line: string) => void): net.Server | undefined {
  const file = heldLockControl(root);
  if (!file) {
    log("Other Plivar windows cannot reach this engine: it does not hold the project's lock.");
    return undefined;
  }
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
  // The name is this engine's alone: the next holder of the project listens on another.
  process.on("exit", () => {
    if (server.listening) fs.rmSync(file, { force: true });
  });
  return server;
}

/** Sends `command` to the engine that has `root`; its answer. Throws ControlUnavailable when it cannot be reached. */
export function requestControl(root: string, command: ControlCommand, timeoutMs: number): Promise<ControlAnswer> {
  let file: string | undefined;
  try {
    file = engineLockHolder(root).control;
  } catch (e) {
    return Promise.reject(new ControlUnavailable((e as Error).message));
  }
  if (!file) return Promise.reject(new ControlUnavailable("The other Plivar window names no way to reach it."));
  const path = file;
  return new Promise((resolve, reject) => {
    let text = "";
    const socket = net.connect({ path }, () => socket.write(`${JSON.stringify({ command })}\n`));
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
