// One engine per project folder: a second one refuses to start, and never
// touches a change the first is applying. And an engine that cannot write
// into its folder says why.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { tempDir, writeTree } from "./helpers.mjs";
import { api, ENGINE_CLI, startEngine, stopEngine } from "./engineProcess.mjs";

const FILES = {
  "package.json": `{"dependencies": {"next": "16.0.0"}}\n`,
  "app/page.tsx": "export default function Home() {\n  return <main>old page</main>;\n}\n",
  "app/a.tsx": "export const A = () => <p>old a</p>;\n",
};

/** Runs the engine CLI for `dir` to its end; its status and output. */
function runEngine(dir, timeout = 30000) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [ENGINE_CLI, "start", dir], { stdio: ["ignore", "pipe", "pipe"] });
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
    if (run.status !== 0 || !run.stdout) return t.skip(`no read-only mount here: ${run.stderr.trim()}`);
    const { code, output } = JSON.parse(run.stdout);
    assert.equal(code, 1, output);
    assert.match(output, new RegExp(`The project folder ${project.dir} is on a read-only file system, so Plivar cannot save edits to it\\.`));
    assert.doesNotMatch(output, /ENOENT/);
  } finally {
    project.cleanup();
  }
});
