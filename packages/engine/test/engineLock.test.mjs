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
import { missingEnvironment, tempDir, writeTree } from "./helpers.mjs";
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
    // (The first engine, held in the middle of its commit, cannot answer who it is.)
    assert.match(second.output, new RegExp(`The project ${project.dir} is already open in another Plivar window`));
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
      // The lock's abstract socket, which every local user can reach, only names the holder.
      const said = await new Promise((resolve) => {
        let text = "";
        const socket = net.connect({ path: `\0plivar-engine-${createHash("sha256").update(project.dir).digest("hex")}` }, () => socket.write('{"command":"yield"}\n'));
        socket.on("data", (d) => (text += d));
        socket.on("close", () => resolve(text));
        socket.on("error", () => resolve(text));
      });
      assert.equal(said.trim(), String(first.child.pid));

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
    if (run.status !== 0 || !run.stdout) return missingEnvironment(t, `no read-only mount here: ${run.stderr.trim()}`);
    const { code, output } = JSON.parse(run.stdout);
    assert.equal(code, 1, output);
    assert.match(output, new RegExp(`The project folder ${project.dir} is on a read-only file system, so Plivar cannot save edits to it\\.`));
    assert.doesNotMatch(output, /ENOENT/);
  } finally {
    project.cleanup();
  }
});
