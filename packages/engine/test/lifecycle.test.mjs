// The engine CLI as a process: what it refuses to start on, and how it keeps
// a paused or repeated edit from being applied behind the app's back. No dev
// server runs here (the projects declare Next.js without installing it).
import { test, describe, before, after } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import * as net from "node:net";
import { load, tempDir, writeTree } from "./helpers.mjs";
import { spawn } from "node:child_process";
import { api, connectEvents, ENGINE_CLI, startEngine, stopEngine } from "./engineProcess.mjs";

const { RequestLedger } = load("server/RequestLedger.js");
const { freePort, ephemeralPortsStart } = load("devserver/DevServer.js");

const PAGE = `export default function Home() {
  return (
    <main className="p-8">
      <h1 className="text-xl">Hello</h1>
    </main>
  );
}
`;

/** A project that passes the folder checks but has no node_modules. */
function declaredProject() {
  const project = tempDir();
  writeTree(project.dir, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n`, "app/page.tsx": PAGE });
  return project;
}

async function eventually(fn, what, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** Runs the CLI on `dir` until it exits (or 20 s pass) and returns its exit and output. */
function runCli(dir) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [ENGINE_CLI, "start", dir], { stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`the engine kept running on a folder it should refuse:\n${output}`));
    }, 20000);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

test("folders that are not a Next.js app are refused before anything is written", async () => {
  const cases = [
    ["no package.json", {}, /has no package\.json, so it is not a Next\.js app/],
    ["invalid JSON", { "package.json": '{\n  "name": "x",\n  "dependencies": { "next": "16" },\n}\n' }, /package\.json is not valid JSON at line 4:1: Expected double-quoted property name\.\n/],
    ["a value missing", { "package.json": '{"dependencies": {"next": }}' }, /package\.json is not valid JSON at line 1:27: Unexpected token '}'\.\n/],
    ["empty", { "package.json": "" }, /package\.json is not valid JSON at line 1:1: Unexpected end of JSON input/],
    ["no next", { "package.json": '{"dependencies": {"react": "19"}, "scripts": {"next": "x"}}' }, /lists no "next" dependency/],
    ["package.json a folder", { "package.json/x": "" }, /package\.json cannot be read \(EISDIR/],
  ];
  for (const [name, files, message] of cases) {
    const project = tempDir();
    try {
      writeTree(project.dir, files);
      const before = fs.readdirSync(project.dir).sort();
      const { code, output } = await runCli(project.dir);
      assert.notEqual(code, 0, name);
      assert.match(output, message, name);
      assert.deepEqual(fs.readdirSync(project.dir).sort(), before, `${name}: the engine wrote into the folder`);
    } finally {
      project.cleanup();
    }
  }
});

describe("request ids", () => {
  let project;
  let engine;
  const file = () => path.join(project.dir, "app/page.tsx");
  const oidOf = async (tag) => (await api(engine, "GET", "/api/file/app%2Fpage.tsx")).body.elements.find((e) => e.component === tag).oid;
  const mutate = (p, body, { id, deadline = Date.now() + 60000, signal } = {}) =>
    fetch(`http://localhost:${engine.port}${p}`, {
      method: "POST",
      signal,
      headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json", ...(id ? { "Plivar-Request-Id": id } : {}), "Plivar-Request-Deadline": String(deadline) },
      body: JSON.stringify(body),
    }).then(async (res) => ({ status: res.status, body: await res.json() }));
  const settle = (requestId) => api(engine, "POST", "/api/request-outcome", { requestId });

  before(async () => {
    project = declaredProject();
    engine = await startEngine(project.dir);
  });

  after(async () => {
    if (engine) {
      try {
        process.kill(engine.child.pid, "SIGCONT");
      } catch {
        // already gone
      }
      await stopEngine(engine);
    }
    project?.cleanup();
  });

  test("a dev server that cannot start is reported to a client that connects later, and the API answers", async () => {
    const events = await connectEvents(engine);
    try {
      const error = await events.waitFor((m) => m.type === "engine:error", 10000);
      assert.match(error.payload.message, /Next\.js is not installed in this project/);
      assert.equal((await api(engine, "GET", "/api/syntax-issues")).status, 200);
    } finally {
      events.close();
    }
  });

  test("a resent edit is answered with its first result and applied once", async () => {
    const main = await oidOf("main");
    const first = await mutate("/api/insert", { targetParentOid: main, tagName: "section" }, { id: "insert-1" });
    assert.equal(first.status, 200);
    const again = await mutate("/api/insert", { targetParentOid: main, tagName: "section" }, { id: "insert-1" });
    assert.deepEqual(again, first);
    assert.equal(fs.readFileSync(file(), "utf8").match(/<section/g)?.length, 1, "the resend inserted nothing");

    const settled = await settle("insert-1");
    assert.deepEqual(settled.body, { requestId: "insert-1", state: "completed", status: 200, body: first.body });
    // Failures are remembered as they were answered.
    const refused = await mutate("/api/edit", { oid: "unknown", className: "x" }, { id: "edit-unknown" });
    assert.equal(refused.status, 404);
    assert.deepEqual((await settle("edit-unknown")).body, { requestId: "edit-unknown", state: "completed", status: 404, body: refused.body });
    fs.writeFileSync(file(), PAGE);
  });

  test("an id the engine never saw is abandoned and refused when it comes", async () => {
    const before = fs.readFileSync(file());
    assert.deepEqual((await settle("late-1")).body, { requestId: "late-1", state: "abandoned" });
    const late = await mutate("/api/edit", { oid: await oidOf("h1"), className: "late" }, { id: "late-1" });
    assert.equal(late.status, 409);
    assert.match(late.body.error, /not applied/);
    assert.ok(fs.readFileSync(file()).equals(before));
    for (const bad of ["", "x".repeat(129), "a b"]) assert.equal((await settle(bad)).status, 400, JSON.stringify(bad));
    assert.equal((await mutate("/api/edit", { oid: "x", className: "y" }, { id: "bad id" })).status, 400);
  });

  test("an edit that reaches a paused engine after its deadline is never applied", async () => {
    const h1 = await oidOf("h1");
    const before = fs.readFileSync(file());
    process.kill(engine.child.pid, "SIGSTOP");
    const deadline = Date.now() + 300;
    // The app's side: it gives up at the deadline and reports the edit as failed.
    const given = await mutate("/api/edit", { oid: h1, className: "text-4xl" }, { id: "paused-1", deadline, signal: AbortSignal.timeout(300) }).catch((e) => e);
    assert.equal(given.name, "TimeoutError");
    await eventually(() => Date.now() > deadline + 50, "the deadline to pass");
    process.kill(engine.child.pid, "SIGCONT");

    const settled = (await settle("paused-1")).body;
    if (settled.state === "completed") {
      assert.equal(settled.status, 408, "the paused request was read, but after its deadline");
      assert.match(settled.body.error, /stopped waiting/);
    } else {
      assert.equal(settled.state, "abandoned");
    }
    // However the two raced, the id is settled now: a resend is refused too.
    assert.notEqual((await mutate("/api/edit", { oid: h1, className: "text-4xl" }, { id: "paused-1" })).status, 200);
    assert.ok(fs.readFileSync(file()).equals(before), "the edit reported as failed was written");
    // Without a deadline in the past, the same edit goes through.
    assert.equal((await mutate("/api/edit", { oid: h1, className: "text-4xl" }, { id: "paused-2" })).status, 200);
    assert.match(fs.readFileSync(file(), "utf8"), /text-4xl/);
    fs.writeFileSync(file(), PAGE);
  });
});

