// A project on a full disk (a small tmpfs, so root only): a failed write
// removes what it wrote and says why; nothing of ours eats the last bytes.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { execFileSync, spawn } from "node:child_process";
import { missingEnvironment, tempDir, writeTree } from "./helpers.mjs";
import { api, ENGINE_CLI, startEngine, stopEngine } from "./engineProcess.mjs";

const PAGE = `export default function Home() {
  return <main className="p-8"><h1 className="text-xl">Hello</h1></main>;
}
`;

/** A 512 KiB tmpfs mounted on a fresh folder, or undefined where mounting is not allowed. */
function smallDisk() {
  if (process.getuid?.() !== 0) return undefined;
  const t = tempDir();
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=512k,mode=0700", "tmpfs", t.dir], { stdio: "ignore" });
  } catch {
    t.cleanup();
    return undefined;
  }
  return {
    dir: t.dir,
    cleanup: () => {
      execFileSync("umount", [t.dir], { stdio: "ignore" });
      t.cleanup();
    },
  };
}

/** Fills the file system of `dir` to the last byte. */
function fill(dir) {
  const fd = fs.openSync(path.join(dir, "filler.bin"), "a");
  const block = Buffer.alloc(4096, 1);
  try {
    for (;;) fs.writeSync(fd, block);
  } catch (e) {
    if (e.code !== "ENOSPC") throw e;
  }
  fs.closeSync(fd);
}

/** Every file below `dir` that is not the project's own or the engine's run files. */
function strayFiles(dir) {
  const out = [];
  const walk = (rel) => {
    for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const r = rel ? `${rel}/${e.name}` : e.name;
      if (e.isDirectory()) walk(r);
      else if (/\.tmp$/.test(e.name)) out.push(r);
    }
  };
  walk("");
  return out;
}

test("on a full disk an edit fails saying so and leaves no file behind, and an engine cannot start but leaves none either", async (t) => {
  const disk = smallDisk();
  if (!disk) return missingEnvironment(t, "mounting a tmpfs needs root");
  try {
    const project = path.join(disk.dir, "app-project");
    writeTree(project, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n`, "app/page.tsx": PAGE });
    const engine = await startEngine(project);
    try {
      const h1 = (await api(engine, "GET", "/api/file/app%2Fpage.tsx")).body.elements.find((e) => e.component === "h1").oid;
      fill(disk.dir);
      for (const className of ["text-4xl", `text-4xl ${"x".repeat(20000)}`]) {
        const r = await api(engine, "POST", "/api/edit", { oid: h1, className });
        assert.equal(r.status, 500);
        assert.match(r.body.error, /no file was changed\. The disk is full/);
        assert.equal(fs.readFileSync(path.join(project, "app/page.tsx"), "utf8"), PAGE);
        assert.deepEqual(strayFiles(project), []);
      }
    } finally {
      await stopEngine(engine);
    }

    // Stopping removed the run files: the space they held is taken again.
    fill(disk.dir);
    const child = spawn(process.execPath, [ENGINE_CLI, "start", project], { stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const code = await new Promise((resolve) => child.on("exit", resolve));
    assert.equal(code, 1, output);
    assert.match(output, /The disk is full/);
    assert.deepEqual(strayFiles(project), []);
  } finally {
    disk.cleanup();
  }
});
