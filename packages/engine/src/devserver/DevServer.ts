import { spawn, ChildProcess } from "node:child_process";
import * as fs from "node:fs";
import * as http from "node:http";
import * as net from "node:net";

/** Environment for a child: ours, less anything that looks like a test secret. */
export function childEnvironment(extra: Record<string, string>): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = {};
  for (const [k, v] of Object.entries(process.env)) {
    if (/^PLIVAR_.*PASSWORD/i.test(k)) continue;
    env[k] = v;
  }
  return { ...env, ...extra };
}

export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const addr = srv.address();
      const port = typeof addr === "object" && addr ? addr.port : 0;
      srv.close(() => resolve(port));
    });
  });
}

/**
 * The project's `next dev`, in a process group of its own so that stopping
 * it ends Next.js's workers too. Its output goes straight to the log file.
 */
export class DevServer {
  private child?: ChildProcess;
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
    return this.child?.pid;
  }

  start(): void {
    const fd = fs.openSync(this.opts.logPath, "a");
    try {
      this.child = spawn(process.execPath, [this.opts.nextBin, "dev", "-p", String(this.opts.port), "-H", "127.0.0.1"], {
        cwd: this.opts.cwd,
        env: this.opts.env,
        detached: true,
        stdio: ["ignore", fd, fd],
      });
    } finally {
      fs.closeSync(fd);
    }
    this.exitPromise = new Promise((resolve) => {
      this.child!.on("exit", (code, signal) => {
        this.exited = true;
        resolve();
        if (!this.stopping) {
          this.opts.onUnexpectedExit(signal ? `The development server was ended by ${signal}.` : `The development server exited with code ${code}.`);
        }
      });
      this.child!.on("error", (err) => {
        this.exited = true;
        resolve();
        if (!this.stopping) this.opts.onUnexpectedExit(`The development server could not be started: ${err.message}`);
      });
    });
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

  /** Asks for a page without waiting for it (Next.js compiles a route on its first request). */
  requestInBackground(pathname: string): void {
    const req = http.request({ host: "127.0.0.1", port: this.opts.port, path: pathname, method: "GET", timeout: 120000 }, (res) => res.resume());
    req.on("error", () => undefined);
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
    const pid = this.child?.pid;
    if (!pid) return;
    const signalGroup = (sig: NodeJS.Signals): void => {
      try {
        process.kill(-pid, sig);
      } catch {
        // group already gone
      }
    };
    signalGroup("SIGTERM");
    const timer = new Promise<void>((r) => setTimeout(r, graceMs).unref());
    await Promise.race([this.exitPromise, timer]);
    // Workers may outlive the leader for a moment: make sure the group is empty.
    signalGroup("SIGKILL");
  }
}
