// What the dev server says only in its log and the app must still hear of: a
// Google font it could not download (the page falls back to another font).
// The project carries a stand-in Next.js CLI that writes such lines, in the
// shapes of Next.js's webpack loader and of Turbopack, as a project without
// network gets them; nothing here reaches a network.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, tempDir, writeTree } from "./helpers.mjs";
import { connectEvents, startEngine, stopEngine } from "./engineProcess.mjs";

const { googleFontFallback, DevServerLogFollower } = load("devserver/devServerNotices.js");

test("a line that says a Google font could not be downloaded names the font", () => {
  const cases = [
    // Next.js's webpack loader (Log.error), with its colours.
    ["\u001b[31m\u001b[1m\u2a2f\u001b[22m\u001b[39m Failed to download `Inter` from Google Fonts. Using fallback font instead.", "Inter"],
    // Turbopack's warning (Next.js 16.5 without network).
    ["Failed to download Noto Sans JP from Google Fonts. Using a fallback font instead.", "Noto Sans JP"],
    ["If you are offline or behind a proxy, self-host the font with next/font/local, or set HTTP_PROXY/HTTPS_PROXY so Next.js can reach fonts.googleapis.com.", undefined],
    ["Failed to download swc package from https://registry.npmjs.org/@next/swc", undefined],
    ["Failed to fetch `Inter` from Google Fonts.", undefined],
    ["GET / 200 in 812ms", undefined],
  ];
  for (const [line, font] of cases) assert.equal(googleFontFallback(line), font, line);
});

test("the log is followed from its latest run, whole lines only, however the writes are cut", () => {
  const dir = tempDir();
  try {
    const log = path.join(dir.dir, "dev-server.log");
    fs.writeFileSync(log, "[plivar] 2026-01-01T00:00:00.000Z instrumentation: adapter mode (x); next dev on 127.0.0.1:1\nold run\n[plivar] 2026-01-02T00:00:00.000Z instrumentation: adapter mode (x); next dev on 127.0.0.1:2\nthis run\n");
    const lines = [];
    const follower = new DevServerLogFollower(log, (line) => lines.push(line));
    follower.start();
    try {
      fs.appendFileSync(log, "caf");
      follower.read();
      // "é" cut between two writes.
      fs.appendFileSync(log, Buffer.from([0xc3]));
      follower.read();
      fs.appendFileSync(log, Buffer.concat([Buffer.from([0xa9]), Buffer.from(" au lait\r\nnext\n")]));
      follower.read();
      assert.deepEqual(lines, ["this run", "caf\u00e9 au lait", "next"]);
    } finally {
      follower.stop();
    }
  } finally {
    dir.cleanup();
  }
});

// Says the fonts as the dev server would, Inter twice; Roboto Mono only once
// the test has heard of Inter, so that the second notice is a new one.
const FONT_FAILING = `#!/usr/bin/env node
const fs = require("fs");
const path = require("path");
const root = process.env.PLIVAR_ENGINE_PROJECT_ROOT;
console.log("\\u25b2 Next.js 16.0.0");
console.error("\\u001b[31m\\u2a2f\\u001b[39m Failed to download \`Inter\` from Google Fonts. Using fallback font instead.\\n\\nrequest to https://fonts.googleapis.com/css2?family=Inter failed, reason: connect ECONNREFUSED 127.0.0.1:9");
const timer = setInterval(() => {
  if (!fs.existsSync(path.join(root, "say-more"))) return;
  clearInterval(timer);
  console.error(" \\u26a0 Failed to download \`Inter\` from Google Fonts. Using fallback font instead.");
  console.error("Warning: next/font: warning:\\nFailed to download Roboto Mono from Google Fonts. Using a fallback font instead.\\nIf you are offline or behind a proxy, self-host the font with next/font/local.");
  setInterval(() => {}, 1000);
}, 20);
`;

test("a Google font the dev server could not download is told to the app, to a client that connects later too", async () => {
  const project = tempDir();
  writeTree(project.dir, {
    "package.json": `{"dependencies": {"next": "16.0.0"}}\n`,
    "app/page.tsx": "export default function Home() {\n  return <main>Hello</main>;\n}\n",
    "node_modules/next/package.json": `{"name": "next", "version": "16.0.0"}\n`,
    "node_modules/next/dist/bin/next": FONT_FAILING,
    // A former open's run, whose font is not this run's.
    ".plivar/engine/dev-server.log": "[plivar] 2026-01-01T00:00:00.000Z instrumentation: adapter mode (x); next dev on 127.0.0.1:1\n \u26a0 Failed to download `Lora` from Google Fonts. Using fallback font instead.\n",
  });
  let engine;
  const clients = [];
  try {
    engine = await startEngine(project.dir);
    clients.push(await connectEvents(engine));
    // The stand-in runs at the dev server's lower priority: on a loaded
    // machine it may get no time for a good while.
    const first = (await clients[0].waitFor((m) => m.type === "engine:notice", 120000)).payload;
    assert.equal(first.kind, "font-fallback");
    assert.deepEqual(first.fonts, ["Inter"]);
    assert.match(first.message, /^The Google font Inter could not be downloaded, so the page uses a fallback font until it can be\./);

    fs.writeFileSync(path.join(project.dir, "say-more"), "");
    const second = (await clients[0].waitFor((m) => m.type === "engine:notice" && m.payload.fonts.length > 1, 120000)).payload;
    assert.deepEqual(second.fonts, ["Inter", "Roboto Mono"]);
    assert.match(second.message, /^The Google fonts Inter and Roboto Mono could not be downloaded, so the page uses a fallback font until they can be\./);

    clients.push(await connectEvents(engine));
    const later = (await clients[1].waitFor((m) => m.type === "engine:notice", 120000)).payload;
    assert.deepEqual(later.fonts, ["Inter", "Roboto Mono"]);
    // Inter said again is no news.
    await new Promise((r) => setTimeout(r, 700));
    assert.equal(clients[0].messages.filter((m) => m.type === "engine:notice").length, 2);
  } finally {
    for (const client of clients) client.close();
    if (engine) await stopEngine(engine);
    project.cleanup();
  }
});
