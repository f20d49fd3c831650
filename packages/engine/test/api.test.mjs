import { test, describe, before, after } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as http from "node:http";
import * as net from "node:net";
import * as path from "node:path";
import { createRequire } from "node:module";
import { load, tempDir, writeTree } from "./helpers.mjs";

const require = createRequire(import.meta.url);
const WebSocket = require("ws");
const { Engine } = load("server/Engine.js");

const PAGE = `import { Star } from "lucide-react";

export default function Home() {
  return (
    <main className="mx-auto p-8">
      {/* hero */}
      <h1 className='text-3xl font-semibold'>Welcome</h1>
      <p className={cn("a", "b")}>Dynamic</p>
      <Star className="size-4" />
    </main>
  );
}
`;

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** Raw request so that tests control every header. */
function request(port, { method = "GET", path: p, headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method, path: p, headers: { Host: `localhost:${port}`, ...headers } }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        const text = Buffer.concat(chunks).toString("utf8");
        resolve({ status: res.statusCode, headers: res.headers, body: text ? JSON.parse(text) : undefined });
      });
    });
    req.on("error", reject);
    if (body !== undefined) req.write(typeof body === "string" ? body : JSON.stringify(body));
    req.end();
  });
}

const post = (port, p, body, headers = { "Content-Type": "application/json" }) => request(port, { method: "POST", path: p, body, headers });

/** Collects WebSocket messages and lets a test wait for one that matches. */
function connect(port) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://localhost:${port}/ws`);
    const messages = [];
    const waiters = [];
    ws.on("message", (data) => {
      const msg = JSON.parse(String(data));
      messages.push(msg);
      for (const w of [...waiters]) if (w.match(msg)) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(msg);
      }
    });
    ws.on("open", () =>
      resolve({
        ws,
        messages,
        waitFor(match, timeoutMs = 60000) {
          const found = messages.find(match);
          if (found) return Promise.resolve(found);
          return new Promise((res, rej) => {
            const w = { match, resolve: res };
            waiters.push(w);
            setTimeout(() => rej(new Error(`no matching message; got ${JSON.stringify(messages)}`)), timeoutMs).unref();
          });
        },
        clear() {
          messages.length = 0;
        },
      }),
    );
    ws.on("error", reject);
  });
}

