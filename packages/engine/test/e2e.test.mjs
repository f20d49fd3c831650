import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { api, connectEvents, copyFixture, fixtureAvailable, FIXTURE, processesOf, startEngine, stopEngine } from "./engineProcess.mjs";

const skip = fixtureAvailable() ? false : "fixtures/workspace is not installed (run scripts/setup)";

async function fetchText(url) {
  const res = await fetch(url);
  return res.text();
}

async function eventually(fn, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

function sourceFiles(root) {
  const out = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      if ([".git", ".next", ".plivar", "node_modules"].includes(e.name)) continue;
      const abs = path.join(dir, e.name);
      if (e.isDirectory()) walk(abs);
      else if (e.isFile()) out.push(abs);
    }
  };
  walk(root);
  return out;
}

for (const mode of ["adapter", "shadow"]) {
  describe(`end to end on the fixture (${mode} mode)`, { skip }, () => {
    test("serve, resolve, edit, restore, stop", { timeout: 240000 }, async (t) => {
      const copy = copyFixture();
      let engine;
      let events;
      const dirs = [copy.dir];
      try {
        engine = await startEngine(copy.dir, { env: mode === "shadow" ? { PLIVAR_ENGINE_INSTRUMENTATION: "shadow" } : { PLIVAR_ENGINE_INSTRUMENTATION: "" } });
        events = await connectEvents(engine.port);
        const ready = await events.waitFor((m) => m.type === "engine:ready", 120000);
        assert.equal(ready.payload.enginePort, engine.port);
        assert.match(ready.payload.devServerUrl, /^http:\/\/localhost:\d+$/);
        const log = fs.readFileSync(path.join(copy.dir, ".plivar/engine/dev-server.log"), "utf8");
        assert.match(log, new RegExp(`instrumentation: ${mode} mode`));
        const shadowDir = /shadow copy at (\S+)/.exec(log)?.[1];
        if (mode === "shadow") {
          assert.ok(shadowDir && fs.existsSync(shadowDir));
          dirs.push(shadowDir);
        }
        assert.equal(fs.readFileSync(path.join(copy.dir, ".plivar/engine/dev-server.port"), "utf8"), `${new URL(ready.payload.devServerUrl).port}\n`);

        const html = await fetchText(ready.payload.devServerUrl + "/");
        const oids = [...html.matchAll(/data-oid="([A-Za-z0-9_-]+)"/g)].map((m) => m[1]);
        assert.ok(oids.length > 5, "the served page carries data-oid attributes");
        assert.match(html, /data-file="src\/app\/[^"]+\.tsx" data-line="\d+" data-col="\d+" data-component="[^"]+"/);
        for (const oid of new Set(oids)) {
          const r = await api(engine.port, "GET", `/api/resolve/${oid}`);
          assert.equal(r.status, 200, `oid ${oid} from the DOM does not resolve`);
        }

        // An element whose class and text can both be rewritten.
        let target;
        for (const oid of new Set(oids)) {
          const c = await api(engine.port, "GET", `/api/class-edit-target/${oid}`);
          const x = await api(engine.port, "GET", `/api/text-edit-target/${oid}`);
          if (c.body.editable && x.body.editable && x.body.type === "jsx-text" && c.body.value) {
            target = { oid, className: c.body.value, text: x.body.value, entry: (await api(engine.port, "GET", `/api/resolve/${oid}`)).body };
            break;
          }
        }
        assert.ok(target, "no element with an editable class and text on the home page");
        const file = path.join(copy.dir, target.entry.file);
        const original = fs.readFileSync(file);

        const since = events.messages.length;
        const edit = await api(engine.port, "POST", "/api/edit", { oid: target.oid, className: `${target.className} plivar-e2e-marker` });
        assert.equal(edit.status, 200);
        assert.equal(edit.body.file, target.entry.file);
        assert.equal(edit.body.oldClassName, target.className);
        assert.match(fs.readFileSync(file, "utf8"), /plivar-e2e-marker/);
        await events.waitFor((m) => m.type === "index:updated" && m.payload.file === target.entry.file, 10000, since);
        await eventually(async () => (await fetchText(ready.payload.devServerUrl + "/")).includes("plivar-e2e-marker"), 60000, "the served page shows the new class");

        const text = await api(engine.port, "POST", "/api/edit-text", { oid: target.oid, text: "Plivar {edited} <text>" });
        assert.equal(text.status, 200);
        assert.match(fs.readFileSync(file, "utf8"), /Plivar &#123;edited&#125; &lt;text&gt;/);
        await eventually(async () => (await fetchText(ready.payload.devServerUrl + "/")).includes("Plivar {edited} &lt;text&gt;"), 60000, "the served page shows the new text");

        const restore = await api(engine.port, "POST", "/api/history/restore", { files: [{ file: target.entry.file, content: original.toString("utf8") }] });
        assert.equal(restore.status, 200);
        assert.ok(fs.readFileSync(file).equals(original), "restore is byte for byte");
        assert.equal((await api(engine.port, "GET", `/api/resolve/${target.oid}`)).status, 200);

        for (const f of sourceFiles(copy.dir)) assert.doesNotMatch(fs.readFileSync(f, "utf8"), /data-oid/, f);
        const status = copy.gitStatus().split("\n").filter(Boolean);
        const foreign = status.filter((line) => !/ (\.plivar\/|\.next\/|next-env\.d\.ts$)/.test(line));
        assert.deepEqual(foreign, [], "the engine wrote into the project outside .plivar/");
      } finally {
        try {
          events?.close();
          if (engine) {
            const devPid = engine.devServerPid();
            const exit = await stopEngine(engine);
            assert.deepEqual(exit, { code: 0, signal: null }, engine.output.join(""));
            const left = processesOf({ pgid: devPid, dirs });
            assert.deepEqual(left, [], "processes of the engine or dev server survived SIGTERM");
            for (const d of dirs.slice(1)) assert.equal(fs.existsSync(d), false, "the shadow copy was not removed");
            t.diagnostic(`engine output:\n${engine.output.join("").trim()}`);
          }
        } finally {
          copy.cleanup();
        }
      }
    });
  });
}

test("the fixture itself never receives instrumentation", { skip }, () => {
  for (const f of sourceFiles(FIXTURE)) assert.doesNotMatch(fs.readFileSync(f, "utf8"), /data-oid=/, f);
});
