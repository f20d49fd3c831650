import { test, describe, before, after } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { createRequire } from "node:module";
import { freePort, load, tempDir, writeTree } from "./helpers.mjs";

const require = createRequire(import.meta.url);
const WebSocket = require("ws");
const { Engine } = load("server/Engine.js");

const FILES = {
  "package.json": `{"dependencies": {"next": "16.0.0"}}\n`,
  "tsconfig.json": `{
  // comments are allowed here
  "compilerOptions": { "paths": { "@/*": ["./src/*"] }, },
}`,
  "src/app/globals.css": `@import "tailwindcss";

:root {
  --card: oklch(1 0 0);
  --border: oklch(0.9 0.01 255);
}

@theme inline {
  --color-card: var(--card);
  --color-border: var(--border);
  --font-sans: ui-sans-serif, system-ui, sans-serif;
}
`,
  "src/app/layout.tsx": `import "./globals.css";

export default function RootLayout({ children }) {
  return (
    <html lang="en">
      <body>{children}</body>
    </html>
  );
}
`,
  "src/app/page.tsx": `import { Rocket } from "lucide-react";
import { Card } from "@/components/ui";
import { List } from "@/components/list";
import { Client } from "@/components/client";

export default function Home() {
  return (
    <main>
      <section className="one">
        <h2>One</h2>
        <Card />
      </section>
      <section className="two bg-card border-border bg-blue-500/50 text-[#fff]">
        <Rocket className="size-4" />
        <List />
        <List />
      </section>
      <Client />
    </main>
  );
}
`,
  "src/components/ui/index.ts": `export * from "./card";\n`,
  "src/components/ui/card.tsx": `export function Card({ className }) {
  return <div className={className}>card</div>;
}
`,
  "src/components/icons.tsx": `import { Check } from "lucide-react";

export const Icons = { check: Check };
`,
  "src/components/done.tsx": `import { Icons } from "@/components/icons";

export function Done() {
  return <Icons.check className="size-4" />;
}
`,
  "src/components/list.tsx": `import { Star } from "lucide-react";
import logo from "./logo.svg";

const items = ["a", "b"];

export function List() {
  return (
    <ul>
      {items.map((item) => (
        <li key={item}>{item}</li>
      ))}
      <li className="extra">
        <Star className="size-3" />
      </li>
      <img src={logo.src} alt="" />
    </ul>
  );
}
`,
  "src/components/client.tsx": `"use client";
import { useState } from "react";

export function Client() {
  const [on, setOn] = useState(false);
  return (
    <div>
      <button onClick={() => setOn(!on)}>{on ? "on" : "off"}</button>
    </div>
  );
}
`,
  "src/components/logo.svg": "<svg/>",
  "src/components/other.svg": "<svg/>",
  "plivar.scenarios.json": JSON.stringify({ version: 1, scenarios: [{ id: "home", title: "Home", family: "empty", routePath: "/", applyMode: "fullLoad", tags: [] }] }),
  "node_modules/lucide-react/package.json": JSON.stringify({ name: "lucide-react", types: "dist/types.d.ts", module: "dist/esm/index.mjs" }),
  "node_modules/lucide-react/dist/types.d.ts": "declare const Bell: LucideIcon;\ndeclare const Rocket: LucideIcon;\ndeclare const Star: LucideIcon;\n",
  "node_modules/lucide-react/dist/esm/index.mjs": "",
  "node_modules/next/package.json": JSON.stringify({ name: "next", version: "16.0.0" }),
  "node_modules/next/dist/compiled/@next/font/dist/google/font-data.json": JSON.stringify({ Inter: { weights: ["400", "variable"], subsets: ["latin"] }, Lora: { weights: ["400", "variable"], subsets: ["latin"] } }),
};

/** The secret of the engine under test. */
let secret = "";