describe("engine API without a dev server", () => {
  let project;
  let engine;
  let port;
  let client;
  const file = "src/app/page.tsx";
  const abs = () => path.join(project.dir, file);
  const oidOf = (tag) => engine.model.elementsOf(file).find((e) => e.line === PAGE.split("\n").findIndex((l) => l.includes(`<${tag}`)) + 1).oid;

  before(async () => {
    project = tempDir();
    writeTree(project.dir, {
      [file]: PAGE,
      "src/components/card.tsx": `export function Card() { return <div className="rounded">card</div>; }\n`,
      "src/app/(group)/about/page.tsx": `export default function About() { return <p>About</p>; }\n`,
      "src/app/blog/[slug]/page.tsx": `export default function Post() { return <article />; }\n`,
      "src/app/layout.tsx": `export default function RootLayout({ children }) { return <html><body>{children}</body></html>; }\n`,
      "src/app/loading.tsx": `export default function Loading() { return <p>…</p>; }\n`,
      "plivar.scenarios.json": "{}\n",
      "node_modules/lib/index.tsx": `export const X = () => <div />;\n`,
      "outside.txt": "",
    });
    const p = await freePort();
    engine = new Engine({ projectDir: project.dir, startDevServer: false, ports: { first: p, last: p }, log: () => {} });
    await engine.start();
    port = engine.port;
    client = await connect(port);
  });

  after(async () => {
    client?.ws.close();
    await engine?.stop();
    project?.cleanup();
  });

  test("writes the port file and the .plivar ignore file", () => {
    assert.equal(fs.readFileSync(path.join(project.dir, ".plivar/engine/engine.port"), "utf8"), `${port}\n`);
    assert.equal(fs.readFileSync(path.join(project.dir, ".plivar/.gitignore"), "utf8"), "*\n");
  });

  test("resolve, file elements and edit targets", async () => {
    const h1 = oidOf("h1");
    const r = await request(port, { path: `/api/resolve/${h1}` });
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, { file, line: 7, col: 6, component: "h1" }, "the component of an element is its own tag as written");
    assert.equal(r.headers["content-type"], "application/json; charset=utf-8");

    const missing = await request(port, { path: "/api/resolve/unknown" });
    assert.equal(missing.status, 404);
    assert.equal(typeof missing.body.error, "string");

    const elements = await request(port, { path: `/api/file/${encodeURIComponent(file)}` });
    assert.equal(elements.body.file, file);
    assert.deepEqual(elements.body.elements.map((e) => e.line), [5, 7, 8, 9]);
    assert.deepEqual(Object.keys(elements.body.elements[0]).sort(), ["col", "component", "file", "line", "oid"]);
    const unknown = await request(port, { path: `/api/file/${encodeURIComponent("src/nope.tsx")}` });
    assert.deepEqual(unknown.body, { file: "src/nope.tsx", elements: [] });
    assert.equal(engine.model.elementsOf("node_modules/lib/index.tsx").length, 0);

    assert.deepEqual((await request(port, { path: `/api/class-edit-target/${h1}` })).body, { editable: true, value: "text-3xl font-semibold" });
    const dyn = await request(port, { path: `/api/class-edit-target/${oidOf("p")}` });
    assert.equal(dyn.body.editable, false);
    assert.match(dyn.body.reason, /src\/app\/page\.tsx:8:6/);
    assert.deepEqual((await request(port, { path: `/api/text-edit-target/${h1}` })).body, { editable: true, value: "Welcome", type: "jsx-text" });
    assert.equal((await request(port, { path: "/api/class-edit-target/unknown" })).status, 404);
  });

  test("project navigator", async () => {
    const r = await request(port, { path: "/api/project-navigator" });
    assert.equal(r.status, 200);
    const flat = [];
    const walk = (items) => items.forEach((i) => (flat.push(i), walk(i.children)));
    walk(r.body.items);
    const byId = Object.fromEntries(flat.map((i) => [i.id, i]));
    assert.equal(new Set(flat.map((i) => i.id)).size, flat.length, "ids are unique");
    assert.equal(r.body.items[0].kind, "appRouter");
    assert.equal(byId["app:src/app/(group)/"].kind, "routeGroup");
    assert.equal(byId["app:src/app/(group)/about/page.tsx"].urlPath, "/about");
    assert.equal(byId["app:src/app/page.tsx"].kind, "indexPage");
    assert.equal(byId["app:src/app/layout.tsx"].kind, "layout");
    assert.equal(byId["app:src/app/loading.tsx"].kind, "loading");
    assert.equal(byId["app:src/app/blog/[slug]/"].kind, "dynamicRoute");
    const post = byId["app:src/app/blog/[slug]/page.tsx"];
    assert.equal(post.urlPath, "/blog/[slug]", "a dynamic page carries its route template");
    assert.ok(post.reason);
    assert.equal(byId["app:src/app/(group)/about/"].openable, false, "folders are containers");
    const paths = flat.filter((i) => i.openable).map((i) => i.urlPath);
    assert.equal(new Set(paths).size, paths.length, "one item per address");
    for (const i of flat) assert.ok(Array.isArray(i.children) && typeof i.openable === "boolean");
  });

  test("class edit splices the real file and reports it", async () => {
    client.clear();
    const oid = oidOf("h1");
    const r = await post(port, "/api/edit", { oid, className: "text-4xl font-bold" });
    assert.equal(r.status, 200);
    assert.deepEqual(r.body, { ok: true, file, oldClassName: "text-3xl font-semibold", newClassName: "text-4xl font-bold", noop: false });
    assert.equal(fs.readFileSync(abs(), "utf8"), PAGE.replace("'text-3xl font-semibold'", "'text-4xl font-bold'"));
    await client.waitFor((m) => m.type === "file:changed" && m.payload.file === file && m.payload.action === "edit");
    await client.waitFor((m) => m.type === "index:updated" && m.payload.file === file);
    assert.equal((await request(port, { path: `/api/resolve/${oid}` })).status, 200, "the oid survives its own edit");

    const noop = await post(port, "/api/edit", { oid, className: "text-4xl font-bold" });
    assert.equal(noop.body.noop, true);

    const text = await post(port, "/api/edit-text", { oid, text: "Hello <world>" });
    assert.equal(text.status, 200);
    assert.match(fs.readFileSync(abs(), "utf8"), />Hello &lt;world&gt;</);
    assert.equal((await request(port, { path: `/api/text-edit-target/${oid}` })).body.value, "Hello <world>");

    const restore = await post(port, "/api/history/restore", { files: [{ file, content: PAGE }] });
    assert.equal(restore.status, 200);
    assert.equal(restore.body.ok, true);
    assert.equal(fs.readFileSync(abs(), "utf8"), PAGE);
    await client.waitFor((m) => m.type === "file:changed" && m.payload.action === "restore");
  });

  test("a refused edit leaves the file byte-identical", async () => {
    const before = fs.readFileSync(abs());
    const r = await post(port, "/api/edit", { oid: oidOf("p"), className: "x" });
    assert.equal(r.status, 422);
    assert.match(r.body.error, /computed by an expression/);
    assert.ok(fs.readFileSync(abs()).equals(before));
    const unknown = await post(port, "/api/edit-text", { oid: "nope", text: "x" });
    assert.equal(unknown.status, 404);
    const badBody = await post(port, "/api/edit", { oid: oidOf("h1") });
    assert.equal(badBody.status, 400);
  });

  test("refuses browser origins, foreign hosts and non-JSON posts", async () => {
    const origin = await request(port, { path: "/api/syntax-issues", headers: { Origin: "http://localhost:3000" } });
    assert.equal(origin.status, 403);
    assert.equal(typeof origin.body.error, "string");
    const host = await request(port, { path: "/api/syntax-issues", headers: { Host: "evil.example:80" } });
    assert.equal(host.status, 403);
    const before = fs.readFileSync(abs());
    for (const headers of [{ "Content-Type": "text/plain" }, { "Content-Type": "application/x-www-form-urlencoded" }, {}]) {
      const r = await post(port, "/api/edit", { oid: oidOf("h1"), className: "x" }, headers);
      assert.equal(r.status, 415, JSON.stringify(headers));
    }
    const originPost = await post(port, "/api/edit", { oid: oidOf("h1"), className: "x" }, { "Content-Type": "application/json", Origin: "null" });
    assert.equal(originPost.status, 403);
    assert.ok(fs.readFileSync(abs()).equals(before));
    const badJson = await post(port, "/api/parse-classes", "{nope", { "Content-Type": "application/json; charset=utf-8" });
    assert.equal(badJson.status, 400);

    await assert.rejects(
      new Promise((resolve, reject) => {
        const ws = new WebSocket(`ws://localhost:${port}/ws`, { origin: "http://localhost:3000" });
        ws.on("open", () => resolve(ws.close()));
        ws.on("error", reject);
        ws.on("unexpected-response", (_req, res) => reject(new Error(`status ${res.statusCode}`)));
      }),
      /403/,
    );
  });

  test("paths outside the project are refused before anything is written", async () => {
    const attempts = [
      `/api/file/${encodeURIComponent("../outside.txt")}`,
      `/api/file/${encodeURIComponent("/etc/passwd")}`,
    ];
    for (const p of attempts) assert.equal((await request(port, { path: p })).status, 403, p);
    const victim = path.join(project.dir, "src/components/card.tsx");
    const before = fs.readFileSync(victim);
    for (const bad of ["../escaped.tsx", "node_modules/lib/index.tsx", ".git/hooks/pre-commit", "/tmp/x.tsx"]) {
      const r = await post(port, "/api/history/restore", { files: [{ file: "src/components/card.tsx", content: "changed" }, { file: bad, content: "x" }] });
      assert.equal(r.status, 403, bad);
      assert.ok(fs.readFileSync(victim).equals(before), "the valid first file was written although a later path was refused");
    }
    assert.equal(fs.existsSync(path.join(path.dirname(project.dir), "escaped.tsx")), false);
    assert.equal((await post(port, "/api/history/restore", { files: [{ file: "a.tsx" }] })).status, 400);
    assert.deepEqual((await post(port, "/api/history/restore", { files: [] })).body, { ok: true });
  });

  test("parse-classes", async () => {
    const r = await post(port, "/api/parse-classes", { className: "flex p-4 bg-blue-500" });
    assert.equal(r.status, 200);
    assert.equal(r.body.layout.display, "flex");
    assert.equal(r.body.colors.backgroundInfo.kind, "namedSolid");
    assert.equal((await post(port, "/api/parse-classes", { className: 3 })).status, 400);
  });

  test("external changes, syntax errors and their fix", async () => {
    const card = path.join(project.dir, "src/components/card.tsx");
    const cardOid = engine.model.elementsOf("src/components/card.tsx")[0].oid;
    client.clear();
    fs.writeFileSync(card, `export function Card() { return <div className="rounded-lg">card</div>; }\n`);
    await client.waitFor((m) => m.type === "file:changed" && m.payload.file === "src/components/card.tsx" && m.payload.action === "external");
    await client.waitFor((m) => m.type === "index:updated" && m.payload.file === "src/components/card.tsx");

    client.clear();
    fs.writeFileSync(card, `export function Card() {\n  return <div className="rounded">card</span>;\n}\n`);
    const err = await client.waitFor((m) => m.type === "file:changed" && m.payload.action === "syntax-error");
    assert.equal(err.payload.file, "src/components/card.tsx");
    assert.equal(err.payload.line, 2);
    assert.equal(typeof err.payload.col, "number");
    assert.equal(typeof err.payload.message, "string");
    const issues = (await request(port, { path: "/api/syntax-issues" })).body;
    assert.equal(issues.length, 1);
    assert.equal(issues[0].file, "src/components/card.tsx");
    assert.ok(issues[0].message.startsWith("Failed to instrument src/components/card.tsx: "));
    assert.equal(issues[0].line, 2);
    assert.equal((await request(port, { path: `/api/resolve/${cardOid}` })).status, 200, "the last good index is kept");

    client.clear();
    fs.writeFileSync(card, `export function Card() { return <div className="rounded">card</div>; }\n`);
    await client.waitFor((m) => m.type === "file:changed" && m.payload.action === "syntax-fixed");
    await client.waitFor((m) => m.type === "index:updated" && m.payload.file === "src/components/card.tsx");
    assert.deepEqual((await request(port, { path: "/api/syntax-issues" })).body, []);

    client.clear();
    fs.writeFileSync(path.join(project.dir, "plivar.scenarios.json"), `{"routes": []}\n`);
    await client.waitFor((m) => m.type === "file:changed" && m.payload.file === "plivar.scenarios.json" && m.payload.action === "external");

    client.clear();
    fs.mkdirSync(path.join(project.dir, "src/new"), { recursive: true });
    fs.writeFileSync(path.join(project.dir, "src/new/fresh.tsx"), `export const F = () => <em>new</em>;\n`);
    await client.waitFor((m) => m.type === "index:updated" && m.payload.file === "src/new/fresh.tsx");
    assert.equal(engine.model.elementsOf("src/new/fresh.tsx").length, 1);
  });

  test("wrong methods and unknown paths", async () => {
    assert.equal((await request(port, { path: "/api/edit" })).status, 405);
    assert.equal((await request(port, { path: "/api/move" })).status, 405);
    assert.equal((await post(port, "/api/design-system", {})).status, 405);
    assert.equal((await request(port, { path: "/nope" })).status, 404);
  });

  test("a client that connects after the dev server is ready gets engine:ready", async () => {
    // Stand in for the ready state the dev server would bring.
    engine.readyPayload = { devServerUrl: "http://localhost:1", enginePort: port };
    const late = await connect(port);
    const ready = await late.waitFor((m) => m.type === "engine:ready");
    assert.deepEqual(ready.payload, { devServerUrl: "http://localhost:1", enginePort: port });
    late.ws.close();
  });
});

