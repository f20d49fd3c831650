// The engine runs the swap-in tool for each file it replaces: as a child it
// does not wait on, killed when its time is up, and never writing for an
// engine that is gone. Stand-ins for the tool hold it at chosen moments.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { distDir, load, missingEnvironment, needsEnvironment, realIo, swapInMissing, tempDir, writeTree } from "./helpers.mjs";
import { api, startEngine, stopEngine } from "./engineProcess.mjs";

const { commitFiles, FileRefusal, swapInTool, swapInWithTool } = load("core/files.js");

const swapping = needsEnvironment(swapInMissing());
const OLD = "export default function Home() {\n  return <main>old</main>;\n}\n";
const NEW = OLD.replace("old", "new");

/** An executable shell script at `file`; `body` may use $TOOL, the real tool. */
function script(file, body) {
  fs.writeFileSync(file, `#!/bin/sh\nTOOL='${swapInTool()}'\n${body}\n`, { mode: 0o755 });
  return file;
}

/** Waits until `file` exists. */
async function appears(file) {
  while (!fs.existsSync(file)) await new Promise((r) => setTimeout(r, 20));
}

/** Whether process `pid` has ended (a zombie no parent reaped counts). */
function ended(pid) {
  try {
    return /^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return true;
  }
}

async function untilEnded(pid) {
  while (!ended(pid)) await new Promise((r) => setTimeout(r, 20));
}

