#!/usr/bin/env node
// Launch → editor ready for the built application on a fresh copy of
// fixtures/workspace (node_modules present), started the way UI tests start
// it (PLIVAR_UI_TEST_PROJECT), split by the application's diagnostic log:
//   engine start    launch → the engine published its port (application
//                   start-up, window, folder check, engine process start)
//   dev server      → "engine:ready" (the project's `next dev` answers)
//   first tree      → the page's first element tree reached the application
//                   (page load and first compile in the canvas), split in
//                   two: the canvas's load committed (the server's HTML
//                   arrived), then the page's client code loaded and run
//   configured      → the progress screen gave way to the editor (includes
//                   the application's fixed 2 s preview warm-up)
// Each run gets its own copy, so every run is a cold open. Per run it also
// counts the canvas's full page loads before "configured", the requests the
// development server logged per route (3 s after "configured", when the
// prefetch that follows it has gone out), and the memory (RSS/PSS) of the
// application, its WebKit processes, the engine and `next dev` at
// "configured". It also prints when the engine spawned `next dev` (the
// time stamp of the engine's first line in its log) and Next.js's own
// "Ready in" for both sides, which tells the time spent before the spawn
// from the development server's own.
//
// A run whose "configured" came from the application's configuring deadline
// (the page had not loaded in time) is marked and left out of the medians:
// its phases measure the deadline, not the open. The route warm-up before
// "configured" is printed from the application's log (when it started after
// the first tree and how long it took), as is the prefetch sent meanwhile.
//
// With --pair, each app run is paired with two cold references, each on its
// own fresh copy and each a plain `next dev` spawned by the bench: spawn →
// first 200 on "/" (the server's HTML), and spawn → "/" loaded in a WebKit
// view with its client code run (its `load` event fired and React's root
// committed; `build/bench/page-load-probe`, the same WebKitGTK the
// application uses), which is what a user without the application waits for.
// The order of the three rotates from pair to pair. The medians and the
// ratios of launch → configured, with and without the 2 s warm-up, to both
// references are printed, and the memory of the application's `next dev` at
// "configured" against plain `next dev` read at both references' ends (after
// the first 200, and after the browser has loaded the page's client code,
// which the canvas has loaded too by "configured").
//
// --extra-pages N adds N generated routes to every copy, the references' too.
// --project DIR measures an installed Next.js project (node_modules present)
// instead of the fixture: every run, the references' too, on a fresh copy of
// DIR. Its first route is "/", as the application's.
// --memory-detail prints the memory of every process of the application's
// `next dev` at "configured" and of plain `next dev` after its first page.
// Prints figures; asserts nothing about them.
//
// Usage (needs a display):
//   scripts/with-xvfb node bench/app/launch-bench.mjs [--runs N] [--pair] [--extra-pages N | --project DIR] [--memory-detail] [--executable build/bin/plivar]
import * as fs from "node:fs";
import * as http from "node:http";
import * as net from "node:net";
import * as os from "node:os";
import * as path from "node:path";
import { spawn } from "node:child_process";
import { appDevServerRoots, appMemory, treeBreakdown, treeMemory } from "./procstats.mjs";
import { ROOT, arg, at, checkedExecutable, copyProject, launchApp, median, projectArg, sleep } from "./benchSupport.mjs";

const WARMUP_MS = 2000;

function readText(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return "";
  }
}

/** Requests per route path in a `next dev` log ("GET /about 200 in 1.2s"). */
function routeRequests(logFile) {
  const counts = {};
  const text = readText(logFile);
  for (const match of text.matchAll(/^\s*GET (\/[^\s?]*)\S* \d{3} in /gm)) counts[match[1]] = (counts[match[1]] ?? 0) + 1;
  return counts;
}

/** `next dev`'s own start-up time ("✓ Ready in 1676ms"), or null. */
function readyIn(text) {
  const match = /Ready in (\d+(?:\.\d+)?)(m?s)/.exec(text);
  if (!match) return null;
  return Math.round(Number(match[1]) * (match[2] === "s" ? 1000 : 1));
}

