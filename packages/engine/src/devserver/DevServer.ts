import { spawn, ChildProcess } from "node:child_process";
import * as fs from "node:fs";
import * as http from "node:http";
import * as net from "node:net";
import * as path from "node:path";

/** Environment for a child: ours, less anything that looks like a secret. */
export function childEnvironment(extra: Record<string, string>): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = {};
  for (const [k, v] of Object.entries(process.env)) {
    if (/^PLIVAR_.*PASSWORD/i.test(k) || k === "PLIVAR_ENGINE_SECRET") continue;
    env[k] = v;
  }
  return { ...env, ...extra };
}

/**
 * The name the dev server listens on and is asked by. Next.js gives the
 * project's middleware request URLs on the host it was started with, but its
 * own URL objects turn every loopback address into "localhost": started on
 * 127.0.0.1, a middleware rewrite (next-intl's `/` to `/en`) names another
 * origin, which Next.js proxies as an outside URL, and the proxied `/en` is
 * redirected to `/` again, without end. On "localhost" the middleware sees the
 * host it sees under a plain `next dev`, and Node.js binds the one loopback
 * address the name resolves to, so the dev server stays unreachable from other
 * machines. Whoever connects asks by the same name, whichever family it bound.
 */
export const DEV_SERVER_HOST = "localhost";

function listensOn(port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(port, DEV_SERVER_HOST, () => {
      const addr = srv.address();
      const bound = typeof addr === "object" && addr ? addr.port : 0;
      srv.close(() => resolve(bound));
    });
  });
}

/** The first port of the kernel's ephemeral range, from which outgoing connections draw their ports. */
export function ephemeralPortsStart(): number {
  try {
    const first = Number.parseInt(fs.readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/)[0], 10);
    if (Number.isInteger(first) && first > 1024) return first;
  } catch {
    // not Linux, or no /proc
  }
  return 32768;
}

/**
 * A port free now for a server started a moment later. Chosen below the
 * ephemeral range: a port the kernel handed out would be free to any
 * outgoing connection of the machine in that moment, and a busy machine
 * takes one now and then. Falls back to a kernel-chosen port.
 */
export async function freePort(): Promise<number> {
  const high = ephemeralPortsStart();
  const low = Math.max(1025, high - 12000);
  for (let attempt = 0; attempt < 20; attempt++) {
    const port = low + Math.floor(Math.random() * (high - low));
    try {
      return await listensOn(port);
    } catch {
      // taken: another one
    }
  }
  return listensOn(0);
}

const LIFELINE_FD = 3;
const NICER_BY = 10;
/** Open-in-editor without a file: answered 400 by the dev server itself (see waitUntilAnswering). */
const READINESS_PROBE_PATH = "/__nextjs_launch-editor";
/** How long one readiness probe waits for its answer. */
const PROBE_TIMEOUT_MS = 30000;
/** How long a dev server that takes connections may leave them unanswered before it is given up on. */
export const ANSWER_DEADLINE_MS = 60000;

/** How the wait for the dev server's first answer ended. */
export type Readiness = "answering" | "stopped" | "silent";

/**
 * NODE_OPTIONS for the leader: the project's own, then our preload (quoted,
 * as a path may hold spaces), which takes the lifeline and gives the project's
 * NODE_OPTIONS back before Next.js starts its workers (see lifeline.ts).
 */
function leaderEnvironment(base: NodeJS.ProcessEnv): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = { ...base, PLIVAR_DEV_SERVER_LIFELINE_FD: String(LIFELINE_FD) };
  const projectOptions = base.NODE_OPTIONS;
  if (projectOptions !== undefined) env.PLIVAR_DEV_SERVER_NODE_OPTIONS = projectOptions;
  const preload = `--require "${path.join(__dirname, "lifeline.js").replace(/[\\"]/g, "\\$&")}"`;
  env.NODE_OPTIONS = projectOptions ? `${projectOptions} ${preload}` : preload;
  return env;
}

/**
 * The command that runs `argv` at a lower CPU priority: while the dev server
 * compiles, the machine's cores go first to the editor the user is working
 * in (its compiles take longer only when something else wants the cores).
 * `nice` executes the program in its own place, so the leader's id and
 * command line are the program's; without `nice` it runs at our priority.
 */
