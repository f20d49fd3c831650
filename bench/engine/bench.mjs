#!/usr/bin/env node
// Engine figures on a private copy of fixtures/workspace:
//   - start → "engine:ready" (engine process spawned until the dev server answers)
//   - POST /api/edit → "index:updated" for the edited file, p50/p95 over N edits
// Usage: node bench/engine/bench.mjs [--edits N] [--mode adapter|shadow]
// Needs `npm ci && npm run build` in packages/engine and an installed fixture.
import * as fs from "node:fs";
import * as path from "node:path";
import { performance } from "node:perf_hooks";
import { api, connectEvents, copyFixture, fixtureAvailable, startEngine, stopEngine } from "../../packages/engine/test/engineProcess.mjs";

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i >= 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  const rank = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[rank];
}

const edits = Number.parseInt(arg("edits", "50"), 10);
const mode = arg("mode", "adapter");

if (!fixtureAvailable()) {
  console.error("fixtures/workspace is not installed; run scripts/setup first.");
  process.exit(2);
}

const copy = copyFixture();
let engine;
let events;
try {
  const t0 = performance.now();
  engine = await startEngine(copy.dir, { env: { PLIVAR_ENGINE_INSTRUMENTATION: mode === "shadow" ? "shadow" : "" } });
  const tPort = performance.now();
  events = await connectEvents(engine.port);
  const ready = await events.waitFor((m) => m.type === "engine:ready", 120000);
  const tReady = ready.receivedAt;

  // First render compiles the page; not part of the edit figures.
  const tFetch = performance.now();
  const html = await (await fetch(ready.payload.devServerUrl + "/")).text();
  const tFirstPage = performance.now();

  // An element of the page itself (not the layout), as a user would pick.
  let target;
  for (const oid of new Set([...html.matchAll(/data-oid="([A-Za-z0-9_-]+)"/g)].map((m) => m[1]))) {
    const c = await api(engine.port, "GET", `/api/class-edit-target/${oid}`);
    const file = (await api(engine.port, "GET", `/api/resolve/${oid}`)).body.file;
    if (c.body.editable && c.body.value && (!target || (/\/page\.[jt]sx$/.test(file) && !/\/page\.[jt]sx$/.test(target.file)))) {
      target = { oid, className: c.body.value, file };
    }
  }
  if (!target) throw new Error("no editable element on the home page");
  const original = fs.readFileSync(path.join(copy.dir, target.file), "utf8");

  const samples = [];
  for (let i = 0; i < edits; i++) {
    const since = events.messages.length;
    const className = i % 2 === 0 ? `${target.className} bench-${i}` : target.className;
    const start = performance.now();
    const r = await api(engine.port, "POST", "/api/edit", { oid: target.oid, className });
    if (r.status !== 200) throw new Error(`edit ${i} failed: ${JSON.stringify(r.body)}`);
    const msg = await events.waitFor((m) => m.type === "index:updated" && m.payload.file === target.file, 10000, since);
    samples.push(msg.receivedAt - start);
  }
  await api(engine.port, "POST", "/api/history/restore", { files: [{ file: target.file, content: original }] });

  samples.sort((a, b) => a - b);
  const f = (ms) => `${ms.toFixed(1)} ms`;
  console.log(`engine bench (${mode} mode, ${edits} edits of ${target.file})`);
  console.log(`  start → port file:             ${f(tPort - t0)}`);
  console.log(`  start → engine:ready:          ${f(tReady - t0)}`);
  console.log(`  first page render after ready: ${f(tFirstPage - tFetch)}`);
  console.log(`  POST /api/edit → index:updated p50: ${f(percentile(samples, 50))}`);
  console.log(`  POST /api/edit → index:updated p95: ${f(percentile(samples, 95))}`);
  console.log(`  (min ${f(samples[0])}, max ${f(samples[samples.length - 1])})`);
} finally {
  try {
    events?.close();
    if (engine) await stopEngine(engine);
  } finally {
    copy.cleanup();
  }
}
