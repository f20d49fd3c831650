import { test, describe, before, after } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as http from "node:http";
import * as net from "node:net";
import * as path from "node:path";
import { fork } from "node:child_process";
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
      <p className={["a", "b"].join(" ")}>Dynamic</p>
      <Star className="size-4" />
    </main>
  );
}
`;

// A Latin-1 file: "é" is the single byte E9, which is not UTF-8.
const LATIN1 = Buffer.concat([Buffer.from('export const L = () => <p className="a">caf'), Buffer.from([0xe9]), Buffer.from("</p>;\n")]);
const BOM_CRLF = '\ufeffexport const M = () => (\r\n  <p className="a">x</p>\r\n);\n';

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** The secret of the engine the tests talk to now. */
let secret = "";
const bearer = (token) => ({ Authorization: `Bearer ${token}` });

/** Raw request so that tests control every header; the secret goes along unless `headers` says otherwise. */
function request(port, { method = "GET", path: p, headers = {}, body, agent } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, method, path: p, agent, headers: { Host: `localhost:${port}`, ...bearer(secret), ...headers } }, (res) => {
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
    const ws = new WebSocket(`ws://localhost:${port}/ws`, { headers: bearer(secret) });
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
  const log = [];
  const oidOf = (tag) => engine.model.elementsOf(file).find((e) => e.line === PAGE.split("\n").findIndex((l) => l.includes(`<${tag}`)) + 1).oid;

  before(async () => {
    project = tempDir();
    writeTree(project.dir, {
      "package.json": `{"dependencies": {"next": "16.0.0"}}\n`,
      [file]: PAGE,
      "src/components/card.tsx": `export function Card() { return <div className="rounded">card</div>; }\n`,
      "src/app/(group)/about/page.tsx": `export default function About() { return <p>About</p>; }\n`,
      "src/app/blog/[slug]/page.tsx": `export default function Post() { return <article />; }\n`,
      "src/app/layout.tsx": `export default function RootLayout({ children }) { return <html><body>{children}</body></html>; }\n`,
      "src/app/loading.tsx": `export default function Loading() { return <p>…</p>; }\n`,
      "plivar.scenarios.json": "{}\n",
      "node_modules/lib/index.tsx": `export const X = () => <div />;\n`,
      "outside.txt": "",
      "src/edge/latin.tsx": LATIN1,
      "src/edge/bom.tsx": BOM_CRLF,
      "src/edge/a.tsx": "export const A = () => <i>a</i>;\n",
      "src/edge/b.tsx": "export const B = () => <i>b</i>;\n",
      "src/edge/c.tsx": "export const C = () => <i>c</i>;\n",
    });
    const p = await freePort();
    engine = new Engine({ projectDir: project.dir, startDevServer: false, ports: { first: p, last: p }, log: (line) => log.push(line) });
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
    assert.equal(post.openable, false, "a route template opens only once its parameters are given");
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
        const ws = new WebSocket(`ws://localhost:${port}/ws`, { origin: "http://localhost:3000", headers: bearer(secret) });
        ws.on("open", () => resolve(ws.close()));
        ws.on("error", reject);
        ws.on("unexpected-response", (_req, res) => reject(new Error(`status ${res.statusCode}`)));
      }),
      /403/,
    );
  });

  test("only requests carrying this run's secret are served", async () => {
    assert.match(secret, /^[A-Za-z0-9_-]{43}$/, "an engine started without a secret makes a random one");
    const engineDir = path.join(project.dir, ".plivar/engine");
    const tokenFile = path.join(engineDir, "engine.token");
    assert.equal(fs.readFileSync(tokenFile, "utf8"), `${secret}\n`);
    assert.equal(fs.statSync(tokenFile).mode & 0o777, 0o600);
    assert.equal(fs.statSync(engineDir).mode & 0o777, 0o700);

    const before = fs.readFileSync(abs());
    const wrong = secret.replace(/^./, (c) => (c === "A" ? "B" : "A"));
    for (const headers of [{ Authorization: "" }, bearer(wrong), bearer(`${secret}x`), { Authorization: `Basic ${secret}` }]) {
      const get = await request(port, { path: "/api/syntax-issues", headers });
      assert.equal(get.status, 401, JSON.stringify(headers));
      assert.equal(get.headers["www-authenticate"], "Bearer");
      assert.match(get.body.error, /access token/);
      const edit = await post(port, "/api/edit", { oid: oidOf("h1"), className: "x" }, { "Content-Type": "application/json", ...headers });
      assert.equal(edit.status, 401);
    }
    assert.ok(fs.readFileSync(abs()).equals(before), "a refused request wrote nothing");
    assert.equal((await request(port, { path: "/api/syntax-issues", headers: { Authorization: `bearer  ${secret}` } })).status, 200, "the scheme is case-insensitive");

    const handshake = (headers) =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(`ws://localhost:${port}/ws`, { headers });
        ws.on("open", () => resolve((ws.close(), "open")));
        ws.on("error", reject);
        ws.on("unexpected-response", (_req, res) => resolve(`status ${res.statusCode}`));
      });
    assert.equal(await handshake({}), "status 401");
    assert.equal(await handshake(bearer(wrong)), "status 401");
    assert.equal(await handshake(bearer(secret)), "open");
    assert.ok(!log.some((line) => line.includes(secret)), "the secret is never logged");
  });

  test("a restore is all or nothing, and says which file failed", async () => {
    const edge = (name) => path.join(project.dir, "src/edge", name);
    const snapshot = () => Object.fromEntries(["a.tsx", "b.tsx", "c.tsx"].map((n) => [n, fs.readFileSync(edge(n))]));
    const leftovers = () => fs.readdirSync(edge(".")).filter((n) => n.includes(".plivar-"));
    fs.writeFileSync(edge("blocker"), "a file where a folder would have to be\n");
    const cases = [
      // Found by the checks before anything is written.
      { failing: "src/edge/blocker/b.tsx", status: 409 },
      // A name longer than the file system allows.
      { failing: `src/edge/${"n".repeat(252)}.tsx`, status: 409 },
    ];
    for (const { failing, status } of cases) {
      const before = snapshot();
      const files = [
        { file: "src/edge/a.tsx", content: "export const A = () => <b>changed</b>;\n" },
        { file: failing, content: "export const B = () => <b>changed</b>;\n" },
        { file: "src/edge/c.tsx", content: "export const C = () => <b>changed</b>;\n" },
      ];
      const r = await post(port, "/api/history/restore", { files });
      assert.equal(r.status, status, failing);
      assert.ok(r.body.error.includes(failing), r.body.error);
      assert.match(r.body.error, /no file was changed/);
      for (const [name, bytes] of Object.entries(before)) assert.ok(fs.readFileSync(edge(name)).equals(bytes), `${name} was changed by a failed restore`);
      assert.deepEqual(leftovers(), [], "temporary files were left behind");
    }
    fs.unlinkSync(edge("blocker"));

    client.clear();
    const files = ["a", "b", "c"].map((n) => ({ file: `src/edge/${n}.tsx`, content: `export const ${n.toUpperCase()} = () => <u>${n}</u>;\n` }));
    const r = await post(port, "/api/history/restore", { files });
    assert.equal(r.status, 200);
    for (const f of files) {
      assert.equal(fs.readFileSync(path.join(project.dir, f.file), "utf8"), f.content);
      await client.waitFor((m) => m.type === "file:changed" && m.payload.file === f.file && m.payload.action === "restore");
    }
    assert.deepEqual(leftovers(), []);
  });

  test("a dangling symlink cannot lead a restore outside the project", async () => {
    const outside = tempDir();
    try {
      const target = path.join(outside.dir, "x.tsx");
      fs.symlinkSync(target, path.join(project.dir, "src/edge/d.tsx"));
      const r = await post(port, "/api/history/restore", { files: [{ file: "src/edge/d.tsx", content: "pwned" }] });
      assert.equal(r.status, 403);
      assert.match(r.body.error, /outside the project/);
      assert.equal(fs.existsSync(target), false, "the restore created a file outside the project");
    } finally {
      fs.unlinkSync(path.join(project.dir, "src/edge/d.tsx"));
      outside.cleanup();
    }
  });

  test("files that are not UTF-8 are never edited; BOM and CRLF are kept", async () => {
    const latin = path.join(project.dir, "src/edge/latin.tsx");
    const oid = engine.model.elementsOf("src/edge/latin.tsx")[0].oid;
    const target = await request(port, { path: `/api/class-edit-target/${oid}` });
    assert.equal(target.body.editable, false);
    assert.match(target.body.reason, /src\/edge\/latin\.tsx is not UTF-8/);
    for (const [p, body] of [
      ["/api/edit", { oid, className: "b" }],
      ["/api/edit-text", { oid, text: "cafe" }],
      ["/api/delete", { oid }],
    ]) {
      const r = await post(port, p, body);
      assert.equal(r.status, 422, p);
      assert.match(r.body.error, /src\/edge\/latin\.tsx is not UTF-8/);
    }
    const restore = await post(port, "/api/history/restore", { files: [{ file: "src/edge/latin.tsx", content: "export const L = () => <p>x</p>;\n" }] });
    assert.equal(restore.status, 409);
    assert.ok(fs.readFileSync(latin).equals(LATIN1), "the Latin-1 bytes were rewritten");

    const bom = path.join(project.dir, "src/edge/bom.tsx");
    const bomOid = engine.model.elementsOf("src/edge/bom.tsx")[0].oid;
    assert.equal((await post(port, "/api/edit", { oid: bomOid, className: "b" })).status, 200);
    assert.equal(fs.readFileSync(bom, "utf8"), BOM_CRLF.replace('"a"', '"b"'));
    assert.equal((await post(port, "/api/edit", { oid: bomOid, className: "a" })).status, 200);
    assert.ok(fs.readFileSync(bom).equals(Buffer.from(BOM_CRLF)));
  });

  test("oversized class lists and texts are refused with 413", async () => {
    const before = fs.readFileSync(abs());
    const h1 = oidOf("h1");
    const main = oidOf("main");
    const big = (bytes) => "x".repeat(bytes);
    const cases = [
      ["/api/edit", { oid: h1, className: big(64 * 1024 + 1) }, /class list is 64 KiB long; at most 64 KiB/],
      ["/api/edit", { oid: h1, className: big(10 * 1024 * 1024) }, /class list is 10,240 KiB long/],
      ["/api/edit-text", { oid: h1, text: big(1024 * 1024 + 1) }, /text is 1,024 KiB long; at most 1,024 KiB/],
      ["/api/insert", { targetParentOid: main, tagName: "div", className: big(70 * 1024) }, /class list/],
      ["/api/copy-paste", { sourceOid: h1, targetParentOid: main, fallbackTagName: "p", fallbackTextContent: big(2 * 1024 * 1024) }, /text/],
      ["/api/parse-classes", { className: big(65 * 1024) }, /class list/],
    ];
    for (const [p, body, message] of cases) {
      const r = await post(port, p, body);
      assert.equal(r.status, 413, p);
      assert.match(r.body.error, message);
    }
    assert.ok(fs.readFileSync(abs()).equals(before));
    assert.equal((await post(port, "/api/edit", { oid: h1, className: big(64 * 1024) })).status, 200, "64 KiB itself is accepted");
    assert.equal((await post(port, "/api/history/restore", { files: [{ file, content: before.toString("utf8") }] })).status, 200);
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

    // The canvas's width and colour scheme choose the class in effect.
    const responsive = "text-3xl sm:text-4xl text-gray-900 dark:text-gray-100";
    const wide = (await post(port, "/api/parse-classes", { className: responsive, viewportWidth: 1024, colorScheme: "dark" })).body;
    assert.deepEqual([wide.typography.fontSize, wide.colors.text], ["4xl", "gray-100"]);
    assert.deepEqual(wide.inEffectVariants.map((v) => v.token), ["sm:text-4xl", "dark:text-gray-100"]);
    const narrow = (await post(port, "/api/parse-classes", { className: responsive, viewportWidth: 390 })).body;
    assert.deepEqual([narrow.typography.fontSize, narrow.colors.text, narrow.inEffectVariants], ["3xl", "gray-900", []]);
    for (const bad of [{ viewportWidth: "wide" }, { viewportWidth: -1 }, { viewportWidth: 800, colorScheme: "sepia" }]) {
      assert.equal((await post(port, "/api/parse-classes", { className: responsive, ...bad })).status, 400, JSON.stringify(bad));
    }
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

  test("links made while the engine runs are not followed out of the project, and a folder that goes takes its entries along", async () => {
    const outside = tempDir();
    try {
      writeTree(outside.dir, { "x.tsx": `export const X = () => <b>outside</b>;\n` });
      const marker = path.join(project.dir, "src/marker.tsx");
      const settle = async (n) => {
        client.clear();
        fs.writeFileSync(marker, `export const M = () => <i>${n}</i>;\n`);
        await client.waitFor((m) => m.type === "index:updated" && m.payload.file === "src/marker.tsx");
      };
      const indexed = () => engine.model.indexedFiles().filter((f) => f.startsWith("src/out") || f === "src/linked.tsx" || f.startsWith("src/gone"));
      client.clear();
      writeTree(project.dir, { "src/gone/g.tsx": `export const G = () => <u>g</u>;\n` });
      await client.waitFor((m) => m.type === "index:updated" && m.payload.file === "src/gone/g.tsx");
      assert.deepEqual(indexed(), ["src/gone/g.tsx"]);

      fs.symlinkSync(outside.dir, path.join(project.dir, "src/out"));
      fs.symlinkSync(path.join(outside.dir, "x.tsx"), path.join(project.dir, "src/linked.tsx"));
      await settle(2);
      fs.writeFileSync(path.join(outside.dir, "x.tsx"), `export const X = () => <b>changed outside</b>;\n`);
      fs.writeFileSync(path.join(outside.dir, "y.tsx"), `export const Y = () => <b>new outside</b>;\n`);
      await settle(3);
      assert.ok(!client.messages.some((m) => String(m.payload?.file).startsWith("src/out/")), "changes outside are not reported");
      assert.deepEqual(indexed(), ["src/gone/g.tsx"]);

      fs.rmSync(path.join(project.dir, "src/gone"), { recursive: true });
      fs.unlinkSync(path.join(project.dir, "src/out"));
      fs.unlinkSync(path.join(project.dir, "src/linked.tsx"));
      await settle(4);
      assert.deepEqual(indexed(), []);
      fs.unlinkSync(marker);
    } finally {
      outside.cleanup();
    }
  });

  test("idle and unauthenticated connections are closed, and a flood of them does not keep the app's requests out", async () => {
    const open = () =>
      new Promise((resolve, reject) => {
        const socket = net.connect(port, "127.0.0.1", () => resolve(socket));
        socket.on("error", () => {});
        socket.once("error", reject);
        // Read whatever comes (the server may answer 408 before closing), or the close is never seen.
        socket.resume();
      });
    const closed = (socket) => new Promise((resolve) => (socket.destroyed ? resolve() : socket.once("close", resolve)));
    const idle = [];
    for (let i = 0; i < 300; i++) idle.push(await open());
    assert.equal((await request(port, { path: "/api/syntax-issues" })).status, 200);
    // Those that sent nothing go within seconds (the head's time limit), not at the default minute.
    await Promise.all(idle.map(closed));

    const stranger = await open();
    let answer = "";
    stranger.on("data", (d) => (answer += d));
    stranger.write(`GET /api/syntax-issues HTTP/1.1\r\nHost: localhost:${port}\r\nConnection: keep-alive\r\n\r\n`);
    await closed(stranger);
    assert.match(answer, /^HTTP\/1\.1 401/);
  });

  test("a stranger's flood of idle connections is held to its head deadline, not churned, and the app's new connections are answered", async () => {
    // Pushing out a stranger's idle connection early only makes it connect
    // again at once: the kernel's queue of connections not yet accepted then
    // stays full, and the app's next new connection waits in SYN retries.
    // 1,000 is well beyond what that queue and a small cap would hold.
    const flood = fork(path.join(path.dirname(new URL(import.meta.url).pathname), "connectionFlood.mjs"), [String(port), "1000"], { stdio: "ignore" });
    const said = () => new Promise((resolve) => flood.once("message", resolve));
    try {
      assert.deepEqual(await said(), { held: 1000 });
      for (let i = 0; i < 5; i++) {
        // A fresh connection each time, as the app opens one when its kept ones are busy.
        assert.equal((await request(port, { path: "/api/syntax-issues", agent: false })).status, 200);
      }
      const report = said();
      flood.send("report");
      const { cut } = await report;
      assert.equal(cut, 0, "connections of the flood were closed before their head deadline");
    } finally {
      flood.kill();
    }
  });

  test("a deeply nested body is refused before it is parsed", async () => {
    const deep = (n) => `{"className": ${"[".repeat(n)}${"]".repeat(n)}}`;
    assert.equal((await post(port, "/api/parse-classes", deep(2_000_000))).status, 413);
    // Brackets inside strings do not count; shallow bodies go through to their checks.
    assert.equal((await post(port, "/api/parse-classes", { className: "[".repeat(1000) })).status, 200);
    assert.equal((await post(port, "/api/parse-classes", deep(3))).status, 400);
    const many = await post(port, "/api/parse-classes", `{"className": [${"0,".repeat(300_000)}0]}`);
    assert.deepEqual([many.status, many.body.error], [413, "The request body holds more than 200,000 values."]);
  });

  test("bodies over the cap get their 413 whether their length is declared or not; a restore of 5,000 files fits", async () => {
    // Nothing may be written whatever the answer: the one file lies outside the project.
    const oversized = { files: [{ file: "../escaped.tsx", content: "x".repeat(33 * 1024 * 1024) }] };
    const text = JSON.stringify(oversized);
    for (const headers of [{}, { "Content-Length": Buffer.byteLength(text) }]) {
      const r = await post(port, "/api/history/restore", text, { "Content-Type": "application/json", ...headers });
      assert.equal(r.status, 413, JSON.stringify(headers));
      assert.match(r.body.error, /larger than 32,768 KiB/);
    }
    // 5,000 source files of some 2 KB each (as the fixture's are), the last
    // entry refused for its path before anything is written.
    const content = `      <p className="text-sm text-gray-500">Line</p>\n`.repeat(40);
    const files = Array.from({ length: 5000 }, (_, i) => ({ file: `src/restored/f${i}.tsx`, content }));
    const restore = await post(port, "/api/history/restore", { files: [...files, { file: "../escaped.tsx", content }] });
    assert.equal(restore.status, 403, JSON.stringify(restore.body));
    assert.equal(fs.existsSync(path.join(project.dir, "src/restored")), false);
  });

  test("a large body is parsed off the event loop: the app's small requests are answered meanwhile", async () => {
    const hold = tempDir();
    const marker = path.join(hold.dir, "hold");
    fs.writeFileSync(marker, "");
    process.env.PLIVAR_ENGINE_TEST_HOLD_BODY_PARSE = marker;
    try {
      const large = post(port, "/api/parse-classes", { className: "x".repeat(2 * 1024 * 1024) });
      const held = (async () => {
        while (!fs.existsSync(`${marker}.held`)) await new Promise((r) => setTimeout(r, 10));
        return "held";
      })();
      assert.equal(await Promise.race([held, large.then(() => "answered")]), "held", "the large body was parsed on the event loop");
      assert.equal((await post(port, "/api/parse-classes", { className: "p-4" })).status, 200);
      assert.equal((await request(port, { path: "/api/syntax-issues" })).status, 200);
      fs.unlinkSync(marker);
      const answer = await large;
      assert.deepEqual([answer.status, answer.body.error], [413, "The class list is 2,048 KiB long; at most 64 KiB is accepted. Nothing was changed."]);
    } finally {
      delete process.env.PLIVAR_ENGINE_TEST_HOLD_BODY_PARSE;
      hold.cleanup();
    }
  });

  test("a request already sent on a kept-alive connection is answered even when the engine stalls past the idle time", async () => {
    const socket = net.connect(port, "127.0.0.1");
    let received = "";
    socket.on("data", (d) => (received += d));
    socket.on("error", () => {});
    const head = `GET /api/syntax-issues HTTP/1.1\r\nHost: localhost:${port}\r\nAuthorization: Bearer ${secret}\r\n\r\n`;
    const answered = () =>
      new Promise((resolve) => {
        const check = () => {
          const status = /^HTTP\/1\.1 (\d+)[^]*?\r\nContent-Length: (\d+)\r\n[^]*?\r\n\r\n([^]*)$/i.exec(received);
          if (status && Buffer.byteLength(status[3]) >= Number(status[2])) {
            received = "";
            resolve(Number(status[1]));
          } else if (socket.destroyed) resolve(`closed with ${JSON.stringify(received)}`);
          else setTimeout(check, 10);
        };
        check();
      });
    socket.write(head);
    assert.equal(await answered(), 200);
    // The next request is on the wire when the process stalls (a long
    // collection on a loaded machine) for longer than a client waits before
    // it gives up an idle connection; the engine must not close it then.
    await new Promise((resolve) =>
      setImmediate(() => {
        socket.write(head);
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 6500);
        resolve();
      }),
    );
    assert.equal(await answered(), 200);
    socket.destroy();
  });

  test("a new connection whose head arrived while the engine stalled past the head's deadline is answered", async () => {
    // The deadline is for a client that sends nothing, not for an engine
    // busy with a long synchronous step (a large change, a collection on a
    // loaded machine): the head is waiting to be read when the stall ends.
    const head = `GET /api/syntax-issues HTTP/1.1\r\nHost: localhost:${port}\r\nAuthorization: Bearer ${secret}\r\nConnection: close\r\n\r\n`;
    let received = "";
    let socket;
    await new Promise((resolve) => {
      let waiting = 2;
      const both = () => --waiting === 0 && resolve();
      engine.server.once("connection", both);
      socket = net.connect(port, "127.0.0.1", () => {
        socket.write(head);
        both();
      });
      socket.on("error", () => {});
      socket.on("data", (d) => (received += d));
    });
    // Accepted and its head sent, not yet read: the engine stalls now.
    await new Promise((resolve) =>
      setImmediate(() => {
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 6500);
        resolve();
      }),
    );
    await new Promise((resolve) => (socket.readableEnded || socket.destroyed ? resolve() : socket.once("close", resolve)));
    assert.match(received, /^HTTP\/1\.1 200 /, `answered: ${JSON.stringify(received.slice(0, 80))}`);
  });

  test("connections that showed the token have a cap of their own: past it the oldest idle ones go", async () => {
    const head = `GET /api/syntax-issues HTTP/1.1\r\nHost: localhost:${port}\r\nAuthorization: Bearer ${secret}\r\n\r\n`;
    const served = () =>
      new Promise((resolve, reject) => {
        const socket = net.connect(port, "127.0.0.1", () => socket.write(head));
        socket.on("error", () => {});
        socket.once("data", (d) => (String(d).startsWith("HTTP/1.1 200") ? resolve(socket) : reject(new Error(String(d)))));
      });
    const kept = [];
    try {
      for (let i = 0; i < 70; i++) kept.push(await served());
      // The six oldest went to make room as the newest came (their end was
      // sent before the later answers); the app's own requests are still answered.
      const ended = kept.map((socket) => socket.readableEnded || socket.destroyed);
      assert.deepEqual([ended.slice(0, 6).every(Boolean), ended.slice(6).some(Boolean)], [true, false]);
      assert.equal((await request(port, { path: "/api/syntax-issues" })).status, 200);
    } finally {
      for (const socket of kept) socket.destroy();
    }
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

test("a project whose Next.js is not installed reports engine:error to late clients and keeps answering", async () => {
  const project = tempDir();
  writeTree(project.dir, { "package.json": `{"devDependencies": {"next": "16.0.0"}}\n`, "app/page.tsx": `export default function P() { return <p>x</p>; }\n` });
  const p = await freePort();
  const engine = new Engine({ projectDir: project.dir, ports: { first: p, last: p }, log: () => {} });
  try {
    await engine.start();
    secret = engine.secret;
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
  const otherProject = tempDir();
  writeTree(project.dir, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n` });
  writeTree(otherProject.dir, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n` });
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
    // Another project's engine (one project has one engine).
    const other = new Engine({ projectDir: otherProject.dir, startDevServer: false, ports: { first: p, last: p + 1 }, log: () => {} });
    await assert.rejects(other.start(), /No free port/);
    await other.stop();
  } finally {
    await engine?.stop();
    blocker?.close();
    project.cleanup();
    otherProject.cleanup();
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
