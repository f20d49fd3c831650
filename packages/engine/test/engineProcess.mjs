/**
 * Helpers shared by the end-to-end test and the bench: a private copy of the
 * fixture project, the engine CLI as a child process, and a process census
 * that proves nothing of ours is left running.
 */
import { spawn, execFileSync } from "node:child_process";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const WebSocket = require("ws");

const here = path.dirname(new URL(import.meta.url).pathname);
export const ENGINE_CLI = path.resolve(here, "..", "dist", "cli", "index.js");
export const FIXTURE = path.resolve(here, "..", "..", "..", "fixtures", "workspace");
const SKIP = new Set(["node_modules", ".next", ".plivar", ".git"]);

export function fixtureAvailable() {
  return fs.existsSync(path.join(FIXTURE, "node_modules", "next", "package.json"));
}

/** Why a test of the fixture cannot run here (for needsEnvironment), or false. */
export function fixtureMissing() {
  return !fixtureAvailable() && "fixtures/workspace's packages are not installed (run scripts/setup)";
}

function copyTree(from, to) {
  fs.mkdirSync(to, { recursive: true });
  for (const e of fs.readdirSync(from, { withFileTypes: true })) {
    if (SKIP.has(e.name)) continue;
    const src = path.join(from, e.name);
    const dst = path.join(to, e.name);
    if (e.isDirectory()) copyTree(src, dst);
    else if (e.isSymbolicLink()) fs.symlinkSync(fs.readlinkSync(src), dst);
    else fs.copyFileSync(src, dst);
  }
}

/**
 * A copy of the fixture (or of another installed project, `from`) in a fresh
 * 0700 directory, committed to a throwaway git repository so that a test can
 * ask git what changed. node_modules is a tree of hard links where the file
 * system allows it (a symlink would point Turbopack outside the project
 * root); a plain copy otherwise.
 */
export function copyFixture(from = FIXTURE) {
  const dir = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), "plivar-fixture-")));
  fs.chmodSync(dir, 0o700);
  copyTree(from, dir);
  const modules = path.join(from, "node_modules");
  try {
    execFileSync("cp", ["-al", modules, path.join(dir, "node_modules")], { stdio: "ignore" });
  } catch {
    fs.rmSync(path.join(dir, "node_modules"), { recursive: true, force: true });
    execFileSync("cp", ["-a", modules, path.join(dir, "node_modules")], { stdio: "ignore" });
  }
  const git = (...args) => execFileSync("git", ["-c", "user.name=plivar-test", "-c", "user.email=test@localhost", ...args], { cwd: dir, stdio: "pipe" });
  git("init", "-q");
  git("add", "-A");
  git("commit", "-q", "-m", "fixture");
  return {
    dir,
    gitStatus: () => execFileSync("git", ["status", "--porcelain", "--untracked-files=all"], { cwd: dir, encoding: "utf8" }),
    cleanup: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

/** Every process whose process group is `pgid`, or whose cwd lies under `dir`. */
export function processesOf({ pgid, dirs = [] }) {
  const found = [];
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (fields[0] === "Z" || fields[0] === "X") continue; // ended, only waiting to be reaped
      const group = Number(fields[2]);
      let cwd = "";
      try {
        cwd = fs.readlinkSync(`/proc/${name}/cwd`);
      } catch {
        // exited or not ours to read
      }
      if ((pgid && group === pgid) || dirs.some((d) => cwd === d || cwd.startsWith(d + "/"))) {
        found.push({ pid: Number(name), cmd: fs.readFileSync(`/proc/${name}/cmdline`, "utf8").replace(/\0/g, " ").trim(), cwd });
      }
    } catch {
      // process ended while we looked
    }
  }
  return found;
}

/** The engine's access token, as tools of the same user read it. */
export function readToken(dir) {
  return fs.readFileSync(path.join(dir, ".plivar", "engine", "engine.token"), "utf8").trim();
}

