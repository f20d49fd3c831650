// What the project's `next dev` finds in its environment, and what the engine
// says when it stops. The projects carry a stand-in Next.js CLI: one writes
// down the folder it was started in and the variables that name a folder,
// then idles until it is stopped; another fails as a misconfigured app does.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import { spawn, spawnSync } from "node:child_process";
import * as os from "node:os";
import * as path from "node:path";
import { distDir, load, needsEnvironment, tempDir, writeTree } from "./helpers.mjs";
import { connectEvents, copyFixture, fixtureMissing, startEngine, stopEngine } from "./engineProcess.mjs";

const { devServerLogTail, tellingLine, explanationOf } = load("devserver/devServerLog.js");
const { bundlerFlagsOf, companionsOf } = load("devserver/nextProject.js");
const { isProjectDevServerProcess } = load("devserver/staleDevServer.js");

// What the stand-ins below write down appears whole (written aside, then
// renamed): a test that sees the file may read it at once, however slow the
// machine.
const WRITE_WHOLE = "(file, value) => { require('fs').writeFileSync(file + '.tmp', JSON.stringify(value)); require('fs').renameSync(file + '.tmp', file); }";

const RECORDER = `#!/usr/bin/env node
const path = require("path");
const seen = { cwd: process.cwd(), PWD: process.env.PWD, INIT_CWD: process.env.INIT_CWD, OLDPWD: process.env.OLDPWD };
(${WRITE_WHOLE})(path.join(process.env.PLIVAR_ENGINE_PROJECT_ROOT, "seen-env.json"), seen);
setInterval(() => {}, 1000);
`;

function projectWithNext(version, cli = RECORDER, scripts = {}) {
  const project = tempDir();
  writeTree(project.dir, {
    "package.json": `${JSON.stringify({ scripts, dependencies: { next: version } })}\n`,
    "app/page.tsx": "export default function Home() {\n  return <main>Hello</main>;\n}\n",
    "node_modules/next/package.json": `{"name": "next", "version": "${version}"}\n`,
    "node_modules/next/dist/bin/next": cli,
  });
  return project;
}

test("the dev server's PWD and INIT_CWD name its own folder, whatever folder the app was started from", async () => {
  // Adapter mode runs in the project, shadow mode in its copy.
  for (const version of ["16.0.0", "15.0.0"]) {
    const project = projectWithNext(version);
    const launchedFrom = fs.realpathSync(os.tmpdir());
    let engine;
    try {
      engine = await startEngine(project.dir, { env: { PWD: launchedFrom, INIT_CWD: launchedFrom, OLDPWD: os.homedir() } });
      const file = path.join(project.dir, "seen-env.json");
      const deadline = Date.now() + 20000;
      while (!fs.existsSync(file)) {
        assert.ok(Date.now() < deadline, `Next ${version}: the dev server never started:\n${engine.output.join("")}`);
        await new Promise((r) => setTimeout(r, 20));
      }
      const seen = JSON.parse(fs.readFileSync(file, "utf8"));
      assert.notEqual(seen.cwd, launchedFrom, version);
      if (version.startsWith("15")) assert.notEqual(seen.cwd, project.dir, "shadow mode runs in its copy");
      assert.deepEqual(seen, { cwd: seen.cwd, PWD: seen.cwd, INIT_CWD: seen.cwd }, `Next ${version}`);
    } finally {
      if (engine) await stopEngine(engine);
      project.cleanup();
    }
  }
});

// Writes down the arguments it was started with, then idles.
const ARGV_RECORDER = `#!/usr/bin/env node
(${WRITE_WHOLE})(require("path").join(process.env.PLIVAR_ENGINE_PROJECT_ROOT, "seen-argv.json"), process.argv.slice(2));
setInterval(() => {}, 1000);
`;

test("the dev server runs with the bundler the project's own dev script chooses", async () => {
  const cases = [
    ["next dev --turbopack", ["--turbopack"]],
    ["next dev --turbo -p 3001", ["--turbo"]],
    ["NODE_OPTIONS='--inspect' next dev --webpack --port 4000", ["--webpack"]],
    ["contentlayer2 build && next dev --turbopack", ["--turbopack"]],
    ["next build --webpack && next dev", []],
    ["./node_modules/.bin/next dev --turbopack", ["--turbopack"]],
    ["next dev", []],
    ["vite", []],
  ];
  for (const [script, flags] of cases) assert.deepEqual(bundlerFlagsOf(script), flags, script);

  for (const [version, script] of [["16.0.0", "next dev --turbopack -p 3001"], ["15.3.0", "next dev --turbopack"], ["16.0.0", "next dev --webpack"]]) {
    const project = projectWithNext(version, ARGV_RECORDER, { dev: script });
    let engine;
    try {
      engine = await startEngine(project.dir);
      const file = path.join(project.dir, "seen-argv.json");
      const deadline = Date.now() + 20000;
      while (!fs.existsSync(file)) {
        assert.ok(Date.now() < deadline, `the dev server never started:\n${engine.output.join("")}`);
        await new Promise((r) => setTimeout(r, 20));
      }
      const port = fs.readFileSync(path.join(project.dir, ".plivar", "engine", "dev-server.port"), "utf8").trim();
      const flag = script.includes("--webpack") ? "--webpack" : "--turbopack";
      assert.deepEqual(JSON.parse(fs.readFileSync(file, "utf8")), ["dev", "-p", port, "-H", "localhost", flag], `${version}: ${script}`);
      // A later start still proves the leader ours, bundler flag and all.
      const pid = engine.output.join("").match(/Started next dev \(pid (\d+)\)/)?.[1];
      assert.ok(pid, engine.output.join(""));
      assert.ok(isProjectDevServerProcess(Number(pid), project.dir), `${version}: the leader is proven ours`);
    } finally {
      if (engine) await stopEngine(engine);
      project.cleanup();
    }
  }
});