function nicedCommand(argv: string[]): string[] {
  const nice = ["/usr/bin/nice", "/bin/nice"].find((candidate) => {
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return true;
    } catch {
      return false;
    }
  });
  return nice ? [nice, "-n", String(NICER_BY), ...argv] : argv;
}

/**
 * The project's `next dev`, in a process group of its own so that stopping
 * it ends Next.js's workers too. `pid` is the group's leader, the `next dev`
 * process itself, started by the engine directly: no process of ours sits
 * between them, so the dev server costs no more memory than its own.
 *
 * The group goes when the engine goes, however it ends: the engine holds
 * one end of a socket whose other end the leader watches (lifeline.ts); when
 * the kernel closes the engine's end, the engine killed with SIGKILL
 * included, the leader stops its own group. When the leader ends on its own,
 * the engine kills the rest of its group and reports how it ended. Its
 * output goes straight to the log file; its command line stays `<node> <next
 * bin> dev -p <port> -H localhost [bundler flags]`, which is what proves it ours to a later start-up sweep.
 */
export class DevServer {
  private leader?: number;
  private exited = false;
  private stopping = false;
  private exitPromise?: Promise<void>;

  constructor(
    private readonly opts: {
      cwd: string;
      nextBin: string;
      port: number;
      /** The project's own choice of bundler (`--turbopack`, `--webpack`), after our arguments. */
      bundlerFlags?: string[];
      env: NodeJS.ProcessEnv;
      logPath: string;
      onUnexpectedExit: (description: string) => void;
    },
  ) {}

  get pid(): number | undefined {
    return this.leader;
  }

  /** Starts the dev server; resolves once its leader runs (or could not be started). */
  start(): Promise<void> {
    const fd = fs.openSync(this.opts.logPath, "a");
    let child: ChildProcess;
    try {
      const [command, ...args] = nicedCommand([process.execPath, this.opts.nextBin, "dev", "-p", String(this.opts.port), "-H", DEV_SERVER_HOST, ...(this.opts.bundlerFlags ?? [])]);
      child = spawn(command, args, {
        cwd: this.opts.cwd,
        env: leaderEnvironment(this.opts.env),
        stdio: ["ignore", fd, fd, "pipe"],
        // A group of its own, out of the engine's: a SIGKILL sent to the
        // engine's group leaves the dev server to stop itself by its lifeline.
        detached: true,
      });
    } finally {
      fs.closeSync(fd);
    }
    // Held, never written: its end is the leader's signal that the engine is gone.
    const lifeline = child.stdio[LIFELINE_FD];
    lifeline?.on("error", () => {});
    this.leader = child.pid;
    this.exitPromise = new Promise((resolve) => {
      let reported = false;
      const ended = (description: string): void => {
        this.exited = true;
        lifeline?.destroy();
        resolve();
        if (!reported && !this.stopping) this.opts.onUnexpectedExit(description);
        reported = true;
      };
      child.on("exit", (code, signal) => {
        // Workers may outlive their leader: the group is of no use without it.
        // A stop gives them their grace itself.
        if (this.leader && !this.stopping) signalGroup(this.leader, "SIGKILL");
        ended(signal ? `The development server was ended by ${signal}; its remaining processes were stopped.` : `The development server exited with code ${code}; its remaining processes were stopped.`);
      });
      child.on("error", (err) => ended(`The development server could not be started: ${err.message}`));
    });
    // Without a pid the spawn failed, which its "error" event reports.
    return this.leader ? Promise.resolve() : this.exitPromise;
  }

