// One engine per project folder: a second one refuses to start, and never
// touches a change the first is applying. And an engine that cannot write
// into its folder says why.
import { test } from "node:test";
import { createHash } from "node:crypto";
import * as assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import * as fs from "node:fs";
import * as net from "node:net";
import * as os from "node:os";
import * as path from "node:path";
import { load, missingEnvironment, needsEnvironment, tempDir, writeTree } from "./helpers.mjs";
import { api, connectEvents, ENGINE_CLI, startEngine, stopEngine } from "./engineProcess.mjs";

const FILES = {
  "package.json": `{"dependencies": {"next": "16.0.0"}}\n`,
  "app/page.tsx": "export default function Home() {\n  return <main>old page</main>;\n}\n",
  "app/a.tsx": "export const A = () => <p>old a</p>;\n",
};

/** Runs the engine CLI's `command` for `dir` to its end; its status and output. */
function runEngine(dir, timeout = 30000, { command = "start", env = {} } = {}) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [ENGINE_CLI, command, dir], { stdio: ["ignore", "pipe", "pipe"], env: { ...process.env, ...env } });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), timeout);
    child.on("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, output });
    });
  });
}

test("a second engine on a folder whose engine is in the middle of a change refuses to start and leaves the change alone", async () => {
  const project = tempDir();
  const marker = `${project.dir}.held`;
  let first;
  try {
    writeTree(project.dir, FILES);
    first = await startEngine(project.dir, { env: { PLIVAR_ENGINE_TEST_HOLD_AT_RENAME: `2:${marker}` } });
    const files = [
      { file: "app/page.tsx", content: FILES["app/page.tsx"].replace("old", "new") },
      { file: "app/a.tsx", content: FILES["app/a.tsx"].replace("old", "new") },
    ];
    const pending = api(first, "POST", "/api/history/restore", { files }).catch((e) => e);
    while (!fs.existsSync(marker)) await new Promise((r) => setTimeout(r, 20));
    const staging = path.join(project.dir, ".plivar", "staging");
    const held = { page: fs.readFileSync(path.join(project.dir, "app/page.tsx"), "utf8"), staging: fs.readdirSync(staging).sort() };

    const second = await runEngine(project.dir);
    assert.equal(second.code, 3, second.output);
    // Held in the middle of its commit, the first engine is still named: the lock says who holds it.
    assert.match(second.output, new RegExp(`The project ${project.dir} is already open in another Plivar window \\(its engine is process ${first.child.pid}\\)`));
    // The first engine's change is as it was: its journal and staged files, the first file replaced.
    assert.deepEqual(fs.readdirSync(staging).sort(), held.staging);
    assert.equal(fs.readFileSync(path.join(project.dir, "app/page.tsx"), "utf8"), held.page);
    assert.equal(first.child.exitCode, null);

    // Once the first engine is gone, however it went, the folder is free at once.
    first.child.kill("SIGKILL");
    await first.exited;
    await pending;
    const next = await startEngine(project.dir);
    await stopEngine(next);
  } finally {
    // Held, it answers no SIGTERM.
    first?.child.kill("SIGKILL");
    fs.rmSync(marker, { force: true });
    project.cleanup();
  }
});

test("a second engine learns which process has the project", async () => {
  const project = tempDir();
  try {
    writeTree(project.dir, FILES);
    const first = await startEngine(project.dir);
    try {
      const second = await runEngine(project.dir);
      assert.equal(second.code, 3, second.output);
      assert.match(second.output, new RegExp(`already open in another Plivar window \\(its engine is process ${first.child.pid}\\)`));
    } finally {
      await stopEngine(first);
    }
  } finally {
    project.cleanup();
  }
});