test("what a dev script runs beside next dev is named, with the command a terminal needs", () => {
  const localBins = new Set(["json-server", "prisma"]);
  const cases = [
    // npm-run-all: a database beside the scripts a glob names, one of which runs next dev.
    [{ dev: "run-p db-server:file dev:*", "db-server:file": "prisma dev --db-port 5433", "dev:next": "next dev", "dev:spotlight": "spotlight-sidecar", "dev:next:env": "x" },
      { scripts: ["db-server:file", "dev:spotlight"], commands: [] }],
    [{ dev: "npm-run-all --parallel db 'next:dev -- --turbo'", db: "json-server db.json", "next:dev": "next dev" }, { scripts: ["db"], commands: [] }],
    // A sequential group has ended before next dev starts; only the parallel one runs beside it.
    [{ dev: "npm-run-all -s build -p db dev:next", build: "tsc", db: "json-server db.json", "dev:next": "next dev --turbopack" }, { scripts: ["db"], commands: [] }],
    [{ dev: "run-s build dev:next", build: "tsc", "dev:next": "next dev" }, { scripts: [], commands: [] }],
    // concurrently: its options and their values are no commands; npm: names a script, a glob all it matches.
    [{ dev: 'concurrently -k -n db,web -c blue,green "npm:db" "next dev --turbopack"', db: "docker compose up db" }, { scripts: ["db"], commands: [] }],
    [{ dev: 'concurrently "json-server --watch db.json" "npm run web"', web: "next dev" }, { scripts: [], commands: ["npx json-server --watch db.json"] }],
    [{ dev: "concurrently npm:dev:*", "dev:web": "next dev", "dev:jobs": "inngest-cli dev" }, { scripts: ["dev:jobs"], commands: [] }],
    // A shell's background jobs, settings, redirections and pipes.
    [{ dev: "json-server db.json & next dev" }, { scripts: [], commands: ["npx json-server db.json"] }],
    [{ dev: "PORT=4000 json-server db.json & next dev 2>&1 | tee dev.log" }, { scripts: [], commands: ["PORT=4000 npx json-server db.json"] }],
    [{ dev: "next dev & node worker.js", worker: "x" }, { scripts: [], commands: ["node worker.js"] }],
    [{ dev: "npm run db & npm run web", db: "docker compose up", web: "cross-env NODE_ENV=development next dev" }, { scripts: ["db"], commands: [] }],
    // Nothing runs beside next dev.
    [{ dev: "prisma generate && next dev" }, { scripts: [], commands: [] }],
    [{ dev: "next dev --turbopack" }, { scripts: [], commands: [] }],
    [{ dev: "vite" }, { scripts: [], commands: [] }],
    [{ dev: "run-p dev:*", "dev:loop": "npm run dev" }, { scripts: [], commands: [] }],
    [{}, { scripts: [], commands: [] }],
  ];
  for (const [scripts, expected] of cases) assert.deepEqual(companionsOf(scripts, (name) => localBins.has(name)), expected, scripts.dev);
});

test("the app hears of what the dev script runs beside next dev, each time it connects", async () => {
  const project = projectWithNext("16.0.0", ARGV_RECORDER, {
    dev: "run-p db-server:file dev:*",
    "db-server:file": "prisma dev --db-port 5433",
    "dev:next": "next dev --turbopack",
  });
  let engine;
  const clients = [];
  try {
    engine = await startEngine(project.dir);
    for (let i = 0; i < 2; i++) {
      const events = await connectEvents(engine);
      clients.push(events);
      const notice = await events.waitFor((m) => m.type === "engine:notice" && m.payload.kind === "dev-companions", 20000);
      assert.deepEqual(notice.payload.scripts, ["db-server:file"]);
      assert.deepEqual(notice.payload.commands, []);
      assert.match(notice.payload.message, /db-server:file/);
    }
    assert.match(fs.readFileSync(path.join(project.dir, ".plivar", "engine", "dev-server.log"), "utf8"), /not started, run by the dev script beside next dev: npm script db-server:file/);
  } finally {
    for (const events of clients) events.close();
    if (engine) await stopEngine(engine);
    project.cleanup();
  }
});

// Writes down its own CPU priority and that of a worker it starts, as
// Next.js's workers are started.
const PRIORITY_RECORDER = `#!/usr/bin/env node
const fs = require("fs");
const os = require("os");
const path = require("path");
const { execFileSync } = require("child_process");
const worker = Number(execFileSync(process.execPath, ["-e", "process.stdout.write(String(require('os').getPriority()))"], { encoding: "utf8" }));
(${WRITE_WHOLE})(path.join(process.env.PLIVAR_ENGINE_PROJECT_ROOT, "seen-priority.json"), { server: os.getPriority(), worker });
setInterval(() => {}, 1000);
`;

test("the dev server and the workers it starts run at a lower CPU priority than the engine", async () => {
  const project = projectWithNext("16.0.0", PRIORITY_RECORDER);
  let engine;
  try {
    // The engine runs at the priority it was started with, the test's.
    engine = await startEngine(project.dir);
    const file = path.join(project.dir, "seen-priority.json");
    const deadline = Date.now() + 20000;
    while (!fs.existsSync(file)) {
      assert.ok(Date.now() < deadline, `the dev server never started:\n${engine.output.join("")}`);
      await new Promise((r) => setTimeout(r, 20));
    }
    const seen = JSON.parse(fs.readFileSync(file, "utf8"));
    const own = os.getPriority();
    assert.equal(seen.server, Math.min(19, own + 10), "ten steps nicer than the engine, at most the lowest priority");
    assert.equal(seen.worker, seen.server);
  } finally {
    if (engine) await stopEngine(engine);
    project.cleanup();
  }
});

// Stands in for Next.js 13's `next dev`: the dev overlay answers its own
// endpoints at once, "/" is compiled, and any other path (a missing static
// chunk too) compiles the not-found page before its 404. Every request and
// compile is written down.
const NEXT13_DEV = `#!/usr/bin/env node
const fs = require("fs");
const http = require("http");
const path = require("path");
const record = path.join(process.env.PLIVAR_ENGINE_PROJECT_ROOT, "seen-requests.log");
const port = Number(process.argv[process.argv.indexOf("-p") + 1]);
const note = (line) => fs.appendFileSync(record, line + "\\n");
http.createServer((req, res) => {
  const url = new URL(req.url, "http://localhost");
  note("request " + req.method + " " + url.pathname + url.search);
  if (url.pathname === "/__nextjs_launch-editor" && !url.searchParams.has("file")) {
    res.statusCode = 400;
    res.end("Bad Request");
  } else if (url.pathname === "/") {
    note("compile /");
    res.end("<main>Hello</main>");
  } else {
    note("compile /not-found");
    setTimeout(() => {
      res.statusCode = 404;
      res.end("not found");
    }, 1500);
  }
}).listen(port, "127.0.0.1");
`;

test("the readiness probe compiles no page: the first compile is the canvas's \"/\"", async () => {
  const project = projectWithNext("13.5.11", NEXT13_DEV);
  let engine;
  let events;
  try {
    engine = await startEngine(project.dir);
    events = await connectEvents(engine);
    await events.waitFor((m) => m.type === "engine:ready", 60000);
    const record = path.join(project.dir, "seen-requests.log");
    // The engine asks for "/" as it announces readiness.
    const deadline = Date.now() + 20000;
    while (!(fs.existsSync(record) && fs.readFileSync(record, "utf8").includes("compile "))) {
      assert.ok(Date.now() < deadline, `"/" was never asked for:\n${engine.output.join("")}`);
      await new Promise((r) => setTimeout(r, 20));
    }
    const lines = fs.readFileSync(record, "utf8").trim().split("\n");
    assert.deepEqual(lines.filter((l) => l.startsWith("compile ")), ["compile /"], lines.join("\n"));
  } finally {
    events?.close();
    if (engine) await stopEngine(engine);
    project.cleanup();
  }
});