/** When the engine spawned `next dev`: the time stamp of its first line in the log. */
function spawnedAt(text) {
  const match = /^\[plivar\] (\S+) instrumentation:/m.exec(text);
  return match ? Date.parse(match[1]) : null;
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function statusOf(port, pathname) {
  return new Promise((resolve) => {
    const req = http.get({ host: "127.0.0.1", port, path: pathname, timeout: 120000 }, (res) => {
      res.resume();
      res.on("end", () => resolve(res.statusCode));
    });
    req.on("error", () => resolve(null));
    req.on("timeout", () => {
      req.destroy();
      resolve(null);
    });
  });
}

async function stopGroup(child, exited) {
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // gone
  }
  const deadline = Date.now() + 5000;
  while (!exited() && Date.now() < deadline) await sleep(50);
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    // gone
  }
}

/** Plain `next dev` spawned on a fresh copy, in a process group of its own. */
async function spawnPlain() {
  const copy = copyProject(extraPages, project);
  const port = await freePort();
  const output = fs.openSync(path.join(copy.dir, "next-dev.log"), "w");
  const started = Date.now();
  const child = spawn(process.execPath, [path.join(copy.dir, "node_modules/next/dist/bin/next"), "dev", "-p", String(port), "-H", "127.0.0.1"], {
    cwd: copy.dir,
    env: { ...process.env, NEXT_TELEMETRY_DISABLED: "1" },
    detached: true,
    stdio: ["ignore", output, output],
  });
  let done = false;
  child.on("exit", () => (done = true));
  return {
    copy,
    port,
    started,
    child,
    exited: () => done,
    async stop() {
      await stopGroup(child, () => done);
      fs.closeSync(output);
      const nextReady = readyIn(readText(path.join(copy.dir, "next-dev.log")));
      copy.cleanup();
      return nextReady;
    },
  };
}

/** Plain `next dev` on a fresh copy: spawn → first 200 on "/". */
async function plainRun() {
  const { port, started, child, exited, stop } = await spawnPlain();
  const done = exited;
  let firstPage = null;
  // Polling "/" from the start: its compile begins as soon as the server takes requests.
  while (!done() && Date.now() - started < 300000) {
    if ((await statusOf(port, "/")) === 200) {
      firstPage = Date.now() - started;
      break;
    }
    await sleep(25);
  }
  const memory = firstPage ? treeMemory(child.pid) : null;
  if (firstPage && memoryDetail) printBreakdown("plain next dev after its first page", treeBreakdown(child.pid));
  const nextReady = await stop();
  return firstPage ? { firstPage, nextReady, memory } : null;
}

const PROBE = path.join(ROOT, "build/bench/page-load-probe");

/**
 * Plain `next dev` on a fresh copy and, started with it, "/" in a WebKit
 * view that retries until the server answers: spawn → the page loaded with
 * its client code run.
 */
