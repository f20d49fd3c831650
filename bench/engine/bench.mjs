#!/usr/bin/env node
// Engine figures on a private copy of fixtures/workspace:
//   - start → "engine:ready" (engine process spawned until the dev server answers)
//   - POST /api/edit → "index:updated" for the edited file, p50/p95 over N edits
//   - move and copy-paste round trips (request → "index:updated" of every
//     written file), p50/p95 over M rounds each, the files restored after
//     every round (restores are not timed)
// Usage: node bench/engine/bench.mjs [--edits N] [--rounds M] [--mode adapter|shadow]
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
const rounds = Number.parseInt(arg("rounds", "30"), 10);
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
  events = await connectEvents(engine);
  const ready = await events.waitFor((m) => m.type === "engine:ready", 120000);
  const tReady = ready.receivedAt;

  // First render compiles the page; not part of the edit figures.
  const tFetch = performance.now();
  const html = await (await fetch(ready.payload.devServerUrl + "/")).text();
  const tFirstPage = performance.now();

  // An element of the page itself (not the layout), as a user would pick.
  let target;
  for (const oid of new Set([...html.matchAll(/data-oid="([A-Za-z0-9_-]+)"/g)].map((m) => m[1]))) {
    const c = await api(engine, "GET", `/api/class-edit-target/${oid}`);
    const file = (await api(engine, "GET", `/api/resolve/${oid}`)).body.file;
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
    const r = await api(engine, "POST", "/api/edit", { oid: target.oid, className });
    if (r.status !== 200) throw new Error(`edit ${i} failed: ${JSON.stringify(r.body)}`);
    const msg = await events.waitFor((m) => m.type === "index:updated" && m.payload.file === target.file, 10000, since);
    samples.push(msg.receivedAt - start);
  }
  await api(engine, "POST", "/api/history/restore", { files: [{ file: target.file, content: original }] });

  samples.sort((a, b) => a - b);
  const f = (ms) => `${ms.toFixed(1)} ms`;

  // Structural round trips on the fixture's scenario elements.
  const elements = async (rel) => (await api(engine, "GET", `/api/file/${encodeURIComponent(rel)}`)).body.elements;
  const nth = async (rel, component, n = 0) => (await elements(rel)).filter((e) => e.component === component)[n].oid;
  const PAGE = "src/app/page.tsx";
  const ASSETS = "src/components/assets-dashboard-stats.tsx";
  const HELPER = "src/components/helper-dashboard-stats.tsx";
  const pageArticles = (await elements(PAGE)).filter((e) => e.component === "article");
  const kinds = [
    ["move, same file", "/api/move", { oid: pageArticles[0].oid, targetParentOid: await nth(PAGE, "section", 0), insertBeforeOid: pageArticles[2].oid }],
    ["move, across files", "/api/move", { oid: await nth(ASSETS, "article"), targetParentOid: await nth(PAGE, "section", 2) }],
    ["copy-paste, exact", "/api/copy-paste", { sourceOid: await nth(ASSETS, "article"), targetParentOid: await nth(PAGE, "section", 1), fallbackTagName: "article" }],
    ["copy-paste, fallback", "/api/copy-paste", { sourceOid: await nth(HELPER, "article"), targetParentOid: await nth(PAGE, "section", 1), fallbackTagName: "article", fallbackClassName: "rounded-xl", fallbackTextContent: "Net revenue" }],
  ];
  const structural = [];
  for (const [label, endpoint, body] of kinds) {
    const times = [];
    for (let i = 0; i < rounds; i++) {
      const originals = Object.fromEntries([PAGE, ASSETS, HELPER].map((rel) => [rel, fs.readFileSync(path.join(copy.dir, rel), "utf8")]));
      const since = events.messages.length;
      const start = performance.now();
      const r = await api(engine, "POST", endpoint, { ...body, ...(endpoint === "/api/move" ? { traceId: `bench-${i}` } : {}) });
      if (r.status !== 200) throw new Error(`${label} ${i} failed: ${JSON.stringify(r.body)}`);
      const written = [...new Set([r.body.file, r.body.sourceFile].filter((rel) => rel && fs.readFileSync(path.join(copy.dir, rel), "utf8") !== originals[rel]))];
      let last = start;
      for (const rel of written) last = Math.max(last, (await events.waitFor((m) => m.type === "index:updated" && m.payload.file === rel, 10000, since)).receivedAt);
      times.push(last - start);
      const back = events.messages.length;
      await api(engine, "POST", "/api/history/restore", { files: written.map((rel) => ({ file: rel, content: originals[rel] })) });
      for (const rel of written) await events.waitFor((m) => m.type === "index:updated" && m.payload.file === rel, 10000, back);
    }
    times.sort((a, b) => a - b);
    structural.push([label, times]);
  }

  console.log(`engine bench (${mode} mode, ${edits} edits of ${target.file}, ${rounds} rounds per structural edit)`);
  console.log(`  start → port file:             ${f(tPort - t0)}`);
  console.log(`  start → engine:ready:          ${f(tReady - t0)}`);
  console.log(`  first page render after ready: ${f(tFirstPage - tFetch)}`);
  console.log(`  POST /api/edit → index:updated p50: ${f(percentile(samples, 50))}`);
  console.log(`  POST /api/edit → index:updated p95: ${f(percentile(samples, 95))}`);
  console.log(`  (min ${f(samples[0])}, max ${f(samples[samples.length - 1])})`);
  for (const [label, times] of structural) {
    console.log(`  ${label.padEnd(22)} → index:updated p50 ${f(percentile(times, 50))}, p95 ${f(percentile(times, 95))}`);
  }
} finally {
  try {
    events?.close();
    if (engine) await stopEngine(engine);
  } finally {
    copy.cleanup();
  }
}