const FAILING = `#!/usr/bin/env node
console.log("\\u001b[1m\\u001b[35m\\u25b2 Next.js 14.2.3\\u001b[0m");
console.log("   - Local: http://localhost:3000");
console.error("Error: Missing required environment variable AUTH_SECRET");
console.error("    at Object.<anonymous> (/project/next.config.js:3:9)");
console.error("    at Module._compile (node:internal/modules/cjs/loader:1358:14)");
console.error("Node.js v20.12.2");
process.exit(1);
`;

test("a dev server that exits says why: the log's last lines come with the error, the telling one in its message", async () => {
  const project = projectWithNext("16.0.0", FAILING);
  let engine;
  let events;
  try {
    engine = await startEngine(project.dir);
    events = await connectEvents(engine);
    const error = (await events.waitFor((m) => m.type === "engine:error", 20000)).payload;
    assert.equal(error.kind, "dev-server-exited");
    assert.equal(error.message, "The development server stopped: Error: Missing required environment variable AUTH_SECRET\n\nThe development server exited with code 1; its remaining processes were stopped. See .plivar/engine/dev-server.log.");
    assert.equal(error.logPath, path.join(project.dir, ".plivar", "engine", "dev-server.log"));
    assert.deepEqual(error.logTail, [
      "\u25b2 Next.js 14.2.3",
      "   - Local: http://localhost:3000",
      "Error: Missing required environment variable AUTH_SECRET",
      "    at Object.<anonymous> (/project/next.config.js:3:9)",
      "    at Module._compile (node:internal/modules/cjs/loader:1358:14)",
      "Node.js v20.12.2",
    ]);
  } finally {
    events?.close();
    if (engine) await stopEngine(engine);
    project.cleanup();
  }
});

test("the log's tail is the latest run's last lines, and the telling line names the failure", () => {
  const logs = tempDir();
  try {
    const log = path.join(logs.dir, "dev-server.log");
    const earlier = "[plivar] 2026-01-01T00:00:00Z instrumentation: adapter mode (x); next dev on 127.0.0.1:1\nError: an old run's failure\n";
    const many = Array.from({ length: 30 }, (_, i) => `line ${i}`).join("\n");
    fs.writeFileSync(log, `${earlier}[plivar] 2026-01-02T00:00:00Z instrumentation: shadow mode (y); next dev on 127.0.0.1:2\n[plivar] shadow copy at /tmp/s\n\n${many}\n`);
    const tail = devServerLogTail(log);
    assert.equal(tail.length, 20);
    assert.equal(tail[0], "line 10");
    assert.equal(tail.at(-1), "line 29");
    assert.deepEqual(devServerLogTail(path.join(logs.dir, "missing.log")), []);
  } finally {
    logs.cleanup();
  }
  const cases = [
    [["ready", "Error: listen EADDRINUSE: address already in use 127.0.0.1:3000", "    at Server.setupListenHandle"], "Error: listen EADDRINUSE: address already in use 127.0.0.1:3000"],
    [["SyntaxError: Unexpected token '}'", "    at wrapSafe (node:internal/modules/cjs/loader:1281:20)", "Node.js v20.12.2"], "SyntaxError: Unexpected token '}'"],
    [["You are using Node.js 18.17.0. For Next.js, Node.js version >= v20.9.0 is required.", "Node.js v18.17.0"], "You are using Node.js 18.17.0. For Next.js, Node.js version >= v20.9.0 is required."],
    [["starting", "killed"], "killed"],
    [[], undefined],
  ];
  for (const [tail, expected] of cases) assert.equal(tellingLine(tail), expected, tail.join(" | "));
});

test("the explanation of a stop is the run's first error in the dev server's words, with what it printed as part of it", () => {
  const envList = ["\u274c Invalid environment variables: {", "  DATABASE_URL: [ 'Required' ],", "  AUTH_SECRET: [ 'Required' ]", "}"];
  const cases = [
    [["\u25b2 Next.js 15.1.0", "- Local: http://localhost:3000", ...envList, "\u2a2f Failed to load next.config.mjs, see more info here", "Error: Invalid environment variables", "    at onValidationError (file:///p/node_modules/@t3-oss/env-core/dist/index.js:31:15)", "  type: 'Error'", "}", "Node.js v20.12.2"], envList],
    // A warning the server went on after is not why it stopped.
    [[" \u26a0 Invalid next.config.mjs options detected:", "     Unrecognized key(s) in object: 'turbo'", "Error: listen EADDRINUSE: address already in use 127.0.0.1:3000", "    at Server.setupListenHandle"], ["Error: listen EADDRINUSE: address already in use 127.0.0.1:3000"]],
    [[" \u26a0 Failed to download `Inter` from Google Fonts.", "killed"], ["\u26a0 Failed to download `Inter` from Google Fonts."]],
    [["starting", "killed"], ["killed"]],
    [Array.from({ length: 30 }, (_, i) => (i === 0 ? "Error: a long list" : `  item ${i}`)), ["Error: a long list", ...Array.from({ length: 15 }, (_, i) => `  item ${i + 1}`)]],
    [[], []],
  ];
  for (const [run, expected] of cases) assert.deepEqual(explanationOf(run), expected, run.join(" | "));
});

test("a config that validates its environment names the missing variables in the error's first words", needsEnvironment(fixtureMissing()), async () => {
  const project = copyFixture();
  let engine;
  let events;
  try {
    fs.rmSync(path.join(project.dir, "next.config.ts"));
    fs.writeFileSync(path.join(project.dir, "next.config.mjs"), `const required = ["DATABASE_URL", "AUTH_SECRET"];
const missing = Object.fromEntries(required.filter((key) => !process.env[key]).map((key) => [key, ["Required"]]));
if (Object.keys(missing).length) {
  console.error("\\u274c Invalid environment variables:", missing);
  throw new Error("Invalid environment variables");
}
export default {};
`);
    engine = await startEngine(project.dir);
    events = await connectEvents(engine);
    const error = (await events.waitFor((m) => m.type === "engine:error", 90000)).payload;
    assert.equal(error.kind, "dev-server-exited");
    const [headline, rest] = error.message.split("\n\n");
    assert.match(headline, /^The development server stopped: \u274c Invalid environment variables: \{\s+DATABASE_URL: \[ 'Required' \],\s+AUTH_SECRET: \[ 'Required' \]\s+\}$/);
    assert.match(rest, /^The development server exited with code 1/);
  } finally {
    events?.close();
    if (engine) await stopEngine(engine);
    project.cleanup();
  }
});