  /**
   * Waits until the dev server answers HTTP (any status counts): Next.js holds
   * requests until its handlers are ready. The probe must not compile a page,
   * or the first "/" waits behind that compile: Next.js 13 and 14 answer any
   * unknown path, a missing static chunk too, with the not-found page, and
   * `/_next/image` routes like a page when the project's images are
   * unoptimized or use a custom loader. The dev overlay's open-in-editor
   * endpoint is answered by the dev server itself in every release from 13
   * on, app and pages router alike, before user middleware and routing;
   * without a file to open it answers 400 and does nothing.
   *
   * Until it listens the dev server may take its time (a config that
   * generates content first). Once it takes connections, it has
   * `deadlineMs` to answer one: a dev server that says it is ready but
   * answers nothing (one walking a folder loop without end) is "silent".
   */
  async waitUntilAnswering(signal: { cancelled: boolean }, deadlineMs = ANSWER_DEADLINE_MS): Promise<Readiness> {
    let connectedAt: number | undefined;
    while (!signal.cancelled && !this.exited) {
      const ok = await new Promise<boolean>((resolve) => {
        const req = http.request({ host: DEV_SERVER_HOST, port: this.opts.port, path: READINESS_PROBE_PATH, method: "GET", timeout: PROBE_TIMEOUT_MS }, (res) => {
          res.resume();
          resolve(true);
        });
        // From the first connection it took, the dev server's time to answer runs out.
        req.on("socket", (socket) =>
          socket.once("connect", () => {
            connectedAt ??= Date.now();
            req.setTimeout(Math.min(PROBE_TIMEOUT_MS, Math.max(1, connectedAt + deadlineMs - Date.now())));
          }),
        );
        req.on("error", () => resolve(false));
        req.on("timeout", () => {
          req.destroy();
          resolve(false);
        });
        req.end();
      });
      if (ok) return "answering";
      if (connectedAt !== undefined && Date.now() - connectedAt >= deadlineMs) return "silent";
      await new Promise((r) => setTimeout(r, 50));
    }
    return "stopped";
  }

  /**
   * Asks for a page without waiting for it (Next.js compiles a route on its
   * first request); `settled` runs once, when the page has been read (with
   * its status) or the request failed (without one).
   */
  requestInBackground(pathname: string, settled?: (status?: number) => void): void {
    let done = false;
    let status: number | undefined;
    const settle = () => {
      if (done) return;
      done = true;
      settled?.(status);
    };
    const req = http.request({ host: DEV_SERVER_HOST, port: this.opts.port, path: pathname, method: "GET", timeout: 120000 }, (res) => {
      res.on("end", () => {
        status = res.statusCode;
        settle();
      });
      res.on("error", settle);
      res.resume();
    });
    req.on("error", settle);
    req.on("close", settle);
    req.on("timeout", () => req.destroy());
    req.end();
  }

  /**
   * SIGTERM to the whole group, SIGKILL to what is left of it after
   * `graceMs`; resolves once every process of the group has ended (or, for
   * one the kernel cannot end at once, after `killWaitMs` more), so that
   * nothing of the dev server still writes into its folder. The two together
   * are shorter than the app's own 5 s escalation against the engine, so the
   * dev server's group is gone before the engine itself can be killed.
   */
  async stop(graceMs = 3000, killWaitMs = 1000): Promise<void> {
    this.stopping = true;
    const pid = this.leader;
    if (!pid) return;
    if (!this.exited) signalGroup(pid, "SIGTERM");
    // The group's end cuts the grace short; workers may still be finishing after their leader ended.
    await waitForGroupEnd(pid, graceMs);
    signalGroup(pid, "SIGKILL");
    await waitForGroupEnd(pid, killWaitMs);
    // An ended leader is a zombie until Node reaps it, and until then its id
    // still names a process: a caller told "stopped" may check that it is gone.
    if (!this.exited && this.exitPromise) {
      await Promise.race([this.exitPromise, new Promise<void>((r) => setTimeout(r, killWaitMs).unref())]);
    }
  }
}

/**
 * Whether a process of the group `pgid` still runs: one that has ended and
 * only waits to be reaped does nothing more. Read from /proc, which lists
 * the group's members wherever their parents are.
 */
function groupRunning(pgid: number): boolean {
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      // state ppid pgrp …, after the command name in parentheses
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[2]) === pgid && fields[0] !== "Z" && fields[0] !== "X") return true;
    } catch {
      // ended while we looked
    }
  }
  return false;
}

/** Waits until no process of the group `pgid` runs, or `ms` have passed. */
async function waitForGroupEnd(pgid: number, ms: number): Promise<void> {
  const deadline = Date.now() + ms;
  while (groupRunning(pgid) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
}

function signalGroup(pid: number, signal: NodeJS.Signals): void {
  try {
    process.kill(-pid, signal);
  } catch {
    // the group is already gone
  }
}