test("the ledger runs concurrent requests with one id once and keeps only the newest ids", async () => {
  const ledger = new RequestLedger(2);
  let runs = 0;
  let release;
  const gate = new Promise((r) => (release = r));
  const work = async () => {
    runs++;
    await gate;
    return { status: 200, body: { n: runs } };
  };
  const a = ledger.run("a", work);
  const b = ledger.run("a", work);
  const settled = ledger.settle("a");
  release();
  assert.deepEqual(await a, { status: 200, body: { n: 1 } });
  assert.deepEqual(await b, await a);
  assert.deepEqual(await settled, { state: "completed", outcome: await a });
  assert.equal(runs, 1);

  await ledger.run("b", work);
  await ledger.run("c", work);
  assert.deepEqual(await ledger.settle("a"), { state: "abandoned" }, "the oldest id was forgotten");
});

// The dev server's port stays free between its choice and next dev's bind
// only if no outgoing connection can be handed it meanwhile.
test("the dev server's port is a free one below the ephemeral range", async () => {
  const ports = await Promise.all(Array.from({ length: 5 }, () => freePort()));
  for (const port of ports) {
    assert.ok(port > 1024 && port < ephemeralPortsStart(), `${port}`);
    await new Promise((resolve, reject) => {
      const server = net.createServer().once("error", reject).listen(port, "127.0.0.1", () => server.close(resolve));
    });
  }
});