// Records the leader's and a worker's ids (the worker in the leader's group,
// as Next.js's are) and what NODE_OPTIONS each of them sees, then idles.
const WITH_WORKER = `#!/usr/bin/env node
const { spawn } = require("child_process");
const fs = require("fs");
const path = require("path");
const record = ${JSON.stringify(WRITE_WHOLE)};
const worker = spawn(process.execPath, ["-e", "(" + record + ")(process.argv[1], process.env.NODE_OPTIONS ?? null); setInterval(() => {}, 1000)", path.join(process.env.PLIVAR_ENGINE_PROJECT_ROOT, "worker-options.json")], { stdio: "ignore" });
eval(record)(path.join(process.env.PLIVAR_ENGINE_PROJECT_ROOT, "dev-server.json"), { leader: process.pid, worker: worker.pid, options: process.env.NODE_OPTIONS ?? null });
setInterval(() => {}, 1000);
`;

function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return !/^[ZX]$/.test(stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3));
  } catch {
    return false;
  }
}

for (const projectOptions of [undefined, "--max-old-space-size=4096"]) {
  test(`the engine starts the dev server itself, and a dev server whose engine is killed stops with all its processes (NODE_OPTIONS ${projectOptions ?? "unset"})`, async () => {
    const project = projectWithNext("16.0.0", WITH_WORKER);
    let engine;
    let seen;
    try {
      engine = await startEngine(project.dir, { env: projectOptions === undefined ? {} : { NODE_OPTIONS: projectOptions } });
      const expected = projectOptions ?? process.env.NODE_OPTIONS ?? null;
      const file = path.join(project.dir, "dev-server.json");
      const optionsFile = path.join(project.dir, "worker-options.json");
      const deadline = Date.now() + 20000;
      while (!fs.existsSync(file) || !fs.existsSync(optionsFile)) {
        assert.ok(Date.now() < deadline, `the dev server never started:\n${engine.output.join("")}`);
        await new Promise((r) => setTimeout(r, 20));
      }
      seen = JSON.parse(fs.readFileSync(file, "utf8"));
      assert.equal(seen.options, expected, "the project's NODE_OPTIONS, as it gave them");
      assert.equal(JSON.parse(fs.readFileSync(optionsFile, "utf8")), expected, "the worker's too");
      // No process of ours between the engine and the leader (each would cost the memory of a Node.js).
      const stat = fs.readFileSync(`/proc/${seen.leader}/stat`, "utf8");
      assert.equal(Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]), engine.child.pid, "the leader's parent");
      process.kill(engine.child.pid, "SIGKILL");
      await engine.exited;
      const stopped = Date.now() + 20000;
      while ((running(seen.leader) || running(seen.worker)) && Date.now() < stopped) await new Promise((r) => setTimeout(r, 50));
      assert.deepEqual({ leader: running(seen.leader), worker: running(seen.worker) }, { leader: false, worker: false });
    } finally {
      for (const pid of [seen?.leader, seen?.worker]) {
        try {
          if (pid) process.kill(pid, "SIGKILL");
        } catch {
          // stopped, as it should be
        }
      }
      if (engine) await stopEngine(engine);
      project.cleanup();
    }
  });
}

// A leader whose server process (titled as Next.js titles it) listens in the
// leader's group, as `next dev`'s does.
const WITH_SERVER = `#!/usr/bin/env node
const { spawn } = require("child_process");
const fs = require("fs");
const path = require("path");
const server = spawn(process.execPath, ["-e", "process.title = 'next-server (v16.5.1)'; require('net').createServer().listen(0, '127.0.0.1'); setInterval(() => {}, 1000)"], { stdio: "ignore" });
(${WRITE_WHOLE})(path.join(process.env.PLIVAR_ENGINE_PROJECT_ROOT, "dev-server.json"), { leader: process.pid, server: server.pid });
setInterval(() => {}, 1000);
`;

test("a dev server's process left by a leader killed with its engine is stopped by the next start, and nothing else in the project is", async () => {
  // Adapter mode runs in the project, shadow mode in its copy.
  for (const version of ["16.0.0", "15.0.0"]) {
    const project = projectWithNext(version, WITH_SERVER);
    let engine;
    let seen;
    // A process of the user's in the project, such as a shell or a `next dev` of their own.
    const bystander = spawn(process.execPath, ["-e", "setInterval(() => {}, 1000)"], { cwd: project.dir, stdio: "ignore" });
    try {
      engine = await startEngine(project.dir);
      const file = path.join(project.dir, "dev-server.json");
      const deadline = Date.now() + 20000;
      while (!fs.existsSync(file)) {
        assert.ok(Date.now() < deadline, `Next ${version}: the dev server never started:\n${engine.output.join("")}`);
        await new Promise((r) => setTimeout(r, 20));
      }
      seen = JSON.parse(fs.readFileSync(file, "utf8"));
      fs.rmSync(file);
      // As `killall -9 node` does: the engine and the leader at once.
      process.kill(engine.child.pid, "SIGKILL");
      process.kill(seen.leader, "SIGKILL");
      await engine.exited;
      await new Promise((r) => setTimeout(r, 500));
      assert.ok(running(seen.server), `Next ${version}: the server should have outlived its leader here`);

      engine = await startEngine(project.dir);
      assert.ok(!running(seen.server), `Next ${version}: the left server still runs`);
      assert.match(engine.output.join(""), new RegExp(`Stopped a development server of this project that was still running \\(processes [\\d, ]*\\b${seen.server}\\b`));
      assert.ok(running(bystander.pid), `Next ${version}: a process of the user's was stopped`);
    } finally {
      for (const pid of [seen?.leader, seen?.server, bystander.pid]) {
        try {
          if (pid) process.kill(pid, "SIGKILL");
        } catch {
          // stopped
        }
      }
      if (engine) await stopEngine(engine);
      project.cleanup();
    }
  }
});

test(
  "the start-up sweep of an engine run as root stops only its own user's processes, however well another user's pose as its dev server",
  needsEnvironment(process.getuid() !== 0 && "only root may run a process as another user"),
  async () => {
    const project = projectWithNext("16.0.0");
    // Another user may enter the project, as in a folder shared between users.
    fs.chmodSync(project.dir, 0o755);
    // Both pose as a dev server an engine started for this project: its root in their environment, the project their working folder.
    const pose = (as) =>
      spawn(process.execPath, ["-e", "setInterval(() => {}, 1000)"], {
        cwd: project.dir,
        env: { ...process.env, PLIVAR_ENGINE_PROJECT_ROOT: project.dir },
        stdio: "ignore",
        ...as,
      });
    const theirs = pose({ uid: 65534, gid: 65534 });
    const ours = pose({});
    let engine;
    try {
      assert.ok(running(theirs.pid) && running(ours.pid), "the posing processes did not start");
      engine = await startEngine(project.dir);
      const said = engine.output.join("");
      assert.match(said, new RegExp(`Stopped a development server of this project that was still running \\(processes ${ours.pid}\\)`));
      assert.ok(!running(ours.pid), "this user's process was left running");
      assert.ok(running(theirs.pid), "another user's process was stopped");
    } finally {
      for (const child of [theirs, ours]) child.kill("SIGKILL");
      if (engine) await stopEngine(engine);
      project.cleanup();
    }
  },
);

