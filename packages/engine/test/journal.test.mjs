// A change of several files survives the engine's death in the middle of
// it: the next start finishes it or takes it back whole, says which, and
// leaves no temporary file of ours in the project.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { tempDir, writeTree } from "./helpers.mjs";
import { api, connectEvents, startEngine, stopEngine } from "./engineProcess.mjs";

const FILES = { "app/page.tsx": "export default function Home() {\n  return <main>old page</main>;\n}\n", "app/a.tsx": "export const A = () => <p>old a</p>;\n", "app/b.tsx": "export const B = () => <p>old b</p>;\n" };
const NEW = Object.fromEntries(Object.entries(FILES).map(([rel, code]) => [rel, code.replaceAll("old", "new")]));

/** Every file below `dir` (but node_modules), with its content. */
function tree(dir) {
  const out = {};
  const walk = (rel) => {
    for (const e of fs.readdirSync(path.join(dir, rel), { withFileTypes: true })) {
      const r = rel ? `${rel}/${e.name}` : e.name;
      if (e.isDirectory()) walk(r);
      else out[r] = fs.readFileSync(path.join(dir, r), "utf8");
    }
  };
  walk("");
  return out;
}

/** Waits until the engine holds at the rename; false when the change went through without stopping there. */
async function heldAt(file, child, request) {
  let answered = false;
  request.finally(() => (answered = true));
  while (!fs.existsSync(file)) {
    if (child.exitCode !== null || answered) return false;
    await new Promise((r) => setTimeout(r, 20));
  }
  return true;
}

test("an engine killed at any rename of a three-file restore leaves all files old or all new after the next start", async () => {
  // Held before the 1st, 2nd or 3rd rename: nothing, one or two files replaced.
  for (const hold of [1, 2, 3]) {
    const project = tempDir();
    const marker = path.join(project.dir, "..", `${path.basename(project.dir)}.held`);
    try {
      writeTree(project.dir, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n`, ...FILES });
      const held = await startEngine(project.dir, { env: { PLIVAR_ENGINE_TEST_HOLD_AT_RENAME: `${hold}:${marker}` } });
      const files = Object.entries(NEW).map(([file, content]) => ({ file, content }));
      const pending = api(held, "POST", "/api/history/restore", { files }).catch((e) => e);
      assert.ok(await heldAt(marker, held.child, pending), `the engine did not hold at rename ${hold}`);
      held.child.kill("SIGKILL");
      await held.exited;
      await pending;
      // A temporary file an older engine left beside a source goes too.
      writeTree(project.dir, { "app/.a.tsx.plivar-99999999-0badf00d.tmp": "partial" });

      const engine = await startEngine(project.dir);
      try {
        const events = await connectEvents(engine);
        const notice = await events.waitFor((m) => m.type === "engine:notice", 10000);
        events.close();
        const now = tree(project.dir);
        const finished = Object.keys(FILES).every((rel) => now[rel] === NEW[rel]);
        const rolledBack = Object.keys(FILES).every((rel) => now[rel] === FILES[rel]);
        assert.ok(finished || rolledBack, `held at rename ${hold}: the files are mixed: ${JSON.stringify(now)}`);
        assert.match(notice.payload.message, finished ? /was completed: / : /was taken back: /, `held at rename ${hold}`);
        for (const rel of Object.keys(FILES)) assert.ok(notice.payload.message.includes(rel), notice.payload.message);
        const leftovers = Object.keys(tree(project.dir)).filter((rel) => rel.endsWith(".tmp") || rel.includes("staging/"));
        assert.deepEqual(leftovers, [], `held at rename ${hold}`);
      } finally {
        await stopEngine(engine);
      }
    } finally {
      fs.rmSync(marker, { force: true });
      project.cleanup();
    }
  }
});

test("a change killed before its journal was written leaves no folder it made", async () => {
  const project = tempDir();
  const marker = path.join(project.dir, "..", `${path.basename(project.dir)}.held`);
  try {
    writeTree(project.dir, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n`, ...FILES });
    // Held with the new contents staged, before the journal.
    const held = await startEngine(project.dir, { env: { PLIVAR_ENGINE_TEST_HOLD_AT_RENAME: `0:${marker}` } });
    const files = [
      { file: "app/page.tsx", content: NEW["app/page.tsx"] },
      { file: "app/new/deep/n.tsx", content: "export const N = () => <p>n</p>;\n" },
    ];
    const pending = api(held, "POST", "/api/history/restore", { files }).catch((e) => e);
    assert.ok(await heldAt(marker, held.child, pending), "the engine did not hold before the journal");
    held.child.kill("SIGKILL");
    await held.exited;
    await pending;

    const engine = await startEngine(project.dir);
    await stopEngine(engine);
    assert.ok(!fs.existsSync(path.join(project.dir, "app/new")), "the change's new folder was left");
    const now = tree(project.dir);
    for (const rel of Object.keys(FILES)) assert.equal(now[rel], FILES[rel]);
    assert.deepEqual(Object.keys(now).filter((rel) => rel.endsWith(".tmp") || rel.includes("staging/")), []);
  } finally {
    fs.rmSync(marker, { force: true });
    project.cleanup();
  }
});