async function browserRun() {
  const plain = await spawnPlain();
  const probe = spawn(PROBE, [`http://127.0.0.1:${plain.port}/`, "300"], { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  probe.stdout.on("data", (chunk) => (output += chunk));
  probe.stderr.resume();
  const code = await new Promise((resolve) => probe.on("exit", (c) => resolve(c)));
  const ready = /^ready (\d+) attempts (\d+)/m.exec(output);
  // What the server holds once a browser has loaded the page's client code too, as the canvas has by "configured".
  const memory = ready ? treeMemory(plain.child.pid) : null;
  if (ready && memoryDetail) printBreakdown("plain next dev after \"/\" loaded in WebKit", treeBreakdown(plain.child.pid));
  await plain.stop();
  if (code !== 0 || !ready) {
    console.error(`browser reference: no page (${output.trim() || `exit ${code}`})`);
    return null;
  }
  return { loaded: Number(ready[1]) - plain.started, attempts: Number(ready[2]), memory };
}

/** One line per process: RSS/PSS in MiB and its command line. */
function printBreakdown(title, processes) {
  console.log(`      ${title} (MiB RSS/PSS):`);
  for (const p of processes) console.log(`        ${String(p.rss).padStart(5)}/${String(p.pss).padEnd(5)} ${p.cmd}`);
}

/** The route warm-up events the application logged, in order. */
function warmupEvents(events) {
  return events.filter((e) => e.category === "navigation.preview.route-warmup").map((e) => ({ at: Date.parse(e.timestamp), name: e.metadata?.event, detail: e.metadata?.detail ?? "" }));
}

async function oneRun(executable, index) {
  const app = launchApp(executable, {}, { extraPages, project });
  let memory = null;
  const reached = await app.waitFor(["navigation.preview.configured", "project.open.failed"]);
  if (reached?.category === "navigation.preview.configured") {
    memory = appMemory(app.pid);
    if (memoryDetail) printBreakdown(`run ${index}: the engine's next dev at "configured"`, appDevServerRoots(app.pid).flatMap((pid) => treeBreakdown(pid)));
    // The prefetch that follows "configured" goes out meanwhile.
    await sleep(3000);
  }
  const events = app.events();
  const devServerLog = path.join(app.copy.dir, ".plivar", "engine", "dev-server.log");
  const requests = routeRequests(devServerLog);
  const devServerText = readText(devServerLog);
  const spawned = spawnedAt(devServerText);
  const port = at(events, "engine.start.port-ready");
  const ready = at(events, "engine.ready");
  const tree = at(events, "navigation.preview.first-tree");
  // The web process starts on a blank page: the page's own commit has an http address.
  const commit = events.find((e) => e.category === "navigation.canvas.load-committed" && /^https?:/.test(e.metadata?.url ?? ""));
  const committed = commit ? Date.parse(commit.timestamp) : null;
  const configuredEvent = events.find((e) => e.category === "navigation.preview.configured");
  const configured = configuredEvent ? Date.parse(configuredEvent.timestamp) : null;
  // Builds before the reason was logged said it in the message only.
  const reachedBy = configuredEvent?.metadata?.reachedBy ?? (/deadline/.test(configuredEvent?.message ?? "") ? "deadline" : null);
  const reachedEditor = port && ready && tree && configured;
  const { exit, leftovers } = await app.stop({ keepScratch: !reachedEditor });
  if (!reachedEditor) {
    console.error(`run ${index}: the editor was not reached; see ${app.scratch}`);
    return null;
  }
  const loads = events.filter((e) => e.category === "navigation.canvas.load-finished" && Date.parse(e.timestamp) <= configured).length;
  const warmups = warmupEvents(events).filter((e) => e.at <= configured);
  const finalStart = warmups.find((e) => e.name === "warmPreviewRoutesBeforeReady");
  const finalEnd = warmups.find((e) => e.name === "warmPreviewRoutesBeforeReadyCompleted");
  const ahead = warmups.find((e) => e.name === "prefetchRouteAheadOfWarmup");
  const prefetched = warmups.filter((e) => e.name === "prefetchRoutesRequested").reduce((n, e) => n + e.detail.split(",").filter(Boolean).length, 0);
  return {
    reachedBy,
    deadline: reachedBy === "deadline",
    finalWarmup: finalStart ? { after: finalStart.at - tree, took: finalEnd ? finalEnd.at - finalStart.at : null, route: finalStart.detail, requestedAhead: ahead?.detail === finalStart.detail ? ahead.at - tree : null } : null,
    prefetchedBefore: prefetched,
    engineStart: port - app.launched,
    devServer: ready - port,
    firstTree: tree - ready,
    served: committed && committed >= ready ? committed - ready : null,
    run: committed && committed >= ready ? tree - committed : null,
    configured: configured - tree,
    total: configured - app.launched,
    spawned: spawned ? spawned - app.launched : null,
    nextReady: readyIn(devServerText),
    loads,
    requests,
    memory,
    exit: exit.code,
    leftovers,
  };
}

const runs = Number.parseInt(arg("runs", "5"), 10);
const pair = process.argv.includes("--pair");
const extraPages = Number.parseInt(arg("extra-pages", "0"), 10);
const memoryDetail = process.argv.includes("--memory-detail");
const project = projectArg();
if (project && extraPages) {
  // The generated pages are built from the fixture's own components.
  console.error("--extra-pages works on the fixture only; leave out --project or --extra-pages.");
  process.exit(2);
}
const executable = checkedExecutable();
if (pair && !fs.existsSync(PROBE)) {
  console.error("No page-load-probe found; build it first (the bench target page-load-probe).");
  process.exit(2);
}

const columns = ["engineStart", "devServer", "firstTree", "configured", "total"];
const pad = (text, width) => String(text).padStart(width);
const requestText = (requests) =>
  Object.entries(requests)
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([route, count]) => `${route}×${count}`)
    .join(" ");
const memoryText = (m) => (m ? `app ${m.app.rss}/${m.app.pss}, web ${m.web.rss}/${m.web.pss}, engine ${m.engine.rss}/${m.engine.pss}, next dev ${m.devServer.rss}/${m.devServer.pss}` : "-");

console.log(`${executable}, ${runs} cold runs on copies of ${project ?? "fixtures/workspace"}${extraPages ? ` with ${extraPages} extra pages` : ""} (ms)${pair ? ", each paired with plain next dev and the browser reference" : ""}; load average ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}`);
console.log([...["run", "engine start", "dev server", "first tree", "configured", "launch→editor", "loads"].map((h, i) => pad(h, i ? 14 : 4)), ...(pair ? [pad("next dev", 14), pad("browser", 14)] : [])].join(""));
const results = [];
const excluded = [];
const plains = [];
const browsers = [];
for (let index = 1; index <= runs; ++index) {
  let plain = null;
  let browser = null;
  // Rotate the order, so no side always runs on a warmer machine.
  const order = pair ? [["app", "plain", "browser"], ["plain", "browser", "app"], ["browser", "app", "plain"]][(index - 1) % 3] : ["app"];
  let result = null;
  for (const side of order) {
    if (side === "app") result = await oneRun(executable, index);
    else if (side === "plain") plain = await plainRun();
    else browser = await browserRun();
  }
  if (plain) plains.push(plain);
  if (browser) browsers.push(browser);
  if (!result) continue;
  // "Configured" from the deadline measures the deadline, not the open.
  (result.deadline ? excluded : results).push(result);
  const warning = (result.leftovers ? `  (${result.leftovers} processes left in the copy)` : "") + (result.deadline ? "  (configured by the 30 s deadline: left out)" : "");
  console.log([pad(index, 4), ...columns.map((c) => pad(result[c], 14)), pad(result.loads, 14), ...(pair ? [pad(plain ? plain.firstPage : "-", 14), pad(browser ? browser.loaded : "-", 14)] : [])].join("") + warning);
  console.log(`      first tree: page served ${result.served ?? "-"} ms after "engine:ready", run ${result.run ?? "-"} ms more; configured reached by ${result.reachedBy ?? "-"}`);
  const final = result.finalWarmup;
  console.log(`      route warm-up before configured: ${final ? `${final.route} from ${final.after} ms after the first tree (requested ${final.requestedAhead ?? "-"} ms after it), took ${final.took ?? "-"} ms` : "none"}; routes asked for prefetch before configured (sent once it was reached) ${result.prefetchedBefore}`);
  console.log(`      requests: ${requestText(result.requests)}`);
  console.log(`      next dev spawned ${result.spawned ?? "-"} ms after launch, its own "Ready in" ${result.nextReady ?? "-"} ms${plain ? ` (plain: ${plain.nextReady ?? "-"} ms)` : ""}`);
  console.log(`      memory MiB (RSS/PSS): ${memoryText(result.memory)}${plain?.memory ? `; plain next dev ${plain.memory.rss}/${plain.memory.pss}` : ""}`);
}
if (excluded.length) console.log(`${excluded.length} run(s) reached "configured" by the configuring deadline and are left out below`);
if (results.length) {
  console.log([pad("med", 4), ...columns.map((c) => pad(median(results.map((r) => r[c])), 14)), pad(median(results.map((r) => r.loads)), 14)].join(""));
  const mem = (role, key) => median(results.filter((r) => r.memory).map((r) => r.memory[role][key]));
  console.log(`memory medians MiB (RSS/PSS): app ${mem("app", "rss")}/${mem("app", "pss")}, web processes ${mem("web", "rss")}/${mem("web", "pss")}, engine ${mem("engine", "rss")}/${mem("engine", "pss")}, next dev ${mem("devServer", "rss")}/${mem("devServer", "pss")}`);
  const knownValues = (key) => results.map((r) => r[key]).filter((v) => v !== null);
  if (knownValues("served").length) console.log(`first tree, medians: page served ${median(knownValues("served"))} ms after "engine:ready", run ${median(knownValues("run"))} ms more`);
  const finals = results.filter((r) => r.finalWarmup?.took != null).map((r) => r.finalWarmup.took);
  console.log(`route warm-up before configured: in ${finals.length} of ${results.length} runs${finals.length ? `, median ${median(finals)} ms` : ""}`);
  const loadsOk = results.every((r) => r.loads === 1);
  // A route still compiling when the run ends has no line yet: only repeats are certain.
  const once = results.every((r) => Object.entries(r.requests).every(([route, count]) => route === "/" || count <= 1));
  console.log(`one full page load before "configured" in every run: ${loadsOk ? "yes" : "no"}; no route other than "/" answered twice: ${once ? "yes" : "no"}`);
}
if (pair && plains.length && results.length) {
  const app = median(results.map((r) => r.total));
  const plain = median(plains.map((p) => p.firstPage));
  console.log(`plain next dev, spawn → first 200 on "/": median ${plain} ms (${plains.map((p) => p.firstPage).join(", ")})`);
  const known = (values) => values.filter((v) => v !== null && v !== undefined);
  const spawnedMedian = median(known(results.map((r) => r.spawned)));
  console.log(`next dev spawned after launch, median ${spawnedMedian} ms; its "Ready in", median app ${median(known(results.map((r) => r.nextReady)))} / plain ${median(known(plains.map((p) => p.nextReady)))} ms; launch → configured less the spawn delay, median ${median(known(results.map((r) => (r.spawned === null ? null : r.total - r.spawned))))} ms`);
  console.log(`plain next dev memory after its first page, median MiB (RSS/PSS): ${median(plains.map((p) => p.memory.rss))}/${median(plains.map((p) => p.memory.pss))}`);
  console.log(`app, launch → configured: median ${app} ms (${results.map((r) => r.total).join(", ")})`);
  console.log(`ratio to the first 200: ${(app / plain).toFixed(2)}; without the ${WARMUP_MS} ms warm-up ${((app - WARMUP_MS) / plain).toFixed(2)}`);
  if (browsers.length) {
    const browser = median(browsers.map((b) => b.loaded));
    console.log(`plain next dev, spawn → "/" loaded and hydrated in a WebKit view: median ${browser} ms (${browsers.map((b) => b.loaded).join(", ")})`);
    console.log(`ratio to the browser reference: ${(app / browser).toFixed(2)}; without the ${WARMUP_MS} ms warm-up ${((app - WARMUP_MS) / browser).toFixed(2)}`);
    const loaded = browsers.filter((b) => b.memory);
    if (loaded.length) console.log(`plain next dev memory after "/" loaded in WebKit, median MiB (RSS/PSS): ${median(loaded.map((b) => b.memory.rss))}/${median(loaded.map((b) => b.memory.pss))}`);
  }
  const withMemory = results.filter((r) => r.memory);
  if (withMemory.length) {
    const appDev = { rss: median(withMemory.map((r) => r.memory.devServer.rss)), pss: median(withMemory.map((r) => r.memory.devServer.pss)) };
    const ratio = (refs, title) => refs.length && console.log(`memory ratio, the app's next dev at "configured" to plain ${title}: RSS ${(appDev.rss / median(refs.map((m) => m.rss))).toFixed(2)}, PSS ${(appDev.pss / median(refs.map((m) => m.pss))).toFixed(2)}`);
    ratio(plains.map((p) => p.memory), "after its first page");
    ratio(browsers.filter((b) => b.memory).map((b) => b.memory), 'after "/" loaded in WebKit');
  }
}