// A leader that ends at once when asked to stop, and a generator in its
// group that, asked to stop, goes on writing into the dev server's folder
// for a while before it ends, as a content generator finishing its run does.
const GENERATOR_ON_STOP = `#!/usr/bin/env node
const { spawn } = require("child_process");
const generator = \`
  const fs = require("fs"), path = require("path");
  const record = (line) => fs.appendFileSync(process.argv[1], line + "\\\\n");
  process.on("SIGTERM", () => {
    const until = Date.now() + 400;
    let n = 0;
    const write = () => {
      const dir = path.join("generated", String(n % 8));
      fs.mkdirSync(dir, { recursive: true });
      fs.writeFileSync(path.join(dir, n + ".json"), "{}");
      n++;
      if (Date.now() < until) return setTimeout(write, 5);
      record("generator done");
      process.exit(0);
    };
    write();
  });
  record("generator ready");
  setInterval(() => {}, 1000);
\`;
spawn(process.execPath, ["-e", generator, require("path").join(process.env.RECORD_DIR, "record.log")], { stdio: "ignore" });
process.on("SIGTERM", () => process.exit(0));
setInterval(() => {}, 1000);
`;

/** Waits for `done()`, failing with `what` if it takes longer than a minute. */
async function until(done, what) {
  const deadline = Date.now() + 60000;
  while (!done()) {
    assert.ok(Date.now() < deadline, what());
    await new Promise((r) => setTimeout(r, 20));
  }
}

test("a stop removes the shadow copy only once every process of the dev server has ended, a generator still writing into it too", async () => {
  const project = projectWithNext("15.0.0", GENERATOR_ON_STOP);
  const parent = tempDir("plivar-shadow-parent-");
  const record = tempDir();
  const log = path.join(record.dir, "record.log");
  const said = () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "");
  let engine;
  try {
    engine = await startEngine(project.dir, { env: { PLIVAR_ENGINE_SHADOW_PARENT: parent.dir, RECORD_DIR: record.dir } });
    await until(() => said().includes("generator ready"), () => `the generator never started:\n${engine.output.join("")}`);
    assert.equal(fs.readdirSync(parent.dir).length, 1);
    await stopEngine(engine);
    // The generator had its time to finish, and the copy it wrote into is gone whole.
    assert.match(said(), /generator done/);
    assert.deepEqual(fs.readdirSync(parent.dir), []);
    assert.doesNotMatch(engine.output.join(""), /could not be removed|ENOTEMPTY|Stopping failed/);
  } finally {
    if (engine) await stopEngine(engine);
    for (const t of [project, parent, record]) t.cleanup();
  }
});

/**
 * A shadow copy in `parent` made by a Node.js process of its own, as an
 * engine makes one; with `keepRunning`, that process runs on (stopped by
 * the returned `stop`), else it has ended when this returns.
 */
