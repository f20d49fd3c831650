#!/usr/bin/env node
// Launch → editor ready for the built application on a fresh copy of
// fixtures/workspace (node_modules present), started the way UI tests start
// it (PLIVAR_UI_TEST_PROJECT), split by the application's diagnostic log:
//   engine start    launch → the engine published its port (application
//                   start-up, window, folder check, engine process start)
//   dev server      → "engine:ready" (the project's `next dev` answers)
//   first tree      → the page's first element tree reached the application
//                   (page load and first compile in the canvas)
//   configured      → the progress screen gave way to the editor (includes
//                   the application's fixed 2 s preview warm-up)
// Each run gets its own copy, so every run is a cold open. Prints figures;
// asserts nothing about them.
//
// Usage (needs a display):
//   scripts/with-xvfb node bench/app/launch-bench.mjs [--runs N] [--executable build/bin/plivar]
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { spawn } from "node:child_process";
import { fileURLToPath } from "node:url";
import { copyFixture, fixtureAvailable, processesOf } from "../../packages/engine/test/engineProcess.mjs";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
}

function findExecutable() {
  const given = arg("executable", null);
  if (given) return path.resolve(given);
  for (const candidate of ["build/bin/plivar"]) {
    const full = path.join(ROOT, candidate);
    if (fs.existsSync(full)) return full;
  }
  return null;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function readLog(file) {
  let text = "";
  try {
    text = fs.readFileSync(file, "utf8");
  } catch {
    return [];
  }
  const events = [];
  for (const line of text.split("\n")) {
    if (!line.trim()) continue;
    try {
      events.push(JSON.parse(line));
    } catch {
      // a line still being written
    }
  }
  return events;
}

const at = (events, category) => {
  const event = events.find((e) => e.category === category);
  return event ? Date.parse(event.timestamp) : null;
};

async function oneRun(executable, index) {
  const copy = copyFixture();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "plivar-launch-bench-"));
  const log = path.join(scratch, "app.jsonl");
  const env = { ...process.env };
  for (const name of Object.keys(env)) if (name.startsWith("PLIVAR_")) delete env[name];
  Object.assign(env, {
    PLIVAR_UI_TEST_PROJECT: copy.dir,
    PLIVAR_UI_TEST_APP_LOG: log,
    PLIVAR_CONFIG_DIR: path.join(scratch, "config"),
  });
  const output = fs.openSync(path.join(scratch, "output.txt"), "w");
  const launched = Date.now();
  const app = spawn(executable, [], { env, stdio: ["ignore", output, output] });
  let exited = null;
  app.on("exit", (code, signal) => (exited = { code, signal }));

  let events = [];
  const deadline = launched + 300000;
  while (Date.now() < deadline && !exited) {
    events = readLog(log);
    if (events.some((e) => e.category === "navigation.preview.configured" || e.category === "project.open.failed")) break;
    await sleep(50);
  }

  app.kill("SIGTERM");
  while (!exited) await sleep(50);
  fs.closeSync(output);
  const leftovers = processesOf({ dirs: [copy.dir] });
  copy.cleanup();

  const port = at(events, "engine.start.port-ready");
  const ready = at(events, "engine.ready");
  const tree = at(events, "navigation.preview.first-tree");
  const configured = at(events, "navigation.preview.configured");
  if (!port || !ready || !tree || !configured) {
    console.error(`run ${index}: the editor was not reached; see ${scratch}`);
    return null;
  }
  fs.rmSync(scratch, { recursive: true, force: true });
  return {
    engineStart: port - launched,
    devServer: ready - port,
    firstTree: tree - ready,
    configured: configured - tree,
    total: configured - launched,
    exit: exited.code,
    leftovers: leftovers.length,
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const runs = Number.parseInt(arg("runs", "5"), 10);
const executable = findExecutable();
if (!executable) {
  console.error("No built plivar found; build first (scripts/build) or pass --executable.");
  process.exit(2);
}
if (!process.env.DISPLAY) {
  console.error("No display; run under scripts/with-xvfb.");
  process.exit(2);
}
if (!fixtureAvailable()) {
  console.error("fixtures/workspace is not installed; run scripts/setup first.");
  process.exit(2);
}

const columns = ["engineStart", "devServer", "firstTree", "configured", "total"];
const pad = (text, width) => String(text).padStart(width);
console.log(`${executable}, ${runs} cold runs on a copy of fixtures/workspace (ms)`);
console.log(["run", "engine start", "dev server", "first tree", "configured", "launch→editor", "exit"].map((h, i) => pad(h, i ? 14 : 4)).join(""));
const results = [];
for (let index = 1; index <= runs; ++index) {
  const result = await oneRun(executable, index);
  if (!result) continue;
  results.push(result);
  const warning = result.leftovers ? `  (${result.leftovers} processes left in the copy)` : "";
  console.log([pad(index, 4), ...columns.map((c) => pad(result[c], 14)), pad(result.exit, 14)].join("") + warning);
}
if (results.length) {
  console.log([pad("med", 4), ...columns.map((c) => pad(median(results.map((r) => r[c])), 14))].join(""));
}