/** Starts the engine CLI for `dir` and resolves once it listens. */
export async function startEngine(dir, { env = {}, timeoutMs = 120000, lifeline = false } = {}) {
  const output = [];
  const portFile = path.join(dir, ".plivar", "engine", "engine.port");
  // A killed engine leaves its port file: only the new engine's may end the wait below.
  fs.rmSync(portFile, { force: true });
  // With a lifeline, the engine's standard input is a pipe held by this process, as the app holds it.
  const child = spawn(process.execPath, [ENGINE_CLI, "start", dir], {
    cwd: dir,
    env: { ...process.env, ...env, ...(lifeline ? { PLIVAR_ENGINE_LIFELINE: "stdin" } : {}) },
    stdio: [lifeline ? "pipe" : "ignore", "pipe", "pipe"],
  });
  child.stdout.on("data", (d) => output.push(String(d)));
  child.stderr.on("data", (d) => output.push(String(d)));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`engine exited early:\n${output.join("")}`);
    try {
      const port = Number.parseInt(fs.readFileSync(portFile, "utf8").trim(), 10);
      if (port > 0) return { child, port, token: readToken(dir), output, exited, devServerPid: () => Number([...output.join("").matchAll(/Started next dev \(pid (\d+)\)/g)].at(-1)?.[1] ?? 0) };
    } catch {
      // not yet written
    }
    if (Date.now() > deadline) {
      child.kill("SIGKILL");
      throw new Error(`engine wrote no port file:\n${output.join("")}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** A WebSocket client of a started engine that keeps every message and waits for matching ones. */
export function connectEvents({ port, token }) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://localhost:${port}/ws`, { headers: { Authorization: `Bearer ${token}` } });
    const messages = [];
    const waiters = new Set();
    ws.on("message", (data) => {
      const msg = JSON.parse(String(data));
      msg.receivedAt = performance.now();
      messages.push(msg);
      for (const w of [...waiters]) if (w.match(msg)) {
        waiters.delete(w);
        w.resolve(msg);
      }
    });
    ws.on("error", reject);
    ws.on("open", () =>
      resolve({
        ws,
        messages,
        waitFor(match, timeoutMs = 60000, since = 0) {
          const found = messages.slice(since).find(match);
          if (found) return Promise.resolve(found);
          return new Promise((res, rej) => {
            const w = { match, resolve: res };
            waiters.add(w);
            setTimeout(() => {
              if (waiters.delete(w)) rej(new Error(`timed out waiting for a message; last ones: ${JSON.stringify(messages.slice(-5))}`));
            }, timeoutMs).unref();
          });
        },
        close: () => ws.close(),
      }),
    );
  });
}

/**
 * Loads `route` from the engine's dev server as the canvas does. A page the
 * dev server could not render yet (asked for before it had read its routes,
 * as on a busy machine) is loaded again once the engine reports that it
 * renders, which is when the canvas loads it again; a redirect is never
 * followed. A failed page never reported fails the test with `context()`.
 */
export async function loadAsCanvas(events, origin, route, context = () => "") {
  const load = async () => {
    const res = await fetch(origin + route, { redirect: "manual" });
    return { status: res.status, location: res.headers.get("location"), html: await res.text() };
  };
  const since = events.messages.length;
  const page = await load();
  if (page.status < 400) return page;
  await events
    .waitFor((m) => m.type === "route:recovered" && m.payload.path === route, 120000, since)
    .catch((e) => {
      throw new Error(`${route} answered ${page.status} and was never reported to render (${e.message}):\n${context()}`);
    });
  return load();
}

/** One API call to a started engine, with its access token. */
export async function api({ port, token }, method, p, body) {
  const res = await fetch(`http://localhost:${port}${p}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

/** Stops the engine with SIGTERM and waits for its exit. */
export async function stopEngine(engine, timeoutMs = 60000) {
  if (engine.child.exitCode === null && engine.child.signalCode === null) engine.child.kill("SIGTERM");
  const timer = new Promise((r) => setTimeout(() => r("timeout"), timeoutMs).unref());
  const result = await Promise.race([engine.exited, timer]);
  if (result === "timeout") {
    engine.child.kill("SIGKILL");
    // The engine failed to stop its dev server: end that group ourselves.
    const devPid = engine.devServerPid();
    if (devPid > 0) {
      try {
        process.kill(-devPid, "SIGKILL");
      } catch {
        // already gone
      }
    }
    throw new Error(`engine did not exit within ${timeoutMs} ms after SIGTERM`);
  }
  return result;
}