async function shadowCopyOf(parent, { keepRunning = false } = {}) {
  const source = `
    const fs = require("fs"), path = require("path");
    const { markShadowCopy } = require(${JSON.stringify(path.join(distDir, "devserver", "shadowCopies.js"))});
    const dir = fs.mkdtempSync(path.join(process.argv[1], "plivar-shadow-"));
    markShadowCopy(dir);
    fs.mkdirSync(path.join(dir, "app"));
    fs.writeFileSync(path.join(dir, "app", "page.tsx"), "export default function Home() { return null; }\\n");
    console.log(dir);
    ${keepRunning ? "setInterval(() => {}, 1000);" : ""}`;
  if (!keepRunning) {
    const made = spawnSync(process.execPath, ["-e", source, parent], { encoding: "utf8" });
    assert.equal(made.status, 0, made.stderr);
    return { dir: made.stdout.trim() };
  }
  const child = spawn(process.execPath, ["-e", source, parent], { stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  child.stdout.on("data", (d) => (out += d));
  await until(() => out.includes("\n"), () => "the engine stand-in made no copy");
  return { dir: out.trim(), stop: () => child.kill("SIGKILL") };
}

test("at start, the shadow copies that this user's ended engines left are removed, and no other folder", async () => {
  const { removeLeftShadowCopies } = load("devserver/shadowCopies.js");
  const parent = tempDir("plivar-shadow-parent-");
  const helpers = [];
  try {
    const left = await shadowCopyOf(parent.dir);
    const claimed = await shadowCopyOf(parent.dir);
    fs.renameSync(claimed.dir, `${claimed.dir}.removing`);
    const live = await shadowCopyOf(parent.dir, { keepRunning: true });
    helpers.push(live);
    // A dev server of the ended engine still running in its copy (stopping, say).
    const busy = await shadowCopyOf(parent.dir);
    const inside = spawn(process.execPath, ["-e", "setInterval(() => {}, 1000)"], { cwd: path.join(busy.dir, "app"), stdio: "ignore" });
    helpers.push({ stop: () => inside.kill("SIGKILL") });
    // A copy of an engine from before copies named theirs, and a link and a folder of another name whose targets an ended engine made.
    const unnamed = path.join(parent.dir, "plivar-shadow-unnamed");
    writeTree(unnamed, { "app/page.tsx": "x\n" });
    const target = await shadowCopyOf(parent.dir);
    const moved = path.join(parent.dir, "elsewhere");
    fs.renameSync(target.dir, moved);
    fs.symlinkSync(moved, path.join(parent.dir, "plivar-shadow-link"));

    const removed = removeLeftShadowCopies(parent.dir);
    assert.deepEqual(removed.sort(), [left.dir, `${claimed.dir}.removing`].sort());
    const kept = [live.dir, busy.dir, unnamed, moved, path.join(parent.dir, "plivar-shadow-link")].map((d) => path.basename(d)).sort();
    await until(() => fs.readdirSync(parent.dir).length === kept.length, () => `still there: ${fs.readdirSync(parent.dir).join(", ")}`);
    assert.deepEqual(fs.readdirSync(parent.dir).sort(), kept);
    assert.ok(fs.existsSync(path.join(moved, "app", "page.tsx")), "the link was followed");
  } finally {
    for (const h of helpers) h.stop();
    parent.cleanup();
  }
});

test(
  "another user's shadow copy is never removed, whatever became of the engine it names",
  needsEnvironment(process.getuid() !== 0 && "only root may give a folder to another user"),
  async () => {
    const { removeLeftShadowCopies } = load("devserver/shadowCopies.js");
    const parent = tempDir("plivar-shadow-parent-");
    try {
      const theirs = await shadowCopyOf(parent.dir);
      spawnSync("chown", ["-R", "65534:65534", theirs.dir]);
      assert.equal(fs.statSync(theirs.dir).uid, 65534);
      assert.deepEqual(removeLeftShadowCopies(parent.dir), []);
      assert.ok(fs.existsSync(path.join(theirs.dir, "app", "page.tsx")));
    } finally {
      parent.cleanup();
    }
  },
);

test("the shadow copy of an engine killed outright is removed by the next start", async () => {
  const project = projectWithNext("15.0.0");
  const parent = tempDir("plivar-shadow-parent-");
  let engine;
  try {
    const env = { PLIVAR_ENGINE_SHADOW_PARENT: parent.dir };
    engine = await startEngine(project.dir, { env });
    await until(() => fs.existsSync(path.join(project.dir, "seen-env.json")), () => `the dev server never started:\n${engine.output.join("")}`);
    const [copy] = fs.readdirSync(parent.dir);
    engine.child.kill("SIGKILL");
    await engine.exited;
    assert.ok(fs.existsSync(path.join(parent.dir, copy)), "a killed engine cannot remove its copy");

    engine = await startEngine(project.dir, { env });
    assert.match(engine.output.join(""), new RegExp(`Removing the shadow copies that engines no longer running left behind: ${path.join(parent.dir, copy)}\\.`));
    await stopEngine(engine);
    await until(() => fs.readdirSync(parent.dir).length === 0, () => `still there: ${fs.readdirSync(parent.dir).join(", ")}`);
  } finally {
    if (engine) await stopEngine(engine);
    project.cleanup();
    parent.cleanup();
  }
});

// A contentlayer-style project: its dev server starts a generator that writes
// the module the home page imports a moment after the server answers, as
// contentlayer's next.config plugin does. Until the module is there, "/"
// fails to compile (500, "Module not found"), as Next.js's does; once it
// appears, the dev server recompiles and says so. Every answer is logged as
// Next.js logs it, and written down with what the generator found at start.
const GENERATING_DEV = `#!/usr/bin/env node
const fs = require("fs");
const http = require("http");
const path = require("path");
const port = Number(process.argv[process.argv.indexOf("-p") + 1]);
const generated = path.join(process.cwd(), ".contentlayer", "generated", "index.mjs");
const record = (line) => fs.appendFileSync(path.join(process.env.RECORD_DIR, "record.log"), line + "\\n");
record("start " + (fs.existsSync(generated) ? "with" : "without") + " generated");
let built = fs.existsSync(generated);
setTimeout(() => {
  fs.mkdirSync(path.dirname(generated), { recursive: true });
  fs.writeFileSync(generated, "export const allPosts = [];\\n");
  if (!built) console.log(" \\u2713 Compiled in 12ms");
  built = true;
}, Number(process.env.GENERATE_AFTER_MS));
http.createServer((req, res) => {
  if (req.url.startsWith("/__nextjs")) return res.writeHead(400).end();
  const status = built ? 200 : 500;
  if (!built) console.error(" \\u2a2f Module not found: Can't resolve 'contentlayer/generated'");
  console.log(" GET " + req.url + " " + status + " in 3ms");
  record(req.url + " " + status);
  res.writeHead(status).end(built ? "<main>Posts</main>" : "Module not found");
}).listen(port, "127.0.0.1");
`;

test("a page whose first compile misses a generated module is reported once the dev server renders it; the next open starts with the module", async () => {
  const project = projectWithNext("15.0.0", GENERATING_DEV);
  const scratch = tempDir();
  const env = { XDG_CACHE_HOME: path.join(scratch.dir, "cache"), RECORD_DIR: scratch.dir, GENERATE_AFTER_MS: "1500" };
  const records = () => fs.readFileSync(path.join(scratch.dir, "record.log"), "utf8").trim().split("\n");
  let engine;
  let events;
  try {
    // The first open: the engine's own "/" fails, then the route comes back.
    engine = await startEngine(project.dir, { env });
    events = await connectEvents(engine);
    await events.waitFor((m) => m.type === "engine:ready", 120000);
    const recovered = await events.waitFor((m) => m.type === "route:recovered", 120000);
    assert.deepEqual(recovered.payload, { path: "/" });
    assert.deepEqual(records().slice(0, 2), ["start without generated", "/ 500"]);
    assert.equal(records().at(-1), "/ 200");
    events.close();
    await stopEngine(engine);
    engine = undefined;
    assert.ok(!fs.existsSync(path.join(project.dir, ".contentlayer")), "the user's folder gets no generated folder");

    // The next open: the generated folder is there from the start, and "/" renders at once.
    fs.rmSync(path.join(scratch.dir, "record.log"));
    engine = await startEngine(project.dir, { env: { ...env, GENERATE_AFTER_MS: "60000" } });
    events = await connectEvents(engine);
    await events.waitFor((m) => m.type === "engine:ready", 120000);
    const deadline = Date.now() + 120000;
    while (records().length < 2) {
      assert.ok(Date.now() < deadline, `"/" was never asked for:\n${engine.output.join("")}`);
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.deepEqual(records().slice(0, 2), ["start with generated", "/ 200"]);
    assert.ok(!fs.existsSync(path.join(project.dir, ".contentlayer")));
  } finally {
    events?.close();
    if (engine) await stopEngine(engine);
    project.cleanup();
    scratch.cleanup();
  }
});

// On a busy machine the generator can finish while the engine's own request
// for the failing page is still being answered: the compile it causes is
// logged among that request's lines, and must still bring the page back.
test("a compile the dev server reports while the page is being asked for again is news all the same", async () => {
  const { RouteRecovery } = load("devserver/RouteRecovery.js");
  const logs = tempDir();
  try {
    const log = path.join(logs.dir, "dev-server.log");
    fs.writeFileSync(log, "");
    const asked = [];
    const recovered = [];
    let generated = false;
    const request = async (p) => {
      asked.push(p);
      const status = generated ? 200 : 500;
      if (!generated) {
        fs.appendFileSync(log, ` \u2a2f Module not found: Can't resolve 'contentlayer/generated'\n`);
        // The generator writes its module while this request compiles.
        generated = true;
        fs.appendFileSync(log, " \u2713 Compiled in 12ms\n");
        await new Promise((r) => setTimeout(r, 400));
      }
      fs.appendFileSync(log, ` GET ${p} ${status} in 3ms\n`);
      return status;
    };
    const recovery = new RouteRecovery({ logPath: log, request, recovered: (p) => recovered.push(p) });
    recovery.start();
    recovery.answered("/", 500);
    const deadline = Date.now() + 60000;
    while (recovered.length === 0) {
      assert.ok(Date.now() < deadline, `asked ${JSON.stringify(asked)}, recovered ${JSON.stringify(recovered)}`);
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.deepEqual(recovered, ["/"]);
    assert.deepEqual(asked, ["/", "/"]);
    recovery.stop();
  } finally {
    logs.cleanup();
  }
});

// The generator finishes long after the first compile, and the first request
// that renders the page again is not the engine's (the page's prefetch, a
// browser): the dev server logs it with the generator's news.
test("a failed page that renders for someone else's request is reported as back, however late the generator is", async () => {
  const { RouteRecovery } = load("devserver/RouteRecovery.js");
  const logs = tempDir();
  try {
    const log = path.join(logs.dir, "dev-server.log");
    fs.writeFileSync(log, "");
    const asked = [];
    const recovered = [];
    let generated = false;
    const request = async (p) => {
      asked.push(p);
      const status = generated ? 200 : 500;
      if (!generated) fs.appendFileSync(log, ` \u2a2f Module not found: Can't resolve 'contentlayer/generated'\n`);
      fs.appendFileSync(log, ` GET ${p} ${status} in 3ms\n`);
      return status;
    };
    const recovery = new RouteRecovery({ logPath: log, request, recovered: (p) => recovered.push(p) });
    recovery.start();
    recovery.answered("/", 500);
    const until = async (done) => {
      const deadline = Date.now() + 5000;
      while (!done()) {
        assert.ok(Date.now() < deadline, `asked ${JSON.stringify(asked)}, recovered ${JSON.stringify(recovered)}`);
        await new Promise((r) => setTimeout(r, 20));
      }
    };
    await until(() => asked.length === 1);
    // Well past the first compile, the generator is done and another client's "/" renders.
    await new Promise((r) => setTimeout(r, 1500));
    generated = true;
    fs.appendFileSync(log, "Generated 13 documents in .contentlayer\n GET / 200 in 812ms\n");
    await until(() => recovered.length === 1);
    assert.deepEqual(recovered, ["/"]);
    assert.deepEqual(recovery.followed, []);
    // Reported once: the checks that follow have nothing left to ask for.
    await new Promise((r) => setTimeout(r, 800));
    assert.deepEqual(recovered, ["/"]);
    recovery.stop();
  } finally {
    logs.cleanup();
  }
});

test("the routes followed for recovery are the pages that failed, asked for again whenever the dev server has news", async () => {
  const { RouteRecovery } = load("devserver/RouteRecovery.js");
  const logs = tempDir();
  try {
    const log = path.join(logs.dir, "dev-server.log");
    fs.writeFileSync(log, " GET /old 500 in 3ms\n");
    const asked = [];
    const answers = new Map([["/", 500], ["/blog", 500]]);
    const recovered = [];
    // Each request is logged as Next.js logs a page that fails to compile.
    const request = async (p) => {
      asked.push(p);
      const status = answers.get(p);
      if (status >= 400) fs.appendFileSync(log, ` \u2a2f Module not found: Can't resolve 'contentlayer/generated'\n GET ${p} ${status} in 3ms\n`);
      return status;
    };
    // Asked again without news only long after this test ends.
    const recovery = new RouteRecovery({ logPath: log, request, recovered: (p) => recovered.push(p), retryFirstMs: 600000 });
    recovery.start();
    const until = async (done) => {
      const deadline = Date.now() + 5000;
      while (!done()) {
        assert.ok(Date.now() < deadline, `asked ${JSON.stringify(asked)}, recovered ${JSON.stringify(recovered)}`);
        await new Promise((r) => setTimeout(r, 20));
      }
    };
    recovery.answered("/", 500);
    const lines = [
      " GET /blog 500 in 30ms",
      "\u001b[32m GET\u001b[39m /about?x=1 404 in 12ms",
      " GET /_next/static/chunks/main.js 404 in 2ms",
      " GET /favicon.ico 500 in 2ms",
      " GET /about 200 in 40ms",
    ];
    fs.appendFileSync(log, `${lines.join("\n")}\n`);
    await until(() => recovery.followed.length === 2);
    assert.deepEqual(recovery.followed, ["/", "/blog"], "an earlier run's lines, files and pages that answered are not followed");
    // Each failed page is asked for again at once; what those requests log asks for nothing more.
    await until(() => asked.includes("/") && asked.includes("/blog"));
    await new Promise((r) => setTimeout(r, 1200));
    assert.equal(asked.length, 2, JSON.stringify(asked));
    // The generator's news: every followed page again, and the one that renders now is reported.
    answers.set("/", 200);
    fs.appendFileSync(log, "Generated 2 documents in .contentlayer\n");
    await until(() => asked.length === 4);
    // "/about" failed and then answered someone else: it was back before.
    assert.deepEqual(recovered, ["/about", "/"]);
    assert.deepEqual(recovery.followed, ["/blog"]);
    recovery.stop();
  } finally {
    logs.cleanup();
  }
});

// Under load `next dev` may answer a page with its not-found page because its
// first scan of the app folder came back before that page's folder was read;
// the rest of the scan arrives later and is not logged. The page is asked for
// again all the same, less often the longer it fails.
test("a page the dev server reads late and silently is asked for again until it renders, less often each time", async () => {
  const { RouteRecovery } = load("devserver/RouteRecovery.js");
  const logs = tempDir();
  try {
    const log = path.join(logs.dir, "dev-server.log");
    fs.writeFileSync(log, " GET /about 404 in 3.3s\n");
    const asked = [];
    const recovered = [];
    let read = false;
    const request = async (p) => {
      asked.push({ p, at: Date.now() });
      fs.appendFileSync(log, ` GET ${p} ${read ? 200 : 404} in 3ms\n`);
      return read ? 200 : 404;
    };
    const recovery = new RouteRecovery({ logPath: log, request, recovered: (p) => recovered.push(p), retryFirstMs: 100 });
    recovery.start();
    recovery.answered("/about", 404);
    const until = async (done) => {
      const deadline = Date.now() + 30000;
      while (!done()) {
        assert.ok(Date.now() < deadline, `asked ${JSON.stringify(asked)}, recovered ${JSON.stringify(recovered)}`);
        await new Promise((r) => setTimeout(r, 20));
      }
    };
    await until(() => asked.length === 4);
    const gaps = asked.slice(1).map((a, i) => a.at - asked[i].at);
    assert.ok(gaps[1] < gaps[2], `the waits between attempts grow: ${gaps.join(", ")} ms`);
    read = true;
    await until(() => recovered.length === 1);
    assert.deepEqual(recovered, ["/about"]);
    assert.deepEqual(recovery.followed, []);
    recovery.stop();
  } finally {
    logs.cleanup();
  }
});

// A page that throws on every render, in a project whose config logs a line
// every little while as content tools do: each request is a full render, so
// the attempts end at their cap, whatever is logged after, and only a change
// of the project's files starts them again.
test("a page that keeps failing is asked for at most its attempts, however chatty the dev server, until the files change", async () => {
  const { RouteRecovery } = load("devserver/RouteRecovery.js");
  const logs = tempDir();
  let chatter;
  try {
    const log = path.join(logs.dir, "dev-server.log");
    fs.writeFileSync(log, "");
    const asked = [];
    // Each render is logged as Next.js logs a page that throws; the compile
    // line makes each failure news at once, so that the attempts run quickly.
    const request = async (p) => {
      asked.push(p);
      fs.appendFileSync(log, ` \u2713 Compiled in 1ms\n \u2a2f Error: the API is down\n GET ${p} 500 in 3ms\n`);
      return 500;
    };
    const count = (p) => asked.filter((a) => a === p).length;
    const until = async (done) => {
      const deadline = Date.now() + 60000;
      while (!done()) {
        assert.ok(Date.now() < deadline, `asked ${JSON.stringify(asked)}`);
        await new Promise((r) => setTimeout(r, 20));
      }
    };
    const recovery = new RouteRecovery({ logPath: log, request, recovered: () => assert.fail("nothing recovers") });
    recovery.start();
    chatter = setInterval(() => fs.appendFileSync(log, "[content] 12 documents up to date\n"), 1000);
    recovery.answered("/broken", 500);
    await until(() => recovery.followed.length === 0);
    const attempts = count("/broken");
    assert.equal(attempts, 20);

    // The last request's own line, the canvas loading the page and more
    // chatter follow nothing again. Another page failing after them is
    // asked for in the check that would ask for the first one too.
    fs.appendFileSync(log, " GET /broken 500 in 3ms\n \u2713 Compiled in 1ms\n GET /other 500 in 3ms\n");
    await until(() => count("/other") === 2);
    assert.equal(count("/broken"), attempts, JSON.stringify(asked));
    assert.deepEqual(recovery.followed, ["/other"]);

    // A change of the project's files may have mended the page: it is asked for again.
    recovery.filesChanged();
    await until(() => count("/broken") > attempts);
    assert.ok(recovery.followed.includes("/broken"));
    recovery.stop();
  } finally {
    clearInterval(chatter);
    logs.cleanup();
  }
});

// Says it is ready, then takes connections and answers none, as `next dev`
// does while it walks a folder loop under app/ without end.
const SILENT = `#!/usr/bin/env node
const port = Number(process.argv[process.argv.indexOf("-p") + 1]);
console.log(" \\u2713 Ready in 1.2s");
require("net").createServer(() => {}).listen(port, "127.0.0.1");
`;

test("folder loops are the links that lead back to a folder holding them", () => {
  const { folderLoops } = load("core/paths.js");
  const project = tempDir();
  const elsewhere = tempDir();
  try {
    writeTree(project.dir, { "app/page.tsx": "", "app/blog/page.tsx": "", "lib/util.ts": "", "node_modules/x/index.js": "" });
    const links = [
      ["app/blog/again", "../blog", { link: "app/blog/again", target: "app/blog" }],
      ["app/blog/up", "..", { link: "app/blog/up", target: "app" }],
      ["app/root", "..", { link: "app/root", target: "." }],
      ["app/self", "self", { link: "app/self" }],
      ["app/lib", "../lib", undefined],
      ["app/file", "page.tsx", undefined],
      ["app/dangling", "missing", undefined],
      ["app/outside", elsewhere.dir, undefined],
      ["app/temp", os.tmpdir(), { link: "app/temp", target: os.tmpdir() }],
      // Not the user's folders: never looked into.
      ["node_modules/x/loop", "..", undefined],
    ];
    for (const [link, target] of links) fs.symlinkSync(target, path.join(project.dir, link));
    const found = folderLoops(project.dir);
    const expected = links.map(([, , loop]) => loop).filter(Boolean);
    assert.deepEqual([...found].sort((a, b) => a.link.localeCompare(b.link)), [...expected].sort((a, b) => a.link.localeCompare(b.link)));
  } finally {
    project.cleanup();
    elsewhere.cleanup();
  }
});

test("a dev server that answers nothing within its deadline is stopped, and the error names the folder loop and carries the log", async () => {
  for (const loop of [true, false]) {
    const project = projectWithNext("16.0.0", SILENT);
    fs.mkdirSync(path.join(project.dir, "app", "blog"));
    if (loop) fs.symlinkSync("../blog", path.join(project.dir, "app", "blog", "again"), "dir");
    let engine;
    let events;
    try {
      engine = await startEngine(project.dir, { env: { PLIVAR_ENGINE_TEST_ANSWER_DEADLINE_MS: "1500" } });
      events = await connectEvents(engine);
      const error = (await events.waitFor((m) => m.type === "engine:error", 30000)).payload;
      assert.equal(error.kind, "dev-server-exited", "it can be restarted");
      assert.match(error.message, /^The development server started but answered nothing within 2 seconds, so the preview cannot load\./);
      if (loop) assert.match(error.message, /The folder link app\/blog\/again links back to app\/blog, which holds it: .* Remove the link \(or point it elsewhere\) and try again\./);
      else assert.doesNotMatch(error.message, /folder link/);
      assert.equal(error.logPath, path.join(project.dir, ".plivar", "engine", "dev-server.log"));
      assert.deepEqual(error.logTail, [" \u2713 Ready in 1.2s"]);
      // The silent server is not left running.
      const pid = engine.devServerPid();
      assert.ok(pid > 0, engine.output.join(""));
      assert.throws(() => process.kill(pid, 0), { code: "ESRCH" });
    } finally {
      events?.close();
      if (engine) await stopEngine(engine);
      project.cleanup();
    }
  }
});

// The file that makes the dev server read its routes again goes into the
// project's own route folder, never through a link to a folder outside it.
test("the dev server is made to read its routes again by a file in the project's route folder only, gone at once", async () => {
  const { ProjectDevServer } = load("devserver/ProjectDevServer.js");
  const project = tempDir();
  const outside = tempDir();
  try {
    fs.mkdirSync(path.join(outside.dir, "app"));
    fs.symlinkSync(outside.dir, path.join(project.dir, "src"));
    const dev = new ProjectDevServer(project.dir, () => {});
    dev.devServer = {}; // running, as far as the rescan asks
    const seen = (dir) => {
      const names = [];
      const watcher = fs.watch(dir, (_event, name) => names.push(name));
      return { names, close: () => watcher.close() };
    };
    const beyond = seen(path.join(outside.dir, "app"));
    await dev.rescanRoutes();
    beyond.close();
    assert.deepEqual(beyond.names, [], "nothing is written through src/, a link out of the project");

    fs.mkdirSync(path.join(project.dir, "app"));
    const own = seen(path.join(project.dir, "app"));
    await dev.rescanRoutes();
    await new Promise((r) => setTimeout(r, 50));
    own.close();
    assert.ok(own.names.length > 0, "a file appeared in app/");
    assert.deepEqual(fs.readdirSync(path.join(project.dir, "app")), []);
  } finally {
    project.cleanup();
    outside.cleanup();
  }
});
