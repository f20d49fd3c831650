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

function listensOn(port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(port, "127.0.0.1", () => {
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

/**
 * The project's `next dev`, in a process group of its own so that stopping
 * it ends Next.js's workers too, started through a supervisor (see
 * supervisor.ts) that ends the group when this process ends, however it
 * ends. Its output goes straight to the log file. `pid` is the group's
 * leader, the `next dev` process itself.
 */
export class DevServer {
  private supervisor?: ChildProcess;
  private leader?: number;
  private exited = false;
  private stopping = false;
  private exitPromise?: Promise<void>;

  constructor(
    private readonly opts: {
      cwd: string;
      nextBin: string;
      port: number;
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
    try {
      this.supervisor = spawn(process.execPath, [path.join(__dirname, "supervisor.js"), this.opts.nextBin, "dev", "-p", String(this.opts.port), "-H", "127.0.0.1"], {
        cwd: this.opts.cwd,
        env: this.opts.env,
        stdio: ["ignore", fd, fd, "ipc"],
        // Out of the engine's process group: a SIGKILL sent to that group
        // must not take the supervisor before it has stopped the dev server.
        detached: true,
      });
    } finally {
      fs.closeSync(fd);
    }
    const supervisor = this.supervisor;
    let started: () => void = () => {};
    const running = new Promise<void>((resolve) => (started = resolve));
    this.exitPromise = new Promise((resolve) => {
      let reported = false;
      let leaderEnded = false;
      const ended = (description: string): void => {
        this.exited = true;
        started();
        resolve();
        if (!reported && !this.stopping) this.opts.onUnexpectedExit(description);
        reported = true;
      };
      supervisor.on("message", (message: { type?: string; pid?: number; code?: number | null; signal?: string | null; error?: string }) => {
        if (message.type === "started" && typeof message.pid === "number") {
          this.leader = message.pid;
          started();
        } else if (message.type === "exited") {
          leaderEnded = true;
          if (message.error) ended(`The development server could not be started: ${message.error}`);
          else ended(message.signal ? `The development server was ended by ${message.signal}; its remaining processes were stopped.` : `The development server exited with code ${message.code}; its remaining processes were stopped.`);
        }
      });
      // "close", not "exit": it comes after the channel's last message, so a
      // leader's end the supervisor reported is never taken for its own.
      supervisor.on("close", (code, signal) => {
        // A supervisor that ends before its leader leaves the group with no
        // one to stop it; the engine still holds the group's id, so it does.
        if (!leaderEnded && !this.stopping && this.leader) void this.stopGroup(this.leader, 3000);
        ended(`The development server's supervisor ended (${signal ?? `code ${code}`}); the development server was stopped.`);
      });
      supervisor.on("error", (err) => ended(`The development server could not be started: ${err.message}`));
    });
    return running;
  }

  /**
   * Waits until the dev server answers HTTP (any status counts): Next.js holds
   * requests until its handlers are ready. A missing static chunk is answered
   * without compiling a page, unlike an unknown route (the not-found page).
   */
  async waitUntilAnswering(signal: { cancelled: boolean }): Promise<boolean> {
    while (!signal.cancelled && !this.exited) {
      const ok = await new Promise<boolean>((resolve) => {
        const req = http.request({ host: "127.0.0.1", port: this.opts.port, path: "/_next/static/chunks/plivar-ready-probe.js", method: "GET", timeout: 30000 }, (res) => {
          res.resume();
          resolve(true);
        });
        req.on("error", () => resolve(false));
        req.on("timeout", () => {
          req.destroy();
          resolve(false);
        });
        req.end();
      });
      if (ok) return true;
      await new Promise((r) => setTimeout(r, 50));
    }
    return false;
  }

  /**
   * Asks for a page without waiting for it (Next.js compiles a route on its
   * first request); `settled` runs once, when the page has been read or the
   * request failed.
   */
  requestInBackground(pathname: string, settled?: () => void): void {
    let done = false;
    const settle = () => {
      if (done) return;
      done = true;
      settled?.();
    };
    const req = http.request({ host: "127.0.0.1", port: this.opts.port, path: pathname, method: "GET", timeout: 120000 }, (res) => {
      res.on("end", settle);
      res.on("error", settle);
      res.resume();
    });
    req.on("error", settle);
    req.on("close", settle);
    req.on("timeout", () => req.destroy());
    req.end();
  }

  /**
   * SIGTERM to the whole group, SIGKILL to it after `graceMs`. The grace is
   * shorter than the app's own 5 s escalation against the engine, so the dev
   * server's group is gone before the engine itself can be killed.
   */
  async stop(graceMs = 3000): Promise<void> {
    this.stopping = true;
    const pid = this.leader;
    if (!pid) {
      this.supervisor?.kill("SIGKILL");
      return;
    }
    await this.stopGroup(pid, graceMs, this.exitPromise);
    this.supervisor?.kill("SIGKILL");
  }

  /**
   * SIGTERM to the leader's group, SIGKILL after `graceMs`, or sooner once the
   * supervisor reports the leader's end (`exited`). Without a supervisor
   * nothing reports it, so the grace is waited out.
   */
  private async stopGroup(pid: number, graceMs: number, exited?: Promise<void>): Promise<void> {
    signalGroup(pid, "SIGTERM");
    const timer = new Promise<void>((r) => setTimeout(r, graceMs).unref());
    await Promise.race(exited ? [exited, timer] : [timer]);
    // Workers may outlive the leader for a moment: make sure the group is empty.
    signalGroup(pid, "SIGKILL");
  }
}

function signalGroup(pid: number, signal: NodeJS.Signals): void {
  try {
    process.kill(-pid, signal);
  } catch {
    // the group is already gone
  }
}
