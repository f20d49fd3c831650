// Another editor saves a source file (a temporary file renamed over it, as
// editors do) every few milliseconds while edits of the same file arrive. No
// save of the editor may be lost: each edit either lands on the newest
// content or is refused as changed outside.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import { spawn } from "node:child_process";
import * as fs from "node:fs";
import * as path from "node:path";
import { freePort, load, needsEnvironment, swapInMissing, tempDir, writeTree } from "./helpers.mjs";

const { Engine } = load("server/Engine.js");

const PAGE = `export default function Home() {
  return (
    <main className="p-4">
      <h1 className="text-xl">Title</h1>
    </main>
  );
}
// save 0
`;

// The editor: before each save it checks that its previous save is still
// there (an edit built from older content would have put that back), then
// saves the next one. Reports the saves it found reverted, and how often it
// found the file absent.
const EDITOR = `
const fs = require("fs");
const [file, count, gapMs] = process.argv.slice(1);
const lost = [];
let absent = 0;
const sleep = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
const read = () => {
  for (;;) {
    try { return fs.readFileSync(file, "utf8"); } catch (e) { if (e.code !== "ENOENT") throw e; absent++; }
  }
};
for (let i = 1; i <= Number(count); i++) {
  const text = read();
  if (!text.includes("// save " + (i - 1) + "\\n")) lost.push(i - 1);
  fs.writeFileSync(file + ".editor~", text.replace(/\\/\\/ save \\d+\\n/, "// save " + i + "\\n"));
  fs.renameSync(file + ".editor~", file);
  sleep(Number(gapMs));
}
process.stdout.write(JSON.stringify({ lost, absent }));
`;

// The app's engine swaps a file in through its tool; without the tool it
// takes the file aside for a moment instead.
const swapInTool = process.env.PLIVAR_SWAP_IN_TOOL;
test("an editor saving every few milliseconds beside hundreds of edits loses no save, and never finds the file gone", needsEnvironment(swapInMissing()), async () => {
  await editsBesideAnEditor({ absentAllowed: false });
});

test("without the swap-in tool, an editor saving beside hundreds of edits still loses no save", async () => {
  delete process.env.PLIVAR_SWAP_IN_TOOL;
  try {
    await editsBesideAnEditor({ absentAllowed: true });
  } finally {
    if (swapInTool !== undefined) process.env.PLIVAR_SWAP_IN_TOOL = swapInTool;
  }
});

async function editsBesideAnEditor({ absentAllowed }) {
  const project = tempDir();
  writeTree(project.dir, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n`, "app/page.tsx": PAGE });
  const p = await freePort();
  const engine = new Engine({ projectDir: project.dir, startDevServer: false, ports: { first: p, last: p }, log: () => {} });
  await engine.start();
  try {
    const call = async (body) => {
      const res = await fetch(`http://localhost:${engine.port}/api/edit`, {
        method: "POST",
        headers: { Authorization: `Bearer ${engine.secret}`, "Content-Type": "application/json" },
        body: JSON.stringify(body),
      });
      return { status: res.status, body: await res.json() };
    };
    const heading = engine.model.elementsOf("app/page.tsx").find((e) => e.component === "h1").oid;
    const saves = 600;
    const file = path.join(project.dir, "app/page.tsx");
    const editor = spawn(process.execPath, ["-e", EDITOR, file, String(saves), "2"], { stdio: ["ignore", "pipe", "inherit"] });
    let report = "";
    editor.stdout.on("data", (d) => (report += d));
    const ended = new Promise((resolve) => editor.on("exit", resolve));
    let running = true;
    ended.then(() => (running = false));

    const answers = { applied: 0, refused: 0 };
    for (let i = 0; running || i < 300; i++) {
      const answer = await call({ oid: heading, className: i % 2 ? "text-xl font-bold" : "text-2xl" });
      if (answer.status === 200) answers.applied++;
      else {
        assert.equal(answer.status, 409, JSON.stringify(answer.body));
        assert.deepEqual(answer.body.changedOutside, ["app/page.tsx"]);
        assert.match(answer.body.error, /^app\/page\.tsx changed outside Plivar while this edit was being saved/);
        answers.refused++;
      }
    }
    assert.equal(await ended, 0);
    const { lost, absent } = JSON.parse(report);
    assert.deepEqual(lost, [], `saves reverted by edits (${JSON.stringify(answers)})`);
    if (!absentAllowed) assert.equal(absent, 0, "the editor found the file gone");
    assert.ok(fs.readFileSync(file, "utf8").endsWith(`// save ${saves}\n`), "the last save is in the file");
    assert.ok(answers.applied > 0, "no edit was applied");
    // Nothing of ours is left beside the source.
    assert.deepEqual(fs.readdirSync(path.dirname(file)).sort(), ["page.tsx"]);
  } finally {
    await engine.stop();
    project.cleanup();
  }
}