/** A project with one page, and a tool that waits (writing its pid to `started`) until `release` exists, then runs the real one. */
function heldProject() {
  const project = tempDir();
  const aside = tempDir("plivar-swap-in-stub-");
  writeTree(project.dir, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n`, "app/page.tsx": OLD });
  const started = path.join(aside.dir, "started");
  const release = path.join(aside.dir, "release");
  const tool = script(path.join(aside.dir, "held-tool"), `echo $$ > '${started}'\nwhile [ ! -e '${release}' ]; do sleep 0.02; done\nexec "$TOOL" "$@"`);
  return {
    dir: project.dir,
    page: path.join(project.dir, "app/page.tsx"),
    started,
    release,
    tool,
    aside: aside.dir,
    cleanup: () => {
      project.cleanup();
      aside.cleanup();
    },
  };
}

test("an engine killed while the tool runs for an edit leaves the file as it was, and so does the next start", swapping, async () => {
  const p = heldProject();
  try {
    const engine = await startEngine(p.dir, { env: { PLIVAR_SWAP_IN_TOOL: p.tool } });
    const pending = api(engine, "POST", "/api/history/restore", { files: [{ file: "app/page.tsx", content: NEW }] }).catch((e) => e);
    await appears(p.started);
    engine.child.kill("SIGKILL");
    await engine.exited;
    assert.ok((await pending) instanceof Error, "the edit was answered although the engine was killed before the swap");
    // The orphaned tool goes on: it must find its engine gone and write nothing.
    const toolPid = Number(fs.readFileSync(p.started, "utf8"));
    fs.writeFileSync(p.release, "");
    await untilEnded(toolPid);
    assert.equal(fs.readFileSync(p.page, "utf8"), OLD, "the edit the app was told was not saved was written");

    const again = await startEngine(p.dir);
    try {
      assert.equal(fs.readFileSync(p.page, "utf8"), OLD);
      assert.deepEqual(fs.readdirSync(path.dirname(p.page)), ["page.tsx"]);
    } finally {
      await stopEngine(again);
    }
  } finally {
    p.cleanup();
  }
});

test("the engine answers other requests while the tool runs for an edit", swapping, async () => {
  const p = heldProject();
  // Once it stops waiting, the tool says so: an answer that comes after that came too late.
  const done = path.join(p.aside, "done");
  script(p.tool, `echo $$ > '${p.started}'\ni=0\nwhile [ ! -e '${p.release}' ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done\ntouch '${done}'\nexec "$TOOL" "$@"`);
  try {
    const engine = await startEngine(p.dir, { env: { PLIVAR_SWAP_IN_TOOL: p.tool } });
    try {
      const edit = api(engine, "POST", "/api/history/restore", { files: [{ file: "app/page.tsx", content: NEW }] });
      await appears(p.started);
      const other = await api(engine, "GET", "/api/syntax-issues");
      assert.equal(other.status, 200);
      assert.ok(!fs.existsSync(done), "the engine answered only once the tool had stopped waiting");
      fs.writeFileSync(p.release, "");
      assert.equal((await edit).status, 200);
      assert.equal(fs.readFileSync(p.page, "utf8"), NEW);
    } finally {
      fs.writeFileSync(p.release, "");
      await stopEngine(engine);
    }
  } finally {
    p.cleanup();
  }
});

test("a FIFO put at a source path while an edit is saved refuses the edit, and the engine goes on answering", swapping, async () => {
  const p = heldProject();
  script(p.tool, `rm -f "$2" && mkfifo "$2" && exec "$TOOL" "$@"`);
  try {
    const engine = await startEngine(p.dir, { env: { PLIVAR_SWAP_IN_TOOL: p.tool } });
    try {
      // Opening the FIFO would wait for a writer for good: no answer at all is the fault shown.
      const res = await fetch(`http://localhost:${engine.port}/api/history/restore`, {
        method: "POST",
        headers: { Authorization: `Bearer ${engine.token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ files: [{ file: "app/page.tsx", content: NEW }] }),
        signal: AbortSignal.timeout(60000),
      });
      const answer = await res.json();
      assert.equal(res.status, 409, JSON.stringify(answer));
      assert.equal(answer.error, "app/page.tsx is not a regular file, so it cannot be written; no file was changed.");
      assert.ok(fs.lstatSync(p.page).isFIFO(), "the FIFO is left where it was");
      assert.deepEqual(fs.readdirSync(path.dirname(p.page)), ["page.tsx"]);
      assert.equal((await api(engine, "GET", "/api/syntax-issues")).status, 200);
    } finally {
      await stopEngine(engine);
    }
  } finally {
    p.cleanup();
  }
});

test("a swap that outlasts its time limit is a failed save with every file as it was, wherever the tool was stopped", swapping, async () => {
  // The tool hangs before it changes anything, or after its swap: the first
  // time only, or again when it swaps the old file back.
  const cases = [
    ["before the swap", (pids) => `echo $$ >> '${pids}'\nexec sleep 600`],
    ["after the swap", (pids, hung) => `echo $$ >> '${pids}'\nif [ ! -e '${hung}' ]; then touch '${hung}'; "$TOOL" "$@"; exec sleep 600; fi\nexec "$TOOL" "$@"`],
    ["after the swap and after the swap back", (pids) => `echo $$ >> '${pids}'\n"$TOOL" "$@"\nexec sleep 600`],
  ];
  for (const [when, body] of cases) {
    for (const journaled of [false, true]) {
      const what = `${when}${journaled ? ", journaled" : ""}`;
      const t = tempDir();
      try {
        writeTree(t.dir, { "a.tsx": "a-old", "b.tsx": "b-old" });
        const writes = ["a.tsx", ...(journaled ? ["b.tsx"] : [])].map((rel) => ({ rel, abs: path.join(t.dir, rel), content: `${rel[0]}-new` }));
        const pids = path.join(t.dir, "..", `${path.basename(t.dir)}.pids`);
        const stub = script(path.join(t.dir, "..", `${path.basename(t.dir)}.tool`), body(pids, `${pids}.hung`));
        const io = { ...realIo, swapIn: (incoming, abs, expected) => swapInWithTool(incoming, abs, expected, { tool: stub, timeLimitMs: 300 }) };
        try {
          await assert.rejects(
            () => commitFiles(writes, io, t.dir),
            (e) => e instanceof FileRefusal && e.message === "Writing a.tsx failed (ETIMEDOUT: the file system did not answer within 0.3 s); no file was changed.",
            what,
          );
          assert.equal(fs.readFileSync(path.join(t.dir, "a.tsx"), "utf8"), "a-old", what);
          assert.equal(fs.readFileSync(path.join(t.dir, "b.tsx"), "utf8"), "b-old", what);
          assert.deepEqual(fs.readdirSync(t.dir).sort(), [".plivar", "a.tsx", "b.tsx"], what);
          assert.deepEqual(fs.readdirSync(path.join(t.dir, ".plivar", "staging")), [], what);
          for (const pid of fs.readFileSync(pids, "utf8").trim().split("\n")) assert.ok(ended(Number(pid)), `${what}: the tool ${pid} still runs`);
        } finally {
          for (const f of [stub, pids, `${pids}.hung`]) fs.rmSync(f, { force: true });
        }
      } finally {
        t.cleanup();
      }
    }
  }
});

test("a sub-folder bind-mounted into the project is written like any other, its files never absent", swapping, (t) => {
  // In a mount namespace of the test's own: a folder of the same file system
  // is bound into app/, so it has the staging folder's device number but is
  // another mount. Edited with and without the tool, alone and with a file
  // beside the staging folder's mount.
  const script = `
    const { execFileSync } = require("child_process");
    const fs = require("fs"), path = require("path");
    const [dist, dir] = process.argv.slice(1);
    const { commitFiles } = require(path.join(dist, "core/files.js"));
    const say = (o) => process.stdout.write(JSON.stringify(o));
    fs.mkdirSync(path.join(dir, "project/app/bound"), { recursive: true });
    fs.mkdirSync(path.join(dir, "elsewhere"));
    fs.writeFileSync(path.join(dir, "elsewhere/page.tsx"), "bound-old");
    fs.writeFileSync(path.join(dir, "project/app/page.tsx"), "page-old");
    try {
      execFileSync("mount", ["--bind", path.join(dir, "elsewhere"), path.join(dir, "project/app/bound")], { stdio: "pipe" });
    } catch (e) {
      say({ skip: e.message });
      process.exit(0);
    }
    const root = path.join(dir, "project");
    const bound = path.join(root, "app/bound/page.tsx");
    const page = path.join(root, "app/page.tsx");
    const absent = [];
    let current = "";
    const watch = (what) => { if (!fs.existsSync(bound)) absent.push(current + ": " + what); };
    const base = {
      writeFile: (file, data, options) => fs.writeFileSync(file, data, options),
      link: (from, to) => { fs.linkSync(from, to); watch("after link"); },
      rename: (from, to) => { fs.renameSync(from, to); watch("after rename " + path.basename(to)); },
      unlink: (file) => { fs.unlinkSync(file); watch("after unlink"); },
      sync: () => {},
    };
    const tool = { ...base, swapIn: async (...args) => { const placed = await require(path.join(dist, "core/files.js")).swapInWithTool(...args); watch("after swap"); return placed; } };
    const results = [];
    (async () => {
      for (const [name, io] of [["with the tool", tool], ["without the tool", base]]) {
        for (const both of [false, true]) {
          fs.writeFileSync(bound, "bound-old");
          fs.writeFileSync(page, "page-old");
          current = name;
          const writes = [{ rel: "app/bound/page.tsx", abs: bound, content: "bound-new" }, ...(both ? [{ rel: "app/page.tsx", abs: page, content: "page-new" }] : [])];
          let error = null;
          try {
            await commitFiles(writes, io, root);
          } catch (e) {
            error = e.message;
          }
          results.push({ what: name + (both ? ", two files" : ""), error, bound: fs.readFileSync(bound, "utf8"), page: fs.readFileSync(page, "utf8"), beside: fs.readdirSync(path.dirname(bound)), staging: fs.readdirSync(path.join(root, ".plivar/staging")) });
        }
      }
      say({ results, absent });
    })();`;
  const t2 = tempDir();
  try {
    const run = spawnSync("unshare", ["-r", "-m", process.execPath, "-e", script, distDir, t2.dir], { encoding: "utf8", env: process.env });
    if (run.status !== 0 && !run.stdout) return missingEnvironment(t, `no mount namespace here: ${run.error?.message ?? run.stderr.trim()}`);
    const out = JSON.parse(run.stdout);
    if (out.skip) return missingEnvironment(t, `no bind mount here: ${out.skip}`);
    for (const r of out.results) {
      assert.equal(r.error, null, r.what);
      assert.equal(r.bound, "bound-new", r.what);
      assert.equal(r.page, r.what.includes("two files") ? "page-new" : "page-old", r.what);
      assert.deepEqual(r.beside, ["page.tsx"], r.what);
      assert.deepEqual(r.staging, [], r.what);
    }
    // Without the tool a file is taken aside for a moment, as anywhere.
    assert.deepEqual(out.absent.filter((a) => a.startsWith("with the tool")), [], "the bound file was absent");
  } finally {
    t2.cleanup();
  }
});