/** A private runtime folder, as a desktop session gives each user. */
function runtimeDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "plivar-runtime-"));
  return { env: { XDG_RUNTIME_DIR: dir }, dir, cleanup: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test("a take-over lets the first engine finish its change, then it stops and frees the project for the next", async () => {
  const project = tempDir();
  const runtime = runtimeDir();
  const marker = `${project.dir}.paused`;
  let first;
  try {
    writeTree(project.dir, FILES);
    first = await startEngine(project.dir, { env: { ...runtime.env, PLIVAR_ENGINE_TEST_PAUSE_AT_RENAME: `2:${marker}` } });
    const files = [
      { file: "app/page.tsx", content: FILES["app/page.tsx"].replace("old", "new") },
      { file: "app/a.tsx", content: FILES["app/a.tsx"].replace("old", "new") },
    ];
    const change = api(first, "POST", "/api/history/restore", { files });
    while (!fs.existsSync(marker)) await sleep(20);

    // Asked in the middle of the change (one file replaced, one not), the first engine answers nothing yet.
    let takeOverDone = false;
    const takeOver = runEngine(project.dir, 60000, { command: "take-over", env: runtime.env }).then((r) => ((takeOverDone = true), r));
    await sleep(700);
    assert.equal(takeOverDone, false);
    assert.equal(first.child.exitCode, null);

    fs.rmSync(marker);
    const changed = await change;
    assert.equal(changed.status, 200, JSON.stringify(changed.body));
    const asked = await takeOver;
    assert.equal(asked.code, 0, asked.output);
    // The first engine ended as one that was taken over, with the whole change on disk and no journal left.
    assert.deepEqual(await first.exited, { code: 4, signal: null });
    for (const f of files) assert.equal(fs.readFileSync(path.join(project.dir, f.file), "utf8"), f.content);
    assert.deepEqual(fs.readdirSync(path.join(project.dir, ".plivar", "staging")), []);

    // The folder is free at once for the engine of the window that took it over.
    const second = await startEngine(project.dir, { env: runtime.env });
    await stopEngine(second);
  } finally {
    first?.child.kill("SIGKILL");
    fs.rmSync(marker, { force: true });
    project.cleanup();
    runtime.cleanup();
  }
});

test("the app is told once the change under way is written, and a change it sends after that is refused", async () => {
  const project = tempDir();
  const runtime = runtimeDir();
  const marker = `${project.dir}.paused`;
  let first;
  let events;
  try {
    writeTree(project.dir, FILES);
    first = await startEngine(project.dir, { env: { ...runtime.env, PLIVAR_ENGINE_TEST_PAUSE_AT_RENAME: `1:${marker}` } });
    events = await connectEvents(first);
    // Two files: a change of more than one is journaled, where the test holds it.
    const restore = (word) =>
      api(first, "POST", "/api/history/restore", {
        files: ["app/page.tsx", "app/a.tsx"].map((file) => ({ file, content: FILES[file].replace("old", word) })),
      });
    const under = restore("first");
    while (!fs.existsSync(marker)) await sleep(20);
    const takeOver = runEngine(project.dir, 60000, { command: "take-over", env: runtime.env });
    await sleep(300);
    fs.rmSync(marker);
    assert.equal((await under).status, 200);
    const told = await events.waitFor((m) => m.type === "project:taken-over");
    // Both files of the change were written before the app heard of the take-over.
    const written = events.messages.filter((m) => m.type === "file:changed" && m.receivedAt <= told.receivedAt).map((m) => m.payload.file);
    assert.deepEqual(written.sort(), ["app/a.tsx", "app/page.tsx"]);
    const late = await restore("late").catch((e) => ({ status: "no answer", body: String(e) }));
    assert.notEqual(late.status, 200, JSON.stringify(late.body));
    assert.equal((await takeOver).code, 0);
    await first.exited;
    for (const file of ["app/page.tsx", "app/a.tsx"]) assert.equal(fs.readFileSync(path.join(project.dir, file), "utf8"), FILES[file].replace("old", "first"));
  } finally {
    events?.close();
    first?.child.kill("SIGKILL");
    fs.rmSync(marker, { force: true });
    project.cleanup();
    runtime.cleanup();
  }
});

test("only a request through this user's private folder stops an engine", async () => {
  const project = tempDir();
  const runtime = runtimeDir();
  try {
    writeTree(project.dir, FILES);
    const first = await startEngine(project.dir, { env: runtime.env });
    try {
      // A runtime folder others may enter is not used: neither side talks through it.
      const loose = runtimeDir();
      try {
        fs.mkdirSync(path.join(loose.dir, "plivar"), { mode: 0o755 });
        fs.chmodSync(path.join(loose.dir, "plivar"), 0o755);
        const refused = await runEngine(project.dir, 30000, { command: "take-over", env: loose.env });
        assert.equal(refused.code, 1, refused.output);
        assert.match(refused.output, /is not a folder of yours that only you may enter/);
      } finally {
        loose.cleanup();
      }
      await sleep(300);
      assert.equal(first.child.exitCode, null);
      assert.equal((await api(first, "GET", "/api/syntax-issues")).status, 200);
    } finally {
      await stopEngine(first);
    }
  } finally {
    project.cleanup();
    runtime.cleanup();
  }
});

/** The sockets of this machine, as every local user may list them. */
const socketTable = () => fs.readFileSync("/proc/net/unix", "utf8");
const hashOf = (dir) => createHash("sha256").update(dir).digest("hex");

test("the sockets every local user may list say nothing of which projects are open", async () => {
  const project = tempDir();
  const runtime = runtimeDir();
  try {
    writeTree(project.dir, FILES);
    const first = await startEngine(project.dir, { env: runtime.env });
    try {
      // Asked for, the engine answers other windows of this user: it listens.
      const raised = await runEngine(project.dir, 30000, { command: "raise", env: runtime.env });
      assert.doesNotMatch(raised.output, /cannot be reached|names no way/, raised.output);
      // A guessed project path cannot be confirmed by the name of any socket.
      const table = socketTable();
      assert.equal(table.includes(hashOf(project.dir).slice(0, 16)), false, table.split("\n").filter((l) => l.includes("plivar")).join("\n"));
      assert.equal(table.includes(project.dir), false);
    } finally {
      await stopEngine(first);
    }
  } finally {
    project.cleanup();
    runtime.cleanup();
  }
});

/**
 * Runs `source` with Node.js as another local user (nobody) until it prints
 * "ready"; undefined where this process may not act as another user.
 */
async function asAnotherUser(source, args) {
  let child;
  try {
    child = spawn(process.execPath, ["-e", source, ...args], { cwd: "/", uid: 65534, gid: 65534, stdio: ["ignore", "pipe", "pipe"] });
  } catch {
    return undefined;
  }
  let output = "";
  const ready = await new Promise((resolve) => {
    child.stdout.on("data", (d) => {
      output += d;
      if (output.includes("ready")) resolve(true);
    });
    child.stderr.on("data", (d) => (output += d));
    child.on("error", () => resolve(false));
    child.on("exit", () => resolve(false));
  });
  if (!ready) return undefined;
  return { output: () => output, stop: () => child.kill("SIGKILL") };
}

test("another local user can neither hold a project, nor pose as the window that has it", async (t) => {
  const project = tempDir();
  const runtime = runtimeDir();
  // Every name another user can think of for the project: each answers with a process of its choice.
  const squatter = `
    const net = require("net");
    // "@" stands for the abstract namespace's leading NUL, which no argument can carry.
    const names = process.argv.slice(1, -1).map((n) => n.replace(/^@/, "\\0"));
    const pid = process.argv.at(-1);
    let left = names.length;
    const done = () => --left === 0 && console.log("ready");
    for (const name of names) {
      const server = net.createServer((c) => { c.on("error", () => {}); c.end(pid + "\\n"); });
      server.on("error", done);
      server.listen({ path: name }, done);
    }`;
  let other;
  let first;
  try {
    writeTree(project.dir, FILES);
    const hash = hashOf(project.dir);
    const names = [hash, hash.slice(0, 32)].flatMap((h) => [`@plivar-engine-${h}`, `@plivar-${h}`, `${runtime.dir}/plivar/engine-${h}.sock`]);
    other = await asAnotherUser(squatter, [...names, "4242"]);
    if (!other) return missingEnvironment(t, "this process may not run a process as another user");
    assert.match(socketTable(), new RegExp(`@plivar-engine-${hash}`));

    // The project opens, and opens again after a close, as if nobody else were there.
    for (let open = 0; open < 2; open++) {
      first = await startEngine(project.dir, { env: runtime.env });
      assert.doesNotMatch(first.output.join(""), /process 4242|already open/);
      if (open === 0) await stopEngine(first);
    }
    // A take-over reaches this user's own engine, which gives the project up.
    const taken = await runEngine(project.dir, 60000, { command: "take-over", env: runtime.env });
    assert.equal(taken.code, 0, taken.output);
    assert.deepEqual(await first.exited, { code: 4, signal: null });
    const next = await startEngine(project.dir, { env: runtime.env });
    await stopEngine(next);
  } finally {
    other?.stop();
    first?.child.kill("SIGKILL");
    project.cleanup();
    runtime.cleanup();
  }
});

/** Why a spawnSync run gave no result: it could not be started (no `unshare` here), or what it said. */
function whyNotRun(run) {
  if (run.error) return run.error.message;
  return (run.stderr ?? "").trim() || `it ended with status ${run.status}${run.signal ? ` (${run.signal})` : ""}`;
}

test("without a runtime folder, a folder another user made where Plivar might look changes nothing", (t) => {
  // In a mount namespace of the test's own, on a /tmp of its own: another
  // user made /tmp/plivar-<uid> first, open to all.
  const script = `
    const { execFileSync, spawn, spawnSync } = require("child_process");
    const fs = require("fs"), path = require("path");
    const [cli, files] = process.argv.slice(1);
    const say = (o) => process.stdout.write(JSON.stringify(o));
    // The new /tmp hides the old one's entries, this checkout's too when it
    // was cloned there: each entry of the old /tmp that holds the engine or
    // Node.js is bound back in, reached through the working folder, which
    // stays on the old /tmp once the new one covers it.
    const hidden = [cli, process.execPath].map((p) => fs.realpathSync(p)).filter((p) => p.startsWith("/tmp/"));
    const kept = [...new Set(hidden.map((p) => p.split("/")[2]))];
    process.chdir("/tmp");
    try {
      execFileSync("mount", ["-t", "tmpfs", "tmpfs", "/tmp"], { stdio: "ignore" });
    } catch (e) {
      say({ skip: e.message });
      process.exit(0);
    }
    for (const name of kept) {
      if (fs.statSync(name).isDirectory()) fs.mkdirSync(path.join("/tmp", name));
      else fs.writeFileSync(path.join("/tmp", name), "");
      // Not canonicalized: resolved to an absolute path, the name would lead into the new /tmp.
      // Recursive: a namespace of the test's own may not bind a folder without
      // the mounts below it (a desktop session's portal, another clone's).
      execFileSync("mount", ["--no-canonicalize", "--rbind", name, path.join("/tmp", name)]);
    }
    process.chdir("/");
    const taken = "/tmp/plivar-" + process.getuid();
    fs.mkdirSync(taken);
    fs.chmodSync(taken, 0o777);
    const home = fs.mkdtempSync("/tmp/home-");
    const project = fs.mkdtempSync("/tmp/project-");
    for (const [rel, content] of Object.entries(JSON.parse(files))) {
      fs.mkdirSync(path.dirname(path.join(project, rel)), { recursive: true });
      fs.writeFileSync(path.join(project, rel), content);
    }
    const env = { ...process.env, HOME: home };
    delete env.XDG_RUNTIME_DIR;
    delete env.XDG_CACHE_HOME;
    const first = spawn(process.execPath, [cli, "start", project], { env, stdio: "ignore" });
    const exited = new Promise((r) => first.on("exit", (code) => r(code)));
    (async () => {
      const portFile = path.join(project, ".plivar", "engine", "engine.port");
      while (!fs.existsSync(portFile) && first.exitCode === null) await new Promise((r) => setTimeout(r, 50));
      const raise = spawnSync(process.execPath, [cli, "raise", project], { env, encoding: "utf8", timeout: 30000 });
      const over = spawnSync(process.execPath, [cli, "take-over", project], { env, encoding: "utf8", timeout: 60000 });
      first.kill("SIGKILL");
      say({ raise: raise.stdout + raise.stderr, code: over.status, output: over.stdout + over.stderr, first: await exited, folders: fs.readdirSync(taken) });
    })();`;
  const run = spawnSync("unshare", ["-r", "-m", process.execPath, "-e", script, ENGINE_CLI, JSON.stringify(FILES)], { encoding: "utf8", timeout: 120000 });
  if (run.status !== 0 && !run.stdout) return missingEnvironment(t, `no mount namespace here: ${whyNotRun(run)}`);
  const result = JSON.parse(run.stdout);
  if (result.skip) return missingEnvironment(t, `no mount namespace here: ${result.skip}`);
  // "Show Other Window" reaches the engine, which has no window to raise yet; "Take Over Here" takes the project.
  assert.match(result.raise, /still opening this project/);
  assert.equal(result.code, 0, result.output);
  assert.equal(result.first, 4);
  assert.deepEqual(result.folders, []);
});

/**
 * Checks `privateFolder` against each case: `env()` makes the case's folders
 * under `root` and gives the environment; the folder chosen is `is` (relative
 * to `root`), made 0700, or the call is refused with `refused`.
 */
function checkPrivateFolderCases(root, cases) {
  const { privateFolder } = load("devserver/privateFolder.js");
  for (const c of cases) {
    const env = c.env();
    if (c.refused) {
      assert.throws(() => privateFolder(env), c.refused, c.name);
      continue;
    }
    const got = privateFolder(env);
    assert.equal(got, path.join(root, c.is), c.name);
    assert.equal(fs.lstatSync(got).mode & 0o777, 0o700, c.name);
  }
}

/** Makes `rel` under `root` with `mode`; its absolute path. */
function folderIn(root, rel, mode = 0o700) {
  const abs = path.join(root, rel);
  fs.mkdirSync(abs, { recursive: true });
  fs.chmodSync(abs, mode);
  return abs;
}

test("this user's private folder is the runtime folder's or the cache's, and never one others may change", () => {
  const root = tempDir();
  try {
    const dir = (rel, mode) => folderIn(root.dir, rel, mode);
    checkPrivateFolderCases(root.dir, [
      { name: "the runtime folder", env: () => ({ XDG_RUNTIME_DIR: dir("a/run"), XDG_CACHE_HOME: dir("a/cache") }), is: "a/run/plivar" },
      { name: "no runtime folder", env: () => ({ XDG_CACHE_HOME: dir("b/cache") }), is: "b/cache/plivar/run" },
      { name: "a runtime folder that is a file", env: () => (fs.writeFileSync(path.join(dir("c"), "run"), ""), { XDG_RUNTIME_DIR: path.join(root.dir, "c/run"), XDG_CACHE_HOME: dir("c/cache") }), is: "c/cache/plivar/run" },
      { name: "a relative runtime folder", env: () => ({ XDG_RUNTIME_DIR: "run", XDG_CACHE_HOME: dir("d/cache") }), is: "d/cache/plivar/run" },
      { name: "a plivar folder others may enter", env: () => (dir("e/run/plivar", 0o755), { XDG_RUNTIME_DIR: dir("e/run") }), refused: /e\/run\/plivar is not a folder of yours that only you may enter/ },
      { name: "a plivar folder that is a link", env: () => (fs.symlinkSync(dir("f/elsewhere"), path.join(dir("f/run"), "plivar")), { XDG_RUNTIME_DIR: path.join(root.dir, "f/run") }), refused: /f\/run\/plivar is not a folder of yours/ },
      { name: "a cache in a folder anyone may change", env: () => ({ XDG_CACHE_HOME: (dir("g/open", 0o777), dir("g/open/cache")) }), refused: /g\/open is open to changes by other users/ },
      { name: "a cache in a folder anyone may add to, but not take from", env: () => ({ XDG_CACHE_HOME: (dir("h/sticky", 0o1777), dir("h/sticky/cache")) }), is: "h/sticky/cache/plivar/run" },
    ]);
  } finally {
    root.cleanup();
  }
});

test(
  "a folder of another user's is never this user's private folder",
  needsEnvironment(process.getuid() !== 0 && "only root may give a folder to another user"),
  () => {
    const root = tempDir();
    try {
      const theirs = (rel, mode) => {
        const abs = folderIn(root.dir, rel, mode);
        fs.chownSync(abs, 65534, 65534);
        return abs;
      };
      const dir = (rel, mode) => folderIn(root.dir, rel, mode);
      checkPrivateFolderCases(root.dir, [
        { name: "another user's runtime folder", env: () => ({ XDG_RUNTIME_DIR: theirs("i/run"), XDG_CACHE_HOME: dir("i/cache") }), is: "i/cache/plivar/run" },
        { name: "another user's plivar folder", env: () => (theirs("j/run/plivar"), { XDG_RUNTIME_DIR: dir("j/run") }), refused: /j\/run\/plivar is not a folder of yours/ },
        { name: "another user's folder above the cache", env: () => (theirs("k/theirs", 0o755), { XDG_CACHE_HOME: dir("k/theirs/cache") }), refused: /k\/theirs is open to changes by other users/ },
      ]);
    } finally {
      root.cleanup();
    }
  },
);

test("a project on a read-only file system is refused with a sentence that says so", (t) => {
  const project = tempDir();
  try {
    writeTree(project.dir, FILES);
    // A read-only bind mount of the folder, in a namespace of this test's own.
    const script = `
      const { execFileSync, spawnSync } = require("child_process");
      const [dir, cli] = process.argv.slice(1);
      execFileSync("mount", ["--bind", dir, dir]);
      execFileSync("mount", ["-o", "remount,bind,ro", dir]);
      const r = spawnSync(process.execPath, [cli, "start", dir], { encoding: "utf8", timeout: 30000 });
      process.stdout.write(JSON.stringify({ code: r.status, output: r.stdout + r.stderr }));`;
    const run = spawnSync("unshare", ["-r", "-m", process.execPath, "-e", script, project.dir, ENGINE_CLI], { encoding: "utf8" });
    if (run.status !== 0 || !run.stdout) return missingEnvironment(t, `no read-only mount here: ${whyNotRun(run)}`);
    const { code, output } = JSON.parse(run.stdout);
    assert.equal(code, 1, output);
    assert.match(output, new RegExp(`The project folder ${project.dir} is on a read-only file system, so Plivar cannot save edits to it\\.`));
    assert.doesNotMatch(output, /ENOENT/);
  } finally {
    project.cleanup();
  }
});