async function call(port, method, p, body) {
  const res = await fetch(`http://localhost:${port}${p}`, {
    method,
    headers: { Authorization: `Bearer ${secret}`, ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

function connect(port) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://localhost:${port}/ws`, { headers: { Authorization: `Bearer ${secret}` } });
    const messages = [];
    ws.on("message", (d) => messages.push(JSON.parse(String(d))));
    ws.on("open", () => resolve({ ws, messages }));
    ws.on("error", reject);
  });
}

async function until(fn, what, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe("engine API: templates, structural edits, assets, tokens and scenarios", () => {
  let project;
  let engine;
  let port;
  let client;
  const read = (rel) => fs.readFileSync(path.join(project.dir, rel), "utf8");
  const oid = (rel, component, n = 0) => {
    const e = engine.model.elementsOf(rel).filter((x) => x.component === component)[n];
    assert.ok(e, `no ${component} #${n} in ${rel}`);
    return e.oid;
  };
  const restore = async (files) => {
    const r = await call(port, "POST", "/api/history/restore", { files: Object.entries(files).map(([file, content]) => ({ file, content })) });
    assert.equal(r.status, 200);
    for (const [file, content] of Object.entries(files)) assert.equal(read(file), content, `${file} restored byte for byte`);
  };

  before(async () => {
    project = tempDir();
    writeTree(project.dir, FILES);
    const p = await freePort();
    engine = new Engine({ projectDir: project.dir, startDevServer: false, ports: { first: p, last: p }, log: () => {} });
    await engine.start();
    port = engine.port;
    secret = engine.secret;
    client = await connect(port);
  });

  after(async () => {
    client?.ws.close();
    await engine?.stop();
    project?.cleanup();
  });

  test("template context and scopes", async () => {
    const page = "src/app/page.tsx";
    const h2 = await call(port, "GET", `/api/template-context/${oid(page, "h2")}`);
    assert.deepEqual(h2.body, { oid: oid(page, "h2"), template: { oid: oid(page, "h2"), file: page, line: 10, col: 8, component: "h2" }, scope: { kind: "singular" } });

    const card = (await call(port, "GET", `/api/template-context/${oid(page, "Card")}`)).body;
    assert.deepEqual(card.definition, {
      kind: "local",
      resolution: 'imported from "@/components/ui"',
      symbolName: "Card",
      file: "src/components/ui/card.tsx",
      line: 1,
      col: 7,
      rootOid: oid("src/components/ui/card.tsx", "div"),
      rootLine: 2,
      rootCol: 9,
    }, "followed through the index file's export *");

    const rocket = (await call(port, "GET", `/api/template-context/${oid(page, "Rocket")}`)).body;
    assert.equal(rocket.definition.kind, "external");
    assert.equal(rocket.definition.moduleSpecifier, "lucide-react");

    const li = (await call(port, "GET", `/api/template-context/${oid("src/components/list.tsx", "li")}`)).body;
    assert.deepEqual(li.scope, { kind: "repeated", repeatedExpressionSummary: "items.map(…)" });
    const extra = (await call(port, "GET", `/api/template-context/${oid("src/components/list.tsx", "li", 1)}`)).body;
    assert.deepEqual(extra.scope, { kind: "repeated", repeatedExpressionSummary: "2 uses of <List>" }, "shared through the component's two uses");

    assert.equal((await call(port, "GET", "/api/template-context/unknown")).status, 404);

    const scopes = await call(port, "POST", "/api/template-scopes", { oids: [oid(page, "h2"), "unknown", oid("src/components/list.tsx", "li"), oid(page, "h2")] });
    assert.deepEqual(scopes.body, [
      { oid: oid(page, "h2"), kind: "singular" },
      { oid: oid("src/components/list.tsx", "li"), kind: "repeated" },
      { oid: oid(page, "h2"), kind: "singular" },
    ]);
    assert.deepEqual((await call(port, "POST", "/api/template-scopes", { oids: [] })).body, []);
    assert.equal((await call(port, "POST", "/api/template-scopes", { oids: "x" })).status, 400);
  });

  test("promotion context", async () => {
    const page = "src/app/page.tsx";
    const section = (await call(port, "GET", `/api/promotion-context/${oid(page, "section", 1)}`)).body;
    assert.equal(section.definitionOpportunity, undefined);
    assert.deepEqual(section.tokenOpportunities.map((o) => [o.property, o.tokenId, o.tokenName, o.matchedTokenName, o.sourceFile]), [
      ["background", "src/app/globals.css#light#card", "card", "card", "src/app/globals.css"],
      ["border", "src/app/globals.css#light#border", "border", "border", "src/app/globals.css"],
    ]);
    assert.equal(section.tokenOpportunities[0].projectUsageCount, 1);
    assert.deepEqual(section.unsupportedReasons.map((r) => [r.id, r.tone]), [["token.background.palette", "readOnly"], ["token.text.arbitrary", "unsupported"]]);

    const card = (await call(port, "GET", `/api/promotion-context/${oid(page, "Card")}`)).body;
    assert.deepEqual(card.definitionOpportunity, { symbolName: "Card", file: "src/components/ui/card.tsx", rootOid: oid("src/components/ui/card.tsx", "div"), resolution: 'imported from "@/components/ui"', projectUsageCount: 1 });
    assert.deepEqual(card.unsupportedReasons.map((r) => [r.id, r.tone]), [["definition.root-class", "readOnly"]]);
    assert.deepEqual(card.tokenOpportunities, []);
    assert.equal((await call(port, "GET", "/api/promotion-context/unknown")).status, 404);
  });

  test("image and icon lookups and swaps", async () => {
    const list = "src/components/list.tsx";
    const original = read(list);
    const img = await call(port, "GET", `/api/image-edit-target/${oid(list, "img")}`);
    assert.deepEqual(img.body, { kind: "supported-import", editable: true, currentAssetPath: "./logo.svg", localName: "logo" });
    assert.deepEqual((await call(port, "GET", `/api/image-edit-target/${oid(list, "ul")}`)).body, { kind: "not-image", editable: false });
    assert.equal((await call(port, "GET", "/api/image-edit-target/unknown")).status, 404);

    const outside = await call(port, "POST", "/api/swap-image", { oid: oid(list, "img"), projectAssetPath: "../escape.svg" });
    assert.equal(outside.status, 403);
    const modules = await call(port, "POST", "/api/swap-image", { oid: oid(list, "img"), projectAssetPath: "node_modules/lucide-react/dist/x.svg" });
    assert.equal(modules.status, 403);
    assert.equal(read(list), original);
    const swapped = await call(port, "POST", "/api/swap-image", { oid: oid(list, "img"), projectAssetPath: "src/components/other.svg" });
    assert.deepEqual(swapped.body, { ok: true, file: list, noop: false });
    assert.ok(read(list).includes(`import logo from "./other.svg";`));

    const icon = await call(port, "GET", `/api/icon-edit-target/${oid(list, "Star")}`);
    assert.deepEqual(icon.body, { kind: "supported-import", editable: true, provider: "lucide-react", currentIconName: "Star", localName: "Star" });
    assert.deepEqual((await call(port, "GET", "/api/icon-catalog/lucide-react")).body, { provider: "lucide-react", icons: ["Bell", "Rocket", "Star"] });
    assert.equal((await call(port, "GET", "/api/icon-catalog/heroicons")).status, 404);
    const unknownIcon = await call(port, "POST", "/api/swap-icon", { oid: oid(list, "Star"), iconName: "NotAnIcon" });
    assert.equal(unknownIcon.status, 422);
    const bell = await call(port, "POST", "/api/swap-icon", { oid: oid(list, "Star"), iconName: "Bell" });
    assert.equal(bell.status, 200);
    assert.ok(read(list).startsWith(`import { Bell } from "lucide-react";`));
    assert.ok(read(list).includes(`<Bell className="size-3" />`));
    await restore({ [list]: original });

    // An icon reached through the project's icons object is found in the
    // module the object comes from, and swapped in the element alone.
    const done = "src/components/done.tsx";
    const member = await call(port, "GET", `/api/icon-edit-target/${oid(done, "Icons.check")}`);
    assert.deepEqual(member.body, { kind: "supported-import", editable: true, provider: "lucide-react", currentIconName: "Check" });
    const doneBefore = read(done);
    assert.equal((await call(port, "POST", "/api/swap-icon", { oid: oid(done, "Icons.check"), iconName: "Rocket" })).status, 200);
    assert.ok(read(done).includes(`<Rocket className="size-4" />`) && read(done).includes(`import { Rocket } from "lucide-react";`), read(done));
    assert.ok(read("src/components/icons.tsx").includes("check: Check"));
    await restore({ [done]: doneBefore });
  });

  test("delete, insert and copy-paste rewrite the files and announce them", async () => {
    const page = "src/app/page.tsx";
    const original = read(page);
    client.messages.length = 0;
    const inserted = await call(port, "POST", "/api/insert", { targetParentOid: oid(page, "section"), insertBeforeOid: oid(page, "h2"), tagName: "div", className: "p-4" });
    assert.deepEqual(inserted.body, { ok: true, file: page });
    assert.ok(read(page).includes(`      <section className="one">\n        <div className="p-4" />\n        <h2>One</h2>`));
    await until(() => client.messages.find((m) => m.type === "index:updated" && m.payload.file === page), "index:updated after insert");
    assert.ok(client.messages.some((m) => m.type === "file:changed" && m.payload.file === page && m.payload.action === "insert"));

    const refusedInsert = await call(port, "POST", "/api/insert", { targetParentOid: oid(page, "section"), insertBeforeOid: oid("src/components/list.tsx", "ul"), tagName: "div" });
    assert.equal(refusedInsert.status, 422, "a sibling from another file");

    const deleted = await call(port, "POST", "/api/delete", { oid: oid(page, "Rocket") });
    assert.equal(deleted.status, 200);
    assert.ok(!read(page).includes("Rocket"), "the element and its now unused import are gone");
    await restore({ [page]: original });

    const exact = await call(port, "POST", "/api/copy-paste", { sourceOid: oid("src/components/list.tsx", "li", 1), targetParentOid: oid(page, "section"), fallbackTagName: "li" });
    assert.deepEqual(exact.body, { ok: true, file: page, copyMode: "source", targetLine: 12, sourceFile: "src/components/list.tsx", sourceLine: 12, transferredImports: ["Star"] });
    assert.ok(read(page).startsWith(`import { Rocket, Star } from "lucide-react";`));
    await restore({ [page]: original });

    const fallback = await call(port, "POST", "/api/copy-paste", { sourceOid: oid("src/components/list.tsx", "li"), targetParentOid: oid(page, "section"), fallbackTagName: "li", fallbackClassName: "x", fallbackTextContent: "a" });
    assert.equal(fallback.body.copyMode, "fallback");
    assert.deepEqual(fallback.body.unresolvedReferences, ["item"]);
    assert.equal(typeof fallback.body.fallbackReason, "string");
    assert.ok(read(page).includes(`<li className="x">a</li>`));
    await restore({ [page]: original });

    const badTag = await call(port, "POST", "/api/copy-paste", { sourceOid: oid("src/components/list.tsx", "li"), targetParentOid: oid(page, "section"), fallbackTagName: "<script>" });
    assert.equal(badTag.status, 400);
    assert.equal(read(page), original, "a refused copy leaves the file byte-identical");
  });

  test("moves: preflight, a refused move, and a traced move with its perf:trace", async () => {
    const page = "src/app/page.tsx";
    const client_ = "src/components/client.tsx";
    const originals = { [page]: read(page), [client_]: read(client_) };

    const blocked = { oid: oid(client_, "button"), targetParentOid: oid(page, "section", 1) };
    const pf = await call(port, "POST", "/api/move-preflight", blocked);
    assert.equal(pf.body.allowed, false);
    assert.notEqual(pf.body.fallbackRecommendation, "copy");
    assert.match(pf.body.reason, /module directives/);
    assert.deepEqual(pf.body.transferableImports, []);
    const refused = await call(port, "POST", "/api/move", { ...blocked, traceId: "t-refused" });
    assert.equal(refused.status, 422);
    assert.match(refused.body.error, /module directives/);
    for (const [f, c] of Object.entries(originals)) assert.equal(read(f), c, "a refused move changes nothing");
    const refusedTrace = await until(() => client.messages.find((m) => m.type === "perf:trace" && m.payload.traceId === "t-refused"), "perf:trace of the refused move");
    assert.ok(refusedTrace.payload.stages.some((s) => s.name === "engine.move.refused"));

    client.messages.length = 0;
    const inPlace = await call(port, "POST", "/api/move", { oid: oid(page, "h2"), targetParentOid: oid(page, "section"), insertBeforeOid: oid(page, "Card"), traceId: "t-same" });
    assert.equal(inPlace.body.noop, true);
    assert.equal(read(page), originals[page]);
    await until(() => client.messages.find((m) => m.type === "index:updated" && m.payload.traceId === "t-same"), "index:updated of a move that changes nothing");

    client.messages.length = 0;
    const req = { oid: oid(page, "h2"), targetParentOid: oid(page, "section", 1), insertBeforeOid: oid(page, "Rocket") };
    assert.equal((await call(port, "POST", "/api/move-preflight", req)).body.allowed, true);
    const moved = await call(port, "POST", "/api/move", { ...req, traceId: "t-1" });
    assert.deepEqual(moved.body, { ok: true, file: page, traceId: "t-1", noop: false, sourceFile: page, transferredImports: [], targetLine: 13, sourceLine: 10 });
    assert.ok(read(page).includes(`      <section className="two bg-card border-border bg-blue-500/50 text-[#fff]">\n        <h2>One</h2>\n        <Rocket`));
    const trace = await until(() => client.messages.find((m) => m.type === "perf:trace" && m.payload.traceId === "t-1"), "perf:trace");
    const types = client.messages.map((m) => m.type);
    assert.ok(types.indexOf("index:updated") < types.indexOf("perf:trace"), "the trace follows the index update");
    assert.ok(client.messages.some((m) => m.type === "index:updated" && m.payload.traceId === "t-1"));
    assert.equal(trace.payload.kind, "move");
    assert.equal(trace.payload.file, page);
    const names = trace.payload.stages.map((s) => s.name);
    for (const n of ["engine.move.request.received", "engine.move.planned", "engine.files.written", "engine.ws.indexUpdated.broadcast", "engine.move.completed"]) assert.ok(names.includes(n), n);
    for (const s of trace.payload.stages) {
      assert.match(s.name, /^engine\./);
      assert.ok(Math.abs(s.timestampMs - Date.now()) < 60000, "epoch milliseconds");
    }
    await restore(originals);
  });

  // A page that has not shown the moves written before names elements by
  // the oids of the version it was compiled from; each move still lands
  // where it was dropped, and an undo's restore is followed too.
  test("moves named by the oids of an earlier version land where they were dropped", async () => {
    const page = "src/app/page.tsx";
    const original = read(page);
    const { sourceVersion } = load("core/oid.js");
    const version = sourceVersion(page, original);
    const shown = { h2: oid(page, "h2"), Card: oid(page, "Card"), one: oid(page, "section", 0), two: oid(page, "section", 1), Rocket: oid(page, "Rocket"), List: oid(page, "List", 0), Client: oid(page, "Client") };
    const origins = (...oids) => oids.filter(Boolean).map((o) => ({ oid: o, file: page, version }));
    const move = (source, parent, before) => call(port, "POST", "/api/move", { oid: source, targetParentOid: parent, insertBeforeOid: before, origins: origins(source, parent, before) });
    const order = () => [...read(page).matchAll(/<(h2|Card|Rocket|List|Client|section className="(\w+))/g)].map((m) => m[2] ?? m[1]).join(" ");

    assert.equal((await move(shown.Client, shown.one, shown.h2)).status, 200);
    assert.equal(order(), "one Client h2 Card two Rocket List List");
    // The same page, not yet updated: the heading and the card it names are
    // where it showed them, whatever oids they have now.
    assert.equal((await move(shown.Card, shown.two, shown.Rocket)).status, 200);
    assert.equal(order(), "one Client h2 two Card Rocket List List");
    const preflight = await call(port, "POST", "/api/move-preflight", { oid: shown.h2, targetParentOid: shown.two, insertBeforeOid: shown.List, origins: origins(shown.h2, shown.two, shown.List) });
    assert.equal(preflight.body.allowed, true);
    assert.equal((await move(shown.h2, shown.two, shown.List)).status, 200);
    assert.equal(order(), "one Client two Card Rocket h2 List List");

    // An undo restores the text before the last move; a page still showing
    // the version after it names the heading by that version's oids.
    const afterMoves = read(page);
    const shownAfter = { h2: oid(page, "h2"), two: oid(page, "section", 1), Card: oid(page, "Card") };
    const versionAfter = sourceVersion(page, afterMoves);
    await call(port, "POST", "/api/history/restore", { files: [{ file: page, content: afterMoves.replace("        <h2>One</h2>\n", "").replace("<Card />\n", "<Card />\n        <h2>One</h2>\n") }] });
    assert.equal(order(), "one Client two Card h2 Rocket List List");
    const late = await call(port, "POST", "/api/move", { oid: shownAfter.Card, targetParentOid: shownAfter.two, insertBeforeOid: shownAfter.h2, origins: [shownAfter.Card, shownAfter.two, shownAfter.h2].map((o) => ({ oid: o, file: page, version: versionAfter })) });
    assert.equal(late.status, 409, "a restore the engine cannot follow refuses the old oids");
    assert.match(late.body.error, /Drag it again/);
    assert.equal(order(), "one Client two Card h2 Rocket List List", "a refused move changes nothing");

    // A page showing two versions at once (a moved element's stand-in and
    // elements rendered anew) can name two parts of a move by one oid: each
    // part is carried from its own version.
    const shownRestored = { h2: oid(page, "h2") };
    const versionRestored = sourceVersion(page, read(page));
    assert.equal((await call(port, "POST", "/api/move", { oid: oid(page, "Rocket"), targetParentOid: oid(page, "section", 1), insertBeforeOid: oid(page, "h2") })).status, 200);
    assert.equal(order(), "one Client two Card Rocket h2 List List");
    const versionMoved = sourceVersion(page, read(page));
    const rocketNow = oid(page, "Rocket");
    assert.equal(rocketNow, shownRestored.h2, "the oid the heading had names the rocket now");
    const twoNow = oid(page, "section", 1);
    const mixed = await call(port, "POST", "/api/move", {
      oid: shownRestored.h2, targetParentOid: twoNow, insertBeforeOid: rocketNow,
      origins: [
        { role: "element", oid: shownRestored.h2, file: page, version: versionRestored },
        { role: "targetParent", oid: twoNow, file: page, version: versionMoved },
        { role: "insertBefore", oid: rocketNow, file: page, version: versionMoved },
      ],
    });
    assert.equal(mixed.status, 200, mixed.body.error);
    assert.equal(order(), "one Client two Card h2 Rocket List List");
    await restore({ [page]: original });
  });

  test("design system: manifest, token update, Google font and restore", async () => {
    const manifest = (await call(port, "GET", "/api/design-system")).body;
    assert.equal(manifest.supportStatus, "supported");
    const tokens = manifest.groups.flatMap((g) => g.tokens);
    const card = tokens.find((t) => t.name === "card");
    const css = read("src/app/globals.css");
    const layout = read("src/app/layout.tsx");

    const updated = await call(port, "POST", "/api/design-system/token", { tokenId: card.id, value: "oklch(0.78 0.12 245)" });
    assert.deepEqual(updated.body, {
      tokenId: card.id,
      file: "src/app/globals.css",
      line: 4,
      value: "oklch(0.78 0.12 245)",
      changedFiles: [{ file: "src/app/globals.css", beforeContent: css, afterContent: css.replace("--card: oklch(1 0 0);", "--card: oklch(0.78 0.12 245);") }],
    });
    assert.equal(read("src/app/globals.css"), updated.body.changedFiles[0].afterContent);
    assert.equal((await call(port, "POST", "/api/design-system/token", { tokenId: card.id, value: "red; }" })).status, 400);
    assert.equal((await call(port, "POST", "/api/design-system/token", { tokenId: "nope", value: "red" })).status, 404);
    assert.equal((await call(port, "POST", "/api/design-system/token", { tokenId: tokens.find((t) => t.name === "color-card").id, value: "red" })).status, 422);
    await restore({ "src/app/globals.css": css });

    const font = tokens.find((t) => t.name === "font-sans");
    assert.equal(font.scopeTitle, "Base");
    const catalog = (await call(port, "POST", "/api/design-system/google-fonts", { tokenId: font.id })).body;
    assert.deepEqual(catalog, { tokenId: font.id, currentValue: "ui-sans-serif, system-ui, sans-serif", fonts: [{ family: "Inter", exportName: "Inter" }, { family: "Lora", exportName: "Lora" }] });
    assert.equal((await call(port, "POST", "/api/design-system/google-fonts", { tokenId: card.id })).status, 422);

    const wired = await call(port, "POST", "/api/design-system/token", { tokenId: font.id, value: "Inter" });
    assert.equal(wired.body.value, "var(--font-sans-runtime)");
    assert.deepEqual(wired.body.changedFiles.map((f) => f.file), ["src/app/globals.css", "src/app/layout.tsx"]);
    assert.ok(read("src/app/globals.css").includes("--font-sans: var(--font-sans-runtime);"));
    for (const piece of [`import { Inter } from "next/font/google";`, "const plivarFontSansRuntime = Inter({", `variable: "--font-sans-runtime"`, "${plivarFontSansRuntime.variable}"]) assert.ok(read("src/app/layout.tsx").includes(piece), piece);
    const after = (await call(port, "POST", "/api/design-system/google-fonts", { tokenId: font.id })).body;
    assert.equal(after.currentFamily, "Inter");
    await restore({ "src/app/globals.css": css, "src/app/layout.tsx": layout });
  });

  test("scenario lab", async () => {
    const m = (await call(port, "GET", "/api/scenario-lab")).body;
    assert.deepEqual(m.routeGroups.map((g) => [g.routeItemID, g.routePath, g.scenarios.map((s) => s.id)]), [["app:src/app/page.tsx", "/", ["home"]]]);
    assert.deepEqual(m.globalScenarios, []);
  });
});

describe("engine API: Definition classes judged from the page", () => {
  const VARIANTS = `import { cva } from "class-variance-authority";

export const badgeVariants = cva("inline-flex rounded-md", {
  variants: { tone: { info: "bg-sky-100 text-sky-800", warn: "bg-amber-100 text-amber-800" } },
});
`;
  const BADGE = `import { badgeVariants } from "@/components/badge-variants";

export function Badge({ tone, active }) {
  return <span className={cn(badgeVariants({ tone }), active ? "ring-2" : "ring-0")}>x</span>;
}
`;
  // A class call made only of a conditional: only the page tells which
  // string is the definition's.
  const PILL = `export function Pill({ active }) {
  return <b className={cn(active ? "bg-green-100 px-2" : "bg-gray-100 px-2")}>p</b>;
}
`;
  let project;
  let engine;
  before(async () => {
    project = tempDir();
    writeTree(project.dir, {
      "package.json": FILES["package.json"],
      "tsconfig.json": FILES["tsconfig.json"],
      "node_modules/next/package.json": FILES["node_modules/next/package.json"],
      "src/app/page.tsx": `import { Badge } from "@/components/badge";\nimport { Pill } from "@/components/pill";\n\nexport default function Home() {\n  return <div><Badge tone="warn" /><Pill active /></div>;\n}\n`,
      "src/components/badge.tsx": BADGE,
      "src/components/pill.tsx": PILL,
      "src/components/badge-variants.ts": VARIANTS,
    });
    const p = await freePort();
    engine = new Engine({ projectDir: project.dir, startDevServer: false, ports: { first: p, last: p }, log: () => {} });
    await engine.start();
    secret = engine.secret;
  });
  after(async () => {
    await engine?.stop();
    project?.cleanup();
  });

  test("the variant and branch in effect are shown and edited, in the module that declares them", async () => {
    const read = (rel) => fs.readFileSync(path.join(project.dir, rel), "utf8");
    const span = engine.model.elementsOf("src/components/badge.tsx").find((e) => e.component === "span").oid;
    const rendered = "inline-flex rounded-md bg-amber-100 text-amber-800 ring-0";
    const target = await call(engine.port, "GET", `/api/class-edit-target/${span}?rendered=${encodeURIComponent(rendered)}`);
    assert.deepEqual(target.body, { editable: true, value: rendered });
    // Without the page's classes only the base applies for sure.
    assert.deepEqual((await call(engine.port, "GET", `/api/class-edit-target/${span}`)).body, { editable: true, value: "inline-flex rounded-md" });
    // The scope bar does not call the definition read-only beforehand.
    const badge = engine.model.elementsOf("src/app/page.tsx").find((e) => e.component === "Badge").oid;
    const promotion = (await call(engine.port, "GET", `/api/promotion-context/${badge}`)).body;
    assert.equal(promotion.definitionOpportunity?.symbolName, "Badge");
    assert.deepEqual(promotion.unsupportedReasons.filter((r) => r.id.startsWith("definition.")), []);

    const edit = await call(engine.port, "POST", "/api/edit", { oid: span, className: "inline-flex rounded-md bg-amber-100 text-amber-900 ring-1", renderedClassName: rendered });
    assert.equal(edit.status, 200, JSON.stringify(edit.body));
    assert.equal(read("src/components/badge-variants.ts"), VARIANTS.replace("text-amber-800", "text-amber-900"));
    assert.equal(read("src/components/badge.tsx"), BADGE.replace('"ring-0"', '"ring-1"'));
  });

  test("a definition whose class call is only a conditional is editable beforehand when the page tells its branch", async () => {
    const pill = engine.model.elementsOf("src/app/page.tsx").find((e) => e.component === "Pill").oid;
    const definitionReasons = async (query) => {
      const promotion = await call(engine.port, "GET", `/api/promotion-context/${pill}${query}`);
      assert.equal(promotion.status, 200, JSON.stringify(promotion.body));
      assert.equal(promotion.body.definitionOpportunity?.symbolName, "Pill");
      return promotion.body.unsupportedReasons.filter((r) => r.id.startsWith("definition.")).map((r) => r.id);
    };
    assert.deepEqual(await definitionReasons(`?rendered=${encodeURIComponent("bg-green-100 px-2")}`), []);
    // Classes that match neither branch leave it undecided, as without any.
    for (const query of ["", `?rendered=${encodeURIComponent("bg-red-100")}`]) assert.deepEqual(await definitionReasons(query), ["definition.root-class"], query);
  });
});
