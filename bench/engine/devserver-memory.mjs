#!/usr/bin/env node
// Memory of the engine's `next dev` against plain `next dev` at the same
// point, without the application: each run starts on a fresh copy of
// fixtures/workspace, asks for "/" until it answers 200, waits --settle ms
// (for the compile's last work and the loader pools to finish), then reads
// RSS and PSS of every process (smaps_rollup). The engine's side is every
// process the engine started, all of `next dev` and whatever sits between;
// the engine itself is left out (the launch bench reports it). Plain and
// engine runs alternate, so a busy machine weighs on both alike.
//
// Prints each process of each run, the totals, their medians and the ratio
// of the engine's `next dev` to the plain one; asserts nothing about them.
//
// Usage: node bench/engine/devserver-memory.mjs [--runs 3] [--settle 3000]
// Needs `scripts/setup` (the engine built and the fixture installed).
import * as fs from "node:fs";
import * as http from "node:http";
import * as path from "node:path";
import { spawn } from "node:child_process";
import { copyFixture, fixtureAvailable, startEngine, stopEngine } from "../../packages/engine/test/engineProcess.mjs";
import { treeBreakdown } from "../app/procstats.mjs";

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
}

const runs = Number.parseInt(arg("runs", "3"), 10);
const settleMs = Number.parseInt(arg("settle", "3000"), 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function statusOf(port, pathname) {
  return new Promise((resolve) => {
    const req = http.get({ host: "127.0.0.1", port, path: pathname, timeout: 120000 }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
    });
    req.on("error", () => resolve(0));
    req.on("timeout", () => req.destroy());
  });
}

async function firstPage(port) {
  const deadline = Date.now() + 300000;
  while (Date.now() < deadline) {
    if ((await statusOf(port, "/")) === 200) return true;
    await sleep(50);
  }
  return false;
}

/** A port nobody listens on now, from the kernel. */
function freePort() {
  return new Promise((resolve, reject) => {
    const srv = http.createServer();
    srv.on("error", reject);
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function plainRun() {
  const copy = copyFixture();
  const port = await freePort();
  const child = spawn(process.execPath, [path.join(copy.dir, "node_modules/next/dist/bin/next"), "dev", "-p", String(port), "-H", "127.0.0.1"], {
    cwd: copy.dir,
    env: { ...process.env, NEXT_TELEMETRY_DISABLED: "1" },
    detached: true,
    stdio: "ignore",
  });
  const exited = new Promise((r) => child.on("exit", r));
  try {
    if (!(await firstPage(port))) return null;
    await sleep(settleMs);
    return treeBreakdown(child.pid);
  } finally {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // gone
    }
    await Promise.race([exited, sleep(5000)]);
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // gone
    }
    copy.cleanup();
  }
}

async function engineRun() {
  const copy = copyFixture();
  let engine;
  try {
    engine = await startEngine(copy.dir);
    const portFile = path.join(copy.dir, ".plivar", "engine", "dev-server.port");
    const port = Number.parseInt(fs.readFileSync(portFile, "utf8").trim(), 10);
    if (!(await firstPage(port))) return null;
    await sleep(settleMs);
    return treeBreakdown(engine.child.pid).filter((p) => p.pid !== engine.child.pid);
  } finally {
    if (engine) await stopEngine(engine).catch((e) => console.error(e.message));
    copy.cleanup();
  }
}

function totalOf(rows) {
  return rows.reduce((a, r) => ({ rss: a.rss + r.rss, pss: a.pss + r.pss }), { rss: 0, pss: 0 });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

if (!fixtureAvailable()) {
  console.error("fixtures/workspace is not installed (run scripts/setup)");
  process.exit(1);
}
const load = () => fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
console.log(`next dev after its first "/" + ${settleMs} ms, ${runs} alternating runs each (MiB RSS/PSS); load average ${load()}`);
const totals = { plain: [], engine: [] };
for (let i = 1; i <= runs; i++) {
  for (const [side, run] of i % 2 ? [["plain", plainRun], ["engine", engineRun]] : [["engine", engineRun], ["plain", plainRun]]) {
    const rows = await run();
    if (!rows) {
      console.log(`run ${i}, ${side}: "/" never answered 200`);
      continue;
    }
    const total = totalOf(rows);
    totals[side].push(total);
    console.log(`run ${i}, ${side}: ${total.rss}/${total.pss} in ${rows.length} processes (load ${load()})`);
    for (const r of rows) console.log(`  ${`${r.rss}/${r.pss}`.padStart(9)}  ${r.cmd}`);
  }
}
const med = (side, key) => median(totals[side].map((t) => t[key]));
if (totals.plain.length && totals.engine.length) {
  console.log(`medians: plain ${med("plain", "rss")}/${med("plain", "pss")}, engine's ${med("engine", "rss")}/${med("engine", "pss")}`);
  console.log(`ratio engine's / plain: RSS ${(med("engine", "rss") / med("plain", "rss")).toFixed(2)}, PSS ${(med("engine", "pss") / med("plain", "pss")).toFixed(2)}`);
}
