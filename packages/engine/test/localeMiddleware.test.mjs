// A next-intl project whose default locale has no prefix: its middleware
// rewrites "/" to "/en" and redirects "/en" back to "/". Under the engine's
// dev server its pages must answer as under a plain `next dev`, and the dev
// server must stay reachable from this machine only.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { connectEvents, copyFixture, loadAsCanvas, startEngine, stopEngine } from "./engineProcess.mjs";
import { needsEnvironment } from "./helpers.mjs";

const FIXTURE = path.join(path.dirname(new URL(import.meta.url).pathname), "fixtures", "next-intl");
const missing = fs.existsSync(path.join(FIXTURE, "node_modules", "next-intl", "package.json"))
  ? false
  : "test/fixtures/next-intl is not installed (run scripts/setup)";

/** The local addresses of the TCP sockets listening on `port`, as /proc/net/tcp{,6} write them (hex). */
function listeningAddresses(port) {
  const found = [];
  for (const table of ["/proc/net/tcp", "/proc/net/tcp6"]) {
    for (const line of fs.readFileSync(table, "utf8").split("\n").slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length < 4 || f[3] !== "0A") continue;
      const [address, hexPort] = f[1].split(":");
      if (Number.parseInt(hexPort, 16) === port) found.push(address);
    }
  }
  return found;
}

/** 127.0.0.0/8 (stored little-endian), ::1, or 127.x mapped into IPv6. */
function isLoopback(hex) {
  if (hex.length === 8) return hex.slice(6) === "7F";
  return hex === "00000000000000000000000001000000" || (hex.startsWith("0000000000000000FFFF0000") && hex.slice(30) === "7F");
}

/**
 * Runs `code` in the copy's dev server each time it has scanned its app
 * folder, right after the scan's files are known (`knownFiles`, the watcher
 * `wp`). The file is written anew: the copy's node_modules are hard links to
 * the fixture's.
 */
function onRouteScan(dir, code) {
  const file = path.join(dir, "node_modules", "next", "dist", "server", "lib", "router-utils", "setup-dev-bundler.js");
  const anchor = "const knownFiles = wp.getTimeInfoEntries();";
  const source = fs.readFileSync(file, "utf8");
  assert.ok(source.includes(anchor), `${file} no longer scans its routes where this test expects`);
  fs.rmSync(file);
  fs.writeFileSync(file, source.replace(anchor, `${anchor}\n${code}`));
}

/**
 * Makes the copy's dev server read its routes late, as a busy machine does:
 * Next.js answers once its first scan of the app folder is in, and under
 * load that scan may come back before the folder's pages were read. Here it
 * always comes back without them, and the rest arrives only when a second
 * request falls through to the not-found page: the engine's own first
 * request of "/" and the one asked for at engine:ready both miss, as they did
 * on a loaded machine.
 */
function readRoutesLate(dir) {
  onRouteScan(
    dir,
    `if (globalThis.plivarMissedRoutes === undefined) {
  globalThis.plivarMissedRoutes = 0;
  for (const known of [...knownFiles.keys()]) if (known.includes("/app/")) knownFiles.delete(known);
  const ensurePage = hotReloader.ensurePage.bind(hotReloader);
  hotReloader.ensurePage = (page) => {
    if (String(page.page).startsWith("/_not-found") && ++globalThis.plivarMissedRoutes === 2) wp.emit("aggregated", new Set(), new Set());
    return ensurePage(page);
  };
}`,
  );
}

/**
 * Makes the copy's dev server keep the routes of an older, partial scan of
 * the app folder, as it did on a loaded machine: the first scan came back
 * before the "about" folder was read, the next one 30 ms later had it, and
 * the first one's routes, still being set up, were set last. Only a change in
 * the app folder brings the missing page back.
 */
function olderScanLandsLast(dir) {
  onRouteScan(
    dir,
    `if (globalThis.plivarOlderScan === undefined) {
  globalThis.plivarOlderScan = true;
  for (const known of [...knownFiles.keys()]) if (known.includes("/about")) knownFiles.delete(known);
  setTimeout(() => wp.emit("aggregated", new Set(), new Set()), 30);
  await new Promise((r) => setTimeout(r, 3000));
}`,
  );
}

for (const { name, prepare } of [
  { name: "as it starts", prepare: () => {} },
  { name: "when its dev server reads the routes late", prepare: readRoutesLate },
  { name: "when its dev server keeps the routes of an older scan", prepare: olderScanLandsLast },
]) test(`a next-intl project's unprefixed default-locale pages load under the engine's dev server, ${name}`, { ...needsEnvironment(missing), timeout: 300000 }, async () => {
  const copy = copyFixture(FIXTURE);
  let engine;
  let events;
  try {
    prepare(copy.dir);
    engine = await startEngine(copy.dir);
    events = await connectEvents(engine);
    const ready = await events.waitFor((m) => m.type === "engine:ready", 120000);
    const origin = ready.payload.devServerUrl;
    const log = () => fs.readFileSync(path.join(copy.dir, ".plivar/engine/dev-server.log"), "utf8");

    for (const [route, title] of [
      ["/", "Welcome"],
      ["/about", "About us"],
      ["/fr", "Bienvenue"],
      ["/fr/about", "À propos"],
    ]) {
      const page = await loadAsCanvas(events, origin, route, log);
      assert.equal(page.status, 200, `${route} answered ${page.status} (location: ${page.location}):\n${log()}`);
      assert.match(page.html, new RegExp(`<h1 [^>]*class="title">${title}<`), route);
    }
    // The project's own redirect of the default locale's prefix still happens, and ends.
    const prefixed = await fetch(origin + "/en/about", { redirect: "manual" });
    assert.equal(prefixed.status, 307);
    assert.equal(new URL(prefixed.headers.get("location"), origin).href, `${origin}/about`);

    const addresses = listeningAddresses(Number(new URL(origin).port));
    assert.ok(addresses.length > 0, "the dev server listens on its port");
    assert.ok(addresses.every(isLoopback), `the dev server listens on ${addresses.join(", ")}, not on loopback only`);
  } finally {
    events?.close();
    if (engine) await stopEngine(engine);
    copy.cleanup();
  }
});
