// A Next.js 16.2 project whose config is wrapped by plugins (Sentry around
// next-intl) and brings a Turbopack rule of its own for .tsx files: its pages
// must render under our instrumentation exactly as under a plain `next dev`.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import { spawn } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { connectEvents, copyFixture, loadAsCanvas, startEngine, stopEngine } from "./engineProcess.mjs";
import { freePort, needsEnvironment } from "./helpers.mjs";

const FIXTURE = path.join(path.dirname(new URL(import.meta.url).pathname), "fixtures", "next-plugins");
const missing = fs.existsSync(path.join(FIXTURE, "node_modules", "next", "package.json"))
  ? false
  : "test/fixtures/next-plugins is not installed (run scripts/setup)";
const ROUTES = ["/fr", "/en"];

/**
 * The status and body of each route, asked until the server answers a page
 * it has read: on a busy machine `next dev` answers its first requests with
 * the not-found page until it has read its routes, and a user reloads.
 */
async function fetchRoutes(origin, exited) {
  const pages = {};
  for (const route of ROUTES) {
    const deadline = Date.now() + 120000;
    for (;;) {
      if (exited()) throw new Error(`the dev server exited before answering ${route}`);
      try {
        const res = await fetch(origin + route, { redirect: "manual" });
        pages[route] = { status: res.status, html: await res.text() };
        if (res.status !== 404 || Date.now() > deadline) break;
      } catch {
        // not listening yet
      }
      await new Promise((r) => setTimeout(r, 500));
    }
  }
  return pages;
}

/** The project's own `next dev`, started as its user would, in a process group of its own. */
async function plainNextDev(dir) {
  const port = await freePort();
  const env = { ...process.env, NEXT_TELEMETRY_DISABLED: "1" };
  delete env.NEXT_ADAPTER_PATH;
  const output = [];
  const child = spawn(process.execPath, [path.join(dir, "node_modules/next/dist/bin/next"), "dev", "-p", String(port)], {
    cwd: dir,
    env,
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  child.stdout.on("data", (d) => output.push(String(d)));
  child.stderr.on("data", (d) => output.push(String(d)));
  const exited = new Promise((resolve) => child.on("exit", resolve));
  try {
    return { pages: await fetchRoutes(`http://localhost:${port}`, () => child.exitCode !== null), output: output.join("") };
  } finally {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // already gone
    }
    await exited;
  }
}

test("a config wrapped by plugins renders its pages under the instrumentation as under plain next dev", { ...needsEnvironment(missing), timeout: 300000 }, async () => {
  const copy = copyFixture(FIXTURE);
  let engine;
  let events;
  try {
    const plain = await plainNextDev(copy.dir);
    for (const route of ROUTES) assert.equal(plain.pages[route].status, 200, `plain next dev on ${route}:\n${plain.output}`);
    // Nothing of the plain run's build may stand in for the instrumented one.
    fs.rmSync(path.join(copy.dir, ".next"), { recursive: true, force: true });

    engine = await startEngine(copy.dir, { env: { PLIVAR_ENGINE_INSTRUMENTATION: "" } });
    events = await connectEvents(engine);
    const ready = await events.waitFor((m) => m.type === "engine:ready", 120000);
    const log = () => fs.readFileSync(path.join(copy.dir, ".plivar/engine/dev-server.log"), "utf8");
    const pages = {};
    for (const route of ROUTES) pages[route] = await loadAsCanvas(events, ready.payload.devServerUrl, route, log);
    assert.match(log(), /instrumentation: adapter mode/);
    for (const route of ROUTES) {
      const { status, html } = pages[route];
      assert.equal(status, plain.pages[route].status, `${route} under the instrumentation:\n${log()}`);
      // The server layout, the page and the client component reached through the @/ alias all carry oids.
      assert.match(html, /<header data-oid="[^"]+" data-oid-version="[^"]+" data-file="src\/app\/\[locale\]\/\(marketing\)\/layout\.tsx"/, route);
      assert.match(html, /<h1 data-oid="[^"]+" data-oid-version="[^"]+" data-file="src\/app\/\[locale\]\/\(marketing\)\/page\.tsx"/, route);
      assert.match(html, /<button data-oid="[^"]+" data-oid-version="[^"]+" data-file="src\/components\/LocaleSwitcher\.tsx"/, route);
      // The project's own rule for .tsx files still runs, after ours.
      assert.match(html, /<span data-oid="[^"]+"[^>]* class="brand">Lumen</, route);
      assert.match(plain.pages[route].html, /<span class="brand">Lumen</, route);
    }
    assert.match(pages["/fr"].html, /Bonjour/);
    assert.doesNotMatch(log(), /\.tsx\.tsx|Module not found/);
  } finally {
    events?.close();
    if (engine) await stopEngine(engine);
    copy.cleanup();
  }
});
