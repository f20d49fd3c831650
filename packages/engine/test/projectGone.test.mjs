// A project folder moved or deleted while the engine runs: every write is
// refused, and neither the old path nor any folder under it comes back.
import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { freePort, load, tempDir, writeTree } from "./helpers.mjs";

const { Engine } = load("server/Engine.js");

const PAGE = "export default function Home() {\n  return <main className=\"p-4\">Hello</main>;\n}\n";

const goneBy = {
  renamed: (dir) => fs.renameSync(dir, `${dir}-moved`),
  deleted: (dir) => fs.rmSync(dir, { recursive: true, force: true }),
  // Another folder at the old path is not the project the engine opened.
  replaced: (dir) => {
    fs.renameSync(dir, `${dir}-moved`);
    fs.mkdirSync(dir);
  },
};

const writes = {
  restore: (engine) => ({ p: "/api/history/restore", body: { files: [{ file: "src/app/page.tsx", content: "restored" }, { file: "src/app/new/page.tsx", content: "new" }] } }),
  "class edit": (engine) => ({ p: "/api/edit", body: { oid: engine.model.elementsOf("src/app/page.tsx").find((e) => e.component === "main").oid, className: "p-8" } }),
};

for (const [how, makeGone] of Object.entries(goneBy)) {
  for (const [what, request] of Object.entries(writes)) {
    test(`a ${what} after the project folder was ${how} is refused and creates nothing`, async () => {
      const parent = tempDir();
      const dir = path.join(parent.dir, "app");
      writeTree(dir, { "package.json": `{"dependencies": {"next": "16.0.0"}}\n`, "src/app/page.tsx": PAGE, "node_modules/next/package.json": `{"name": "next", "version": "16.0.0"}\n` });
      const port = await freePort();
      const engine = new Engine({ projectDir: dir, startDevServer: false, ports: { first: port, last: port }, log: () => {} });
      try {
        await engine.start();
        const { p, body } = request(engine);
        makeGone(dir);
        const before = fs.existsSync(dir) ? fs.readdirSync(dir) : null;
        const res = await fetch(`http://localhost:${engine.port}${p}`, {
          method: "POST",
          headers: { Authorization: `Bearer ${engine.secret}`, "Content-Type": "application/json" },
          body: JSON.stringify(body),
        });
        const answer = await res.json();
        assert.equal(res.status, 410, JSON.stringify(answer));
        assert.match(answer.error, /The project folder was moved or deleted, so nothing was written/);
        assert.deepEqual(fs.existsSync(dir) ? fs.readdirSync(dir) : null, before, "nothing at the old path");
        if (how !== "deleted") assert.equal(fs.readFileSync(path.join(`${dir}-moved`, "src/app/page.tsx"), "utf8"), PAGE, "the moved project is untouched");
      } finally {
        await engine.stop();
        parent.cleanup();
      }
    });
  }
}