test("a project without Next.js reports engine:error to late clients and keeps answering", async () => {
  const project = tempDir();
  writeTree(project.dir, { "app/page.tsx": `export default function P() { return <p>x</p>; }\n` });
  const p = await freePort();
  const engine = new Engine({ projectDir: project.dir, ports: { first: p, last: p }, log: () => {} });
  try {
    await engine.start();
    const client = await connect(engine.port);
    const err = await client.waitFor((m) => m.type === "engine:error");
    assert.match(err.payload.message, /Next\.js is not installed/);
    assert.equal((await request(engine.port, { path: "/api/syntax-issues" })).status, 200);
    client.ws.close();
  } finally {
    await engine.stop();
    project.cleanup();
  }
});

test("takes the next port of the range when the first is busy", async () => {
  const project = tempDir();
  let blocker;
  let engine;
  try {
    // Two neighbouring free ports: block the first.
    let p;
    for (;;) {
      p = await freePort();
      blocker = net.createServer();
      const ok = await new Promise((resolve) => {
        blocker.once("error", () => resolve(false));
        blocker.listen(p, "127.0.0.1", () => resolve(true));
      });
      if (!ok) continue;
      const nextFree = await new Promise((resolve) => {
        const probe = net.createServer();
        probe.once("error", () => resolve(false));
        probe.listen(p + 1, "127.0.0.1", () => probe.close(() => resolve(true)));
      });
      if (nextFree) break;
      blocker.close();
    }
    engine = new Engine({ projectDir: project.dir, startDevServer: false, ports: { first: p, last: p + 1 }, log: () => {} });
    await engine.start();
    assert.equal(engine.port, p + 1);
    const other = new Engine({ projectDir: project.dir, startDevServer: false, ports: { first: p, last: p + 1 }, log: () => {} });
    await assert.rejects(other.start(), /No free port/);
    await other.stop();
  } finally {
    await engine?.stop();
    blocker?.close();
    project.cleanup();
  }
});

test("PLIVAR_ENGINE_PORT_RANGE widens the port range only when it names one", () => {
  const { portRangeFromEnvironment } = load("server/Engine.js");
  const cases = [
    [undefined, undefined],
    ["", undefined],
    ["24242-24541", { first: 24242, last: 24541 }],
    [" 30000-30000\n", { first: 30000, last: 30000 }],
    ["24251-24242", undefined],
    ["80-90", undefined],
    ["24242-70000", undefined],
    ["24242", undefined],
    ["a-b", undefined],
  ];
  for (const [value, expected] of cases) assert.deepEqual(portRangeFromEnvironment(value), expected, String(value));
});
