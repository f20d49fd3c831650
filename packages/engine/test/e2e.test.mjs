import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { api, connectEvents, copyFixture, fixtureMissing, FIXTURE, processesOf, startEngine, stopEngine } from "./engineProcess.mjs";
import { needsEnvironment } from "./helpers.mjs";

const needsFixture = needsEnvironment(fixtureMissing());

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
  describe(`end to end on the fixture (${mode} mode)`, needsFixture, () => {
    test("serve, resolve, edit, restore, stop", { timeout: 240000 }, async (t) => {
      const copy = copyFixture();
      const rootBefore = fs.readdirSync(copy.dir);
      let engine;
      let events;
      const dirs = [copy.dir];
      try {
        const secret = `e2e-secret-${process.pid}-${Date.now()}`;
        engine = await startEngine(copy.dir, { env: { PLIVAR_ENGINE_SECRET: secret, PLIVAR_ENGINE_INSTRUMENTATION: mode === "shadow" ? "shadow" : "" } });
        assert.equal(engine.token, secret, "the token file holds the secret the engine was handed");
        events = await connectEvents(engine);
        const ready = await events.waitFor((m) => m.type === "engine:ready", 120000);
        // The secret reaches no child and no log, and nothing is served without it.
        const environOf = (pid) => fs.readFileSync(`/proc/${pid}/environ`, "utf8");
        assert.doesNotMatch(fs.readFileSync(`/proc/${engine.child.pid}/cmdline`, "utf8"), new RegExp(secret));
        assert.doesNotMatch(environOf(engine.devServerPid()), /PLIVAR_ENGINE_SECRET/);
        assert.doesNotMatch(engine.output.join(""), new RegExp(secret));
        assert.doesNotMatch(fs.readFileSync(path.join(copy.dir, ".plivar/engine/dev-server.log"), "utf8"), new RegExp(secret));
        assert.equal((await api({ port: engine.port, token: "" }, "GET", "/api/syntax-issues")).status, 401);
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
        assert.match(html, /data-file="src\/app\/[^"]+\.tsx" data-line="\d+" data-col="\d+"/);
        // Components name themselves in the DOM through their spread props; host elements carry no name.
        assert.match(html, /<a [^>]*data-component="Link"/);
        assert.doesNotMatch(html, /<section [^>]*data-component=/);
        for (const oid of new Set(oids)) {
          const r = await api(engine, "GET", `/api/resolve/${oid}`);
          assert.equal(r.status, 200, `oid ${oid} from the DOM does not resolve`);
        }

        // An element whose class and text can both be rewritten.
        let target;
        for (const oid of new Set(oids)) {
          const c = await api(engine, "GET", `/api/class-edit-target/${oid}`);
          const x = await api(engine, "GET", `/api/text-edit-target/${oid}`);
          if (c.body.editable && x.body.editable && x.body.type === "jsx-text" && c.body.value) {
            target = { oid, className: c.body.value, text: x.body.value, entry: (await api(engine, "GET", `/api/resolve/${oid}`)).body };
            break;
          }
        }
        assert.ok(target, "no element with an editable class and text on the home page");
        const file = path.join(copy.dir, target.entry.file);
        const original = fs.readFileSync(file);

        const since = events.messages.length;
        const edit = await api(engine, "POST", "/api/edit", { oid: target.oid, className: `${target.className} plivar-e2e-marker` });
        assert.equal(edit.status, 200);
        assert.equal(edit.body.file, target.entry.file);
        assert.equal(edit.body.oldClassName, target.className);
        assert.match(fs.readFileSync(file, "utf8"), /plivar-e2e-marker/);
        await events.waitFor((m) => m.type === "index:updated" && m.payload.file === target.entry.file, 60000, since);
        await eventually(async () => (await fetchText(ready.payload.devServerUrl + "/")).includes("plivar-e2e-marker"), 60000, "the served page shows the new class");

        const text = await api(engine, "POST", "/api/edit-text", { oid: target.oid, text: "Plivar {edited} <text>" });
        assert.equal(text.status, 200);
        assert.match(fs.readFileSync(file, "utf8"), /Plivar &#123;edited&#125; &lt;text&gt;/);
        await eventually(async () => (await fetchText(ready.payload.devServerUrl + "/")).includes("Plivar {edited} &lt;text&gt;"), 60000, "the served page shows the new text");

        const restore = await api(engine, "POST", "/api/history/restore", { files: [{ file: target.entry.file, content: original.toString("utf8") }] });
        assert.equal(restore.status, 200);
        assert.ok(fs.readFileSync(file).equals(original), "restore is byte for byte");
        assert.equal((await api(engine, "GET", `/api/resolve/${target.oid}`)).status, 200);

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
            // git status shows no empty folder (and the fixture ignores some
            // names): the root's own listing shows what the run left there.
            // Next.js itself keeps its telemetry settings in "cache" beside
            // the project when it believes it runs in a container or on CI, as
            // plain `next dev` does there too.
            const nextOwn = [".next", "next-env.d.ts"];
            if (fs.existsSync("/.dockerenv") || process.env.CI) nextOwn.push("cache");
            const added = fs.readdirSync(copy.dir).filter((name) => !rootBefore.includes(name));
            assert.deepEqual(added.filter((name) => ![".plivar", ...nextOwn].includes(name)), [], "the run left something in the project's root");
            t.diagnostic(`engine output:\n${engine.output.join("").trim()}`);
          }
        } finally {
          copy.cleanup();
        }
      }
    });
  });
}

describe("nothing of the project outlives its engine", needsFixture, () => {
  test("a dead dev server, a killed engine, a stale dev server and a closed lifeline", { timeout: 600000 }, async (t) => {
    const copy = copyFixture();
    const dirs = [copy.dir];
    // A process group, and with `all` also everything running in the project.
    const left = (pgid, all = false) => processesOf({ pgid, dirs: all ? dirs : [] });
    // What the engine promises is "soon"; on a busy machine process exits lag,
    // so each wait polls for its condition with a generous deadline.
    const gone = (pgid, what, all = false) => eventually(() => left(pgid, all).length === 0, 60000, `${what}; still running: ${JSON.stringify(left(pgid, all))}`);
    const started = [];
    const start = async (options) => {
      const engine = await startEngine(copy.dir, { env: { PLIVAR_ENGINE_INSTRUMENTATION: "" }, ...options });
      started.push(engine);
      const events = await connectEvents(engine);
      const ready = await events.waitFor((m) => m.type === "engine:ready", 120000);
      return { engine, events, ready };
    };
    try {
      // 1. The dev server's leader dies: its group goes, the app hears of it, and a restart works.
      const a = await start();
      const leader = a.engine.devServerPid();
      assert.ok(leader > 0);
      process.kill(leader, "SIGKILL");
      const error = await a.events.waitFor((m) => m.type === "engine:error", 60000);
      assert.equal(error.payload.kind, "dev-server-exited");
      assert.match(error.payload.message, /ended by SIGKILL; its remaining processes were stopped/);
      await gone(leader, "the dead leader's group");
      const since = a.events.messages.length;
      assert.equal((await api(a.engine, "POST", "/api/dev-server/restart", {})).status, 200);
      const again = await a.events.waitFor((m) => m.type === "engine:ready", 120000, since);
      assert.equal((await fetch(again.payload.devServerUrl + "/")).status, 200);
      a.events.close();

      // 2. SIGKILL of the engine: soon nothing of the project runs.
      const restarted = a.engine.devServerPid();
      assert.notEqual(restarted, leader);
      a.engine.child.kill("SIGKILL");
      await gone(restarted, "after SIGKILL of the engine", true);

      // 3. A dev server that cannot stop itself (held stopped here) outlives
      //    its killed engine; the next start stops that group and starts anew at once.
      const held = await start();
      const orphan = held.engine.devServerPid();
      process.kill(orphan, "SIGSTOP");
      held.engine.child.kill("SIGKILL");
      await eventually(() => held.engine.child.exitCode !== null || held.engine.child.signalCode !== null, 60000, "the engine to end");
      held.events.close();
      assert.ok(left(orphan).length > 0, "the dev server should have outlived its engine here");
      const c = await start({ lifeline: true });
      assert.match(c.engine.output.join(""), new RegExp(`Stopped a development server of this project that was still running \\(processes [\\d, ]*\\b${orphan}\\b`));
      assert.deepEqual(left(orphan), []);

      // 4. The app's end closes the engine's standard input: the engine and its dev server go.
      const last = c.engine.devServerPid();
      c.events.close();
      c.engine.child.stdin.destroy();
      await eventually(() => c.engine.child.exitCode !== null || c.engine.child.signalCode !== null, 60000, "the engine to end with its lifeline");
      await gone(last, "after the lifeline closed", true);
      assert.deepEqual(processesOf({ dirs }), []);
    } finally {
      for (const engine of started) {
        if (engine.child.exitCode === null && engine.child.signalCode === null) await stopEngine(engine).catch(() => {});
      }
      for (const p of processesOf({ dirs })) {
        try {
          process.kill(p.pid, "SIGKILL");
        } catch {
          // gone
        }
      }
      t.diagnostic(started.map((e) => e.output.join("")).join("\n----\n"));
      copy.cleanup();
    }
  });
});

describe("structural edits, assets and design tokens on the fixture", needsFixture, () => {
  test("copies, moves, swaps and token updates, each restored byte for byte", { timeout: 420000 }, async (t) => {
    const copy = copyFixture();
    let engine;
    let events;
    try {
      engine = await startEngine(copy.dir, { env: { PLIVAR_ENGINE_INSTRUMENTATION: "" } });
      events = await connectEvents(engine);
      const ready = await events.waitFor((m) => m.type === "engine:ready", 120000);
      const read = (rel) => fs.readFileSync(path.join(copy.dir, rel));
      const elements = async (rel) => (await api(engine, "GET", `/api/file/${encodeURIComponent(rel)}`)).body.elements;
      const find = async (rel, component, n = 0) => {
        const e = (await elements(rel)).filter((x) => x.component === component)[n];
        assert.ok(e, `no ${component} #${n} in ${rel}`);
        return e.oid;
      };
      const restoreAll = async (files) => {
        const r = await api(engine, "POST", "/api/history/restore", { files: Object.entries(files).map(([file, content]) => ({ file, content: content.toString("utf8") })) });
        assert.equal(r.status, 200);
        for (const [file, content] of Object.entries(files)) assert.ok(read(file).equals(content), `${file} restored byte for byte`);
      };
      const PAGE = "src/app/page.tsx";
      const ASSETS = "src/components/assets-dashboard-stats.tsx";
      const HELPER = "src/components/helper-dashboard-stats.tsx";
      const CARD = "src/components/interactive-card.tsx";
      const originals = Object.fromEntries([PAGE, ASSETS, HELPER, CARD].map((f) => [f, read(f)]));
      const articles = async () => (await elements(PAGE)).filter((e) => e.component === "article").length;
      const baseline = await articles();

      // Copy into the page: exactly from the assets component, with a fallback from the helper one.
      const exact = await api(engine, "POST", "/api/copy-paste", { sourceOid: await find(ASSETS, "article"), targetParentOid: await find(PAGE, "section", 1), fallbackTagName: "article" });
      assert.equal(exact.body.copyMode, "source");
      assert.deepEqual(exact.body.transferredImports, ["HardDrive"]);
      const fallback = await api(engine, "POST", "/api/copy-paste", { sourceOid: await find(HELPER, "article"), targetParentOid: await find(PAGE, "section", 1), fallbackTagName: "article", fallbackClassName: "rounded-xl border", fallbackTextContent: "Net revenue" });
      assert.equal(fallback.body.copyMode, "fallback");
      assert.deepEqual(fallback.body.unresolvedReferences, ["currency", "revenue", "percentChange"]);
      assert.equal(await articles(), baseline + 2);
      // And the other way: an article of the page into the assets component.
      const back = await api(engine, "POST", "/api/copy-paste", { sourceOid: await find(PAGE, "article"), targetParentOid: await find(ASSETS, "div"), fallbackTagName: "article" });
      assert.deepEqual([back.body.file, back.body.copyMode, back.body.transferredImports], [ASSETS, "source", ["FolderKanban"]]);
      assert.match(read(ASSETS).toString(), /import \{ HardDrive, Images, FolderKanban \} from "lucide-react";/);
      await restoreAll(originals);

      // The interactive card's button cannot move into page section 3, and a copy is not offered.
      const blocked = { oid: await find(CARD, "button"), targetParentOid: await find(PAGE, "section", 3) };
      const pf = await api(engine, "POST", "/api/move-preflight", blocked);
      assert.equal(pf.body.allowed, false);
      assert.notEqual(pf.body.fallbackRecommendation, "copy");
      assert.equal((await api(engine, "POST", "/api/move", blocked)).status, 422);
      for (const [f, c] of Object.entries(originals)) assert.ok(read(f).equals(c));

      // The assets article moves into section 2 with its import, traced.
      const move = { oid: await find(ASSETS, "article"), targetParentOid: await find(PAGE, "section", 2) };
      assert.equal((await api(engine, "POST", "/api/move-preflight", move)).body.allowed, true);
      const since = events.messages.length;
      const moved = await api(engine, "POST", "/api/move", { ...move, traceId: "e2e-move" });
      assert.equal(moved.status, 200);
      assert.deepEqual([moved.body.file, moved.body.sourceFile, moved.body.transferredImports], [PAGE, ASSETS, ["HardDrive"]]);
      const trace = await events.waitFor((m) => m.type === "perf:trace" && m.payload.traceId === "e2e-move", 60000, since);
      assert.ok(trace.payload.stages.length > 0 && trace.payload.stages.every((s) => s.name.startsWith("engine.") && s.timestampMs > 1.6e12));
      await eventually(async () => /data-file="src\/app\/page\.tsx"[^>]*>Storage used</.test(await fetchText(ready.payload.devServerUrl + "/")), 180000, "the page renders the moved article");
      await restoreAll(originals);

      // Icon and image swaps on the dashboard components.
      const METRICS = "src/components/metric-cards.tsx";
      const PREVIEW = "src/components/dashboard-preview-image.tsx";
      const before = { [METRICS]: read(METRICS), [PREVIEW]: read(PREVIEW) };
      const icon = await find(METRICS, "TrendingUp");
      assert.deepEqual((await api(engine, "GET", `/api/icon-edit-target/${icon}`)).body, { kind: "supported-import", editable: true, provider: "lucide-react", currentIconName: "TrendingUp", localName: "TrendingUp" });
      assert.ok((await api(engine, "GET", "/api/icon-catalog/lucide-react")).body.icons.includes("Bell"));
      assert.equal((await api(engine, "POST", "/api/swap-icon", { oid: icon, iconName: "Bell" })).status, 200);
      assert.ok(read(METRICS).toString().includes('<Bell className="h-4 w-4 text-emerald-500" />'));
      assert.ok(!read(METRICS).toString().includes('<TrendingUp className="h-4 w-4 text-emerald-500" />'));
      assert.equal((await api(engine, "GET", `/api/icon-edit-target/${icon}`)).body.currentIconName, "Bell", "the swapped element keeps its oid");
      const img = await find(PREVIEW, "img");
      assert.equal((await api(engine, "GET", `/api/image-edit-target/${img}`)).body.currentAssetPath, "./assets/dashboard-preview-primary.svg");
      assert.equal((await api(engine, "POST", "/api/swap-image", { oid: img, projectAssetPath: "src/components/assets/dashboard-preview-secondary.svg" })).status, 200);
      assert.match((await api(engine, "GET", `/api/image-edit-target/${img}`)).body.currentAssetPath, /dashboard-preview-secondary/);
      assert.doesNotMatch(read(PREVIEW).toString(), /dashboard-preview-primary\.svg/);
      await restoreAll(before);

      // Design tokens: --card, then --font-sans to a Google font.
      const tokens = (await api(engine, "GET", "/api/design-system")).body.groups.flatMap((g) => g.tokens);
      const card = tokens.find((x) => x.name === "card" && x.scopeTitle === "Light");
      const font = tokens.find((x) => x.name === "font-sans" && x.scopeTitle === "Base");
      assert.ok(card && font && card.editable && font.editable);
      const css = { "src/app/globals.css": read("src/app/globals.css"), "src/app/layout.tsx": read("src/app/layout.tsx") };
      const cardUpdate = await api(engine, "POST", "/api/design-system/token", { tokenId: card.id, value: "oklch(0.78 0.12 245)" });
      assert.ok(read("src/app/globals.css").toString().includes("--card: oklch(0.78 0.12 245);"));
      assert.equal(cardUpdate.body.changedFiles[0].beforeContent, css["src/app/globals.css"].toString());
      await restoreAll({ "src/app/globals.css": css["src/app/globals.css"] });
      const catalog = (await api(engine, "POST", "/api/design-system/google-fonts", { tokenId: font.id })).body;
      assert.ok(catalog.fonts.some((f) => f.family === "Inter" && f.exportName === "Inter"));
      const fontUpdate = await api(engine, "POST", "/api/design-system/token", { tokenId: font.id, value: "Inter" });
      assert.equal(fontUpdate.body.value, "var(--font-sans-runtime)");
      assert.ok(read("src/app/globals.css").toString().includes("--font-sans: var(--font-sans-runtime);"));
      assert.equal((await api(engine, "POST", "/api/design-system/google-fonts", { tokenId: font.id })).body.currentFamily, "Inter");
      await restoreAll(css);

      for (const f of sourceFiles(copy.dir)) assert.doesNotMatch(fs.readFileSync(f, "utf8"), /data-oid/, f);
      assert.deepEqual(copy.gitStatus().split("\n").filter(Boolean).filter((line) => !/ (\.plivar\/|\.next\/|next-env\.d\.ts$)/.test(line)), [], "every file is back as it was");
    } finally {
      try {
        events?.close();
        if (engine) {
          const devPid = engine.devServerPid();
          assert.deepEqual(await stopEngine(engine), { code: 0, signal: null }, engine.output.join(""));
          assert.deepEqual(processesOf({ pgid: devPid, dirs: [copy.dir] }), [], "processes of the engine or dev server survived SIGTERM");
          t.diagnostic(`engine output:\n${engine.output.join("").trim()}`);
        }
      } finally {
        copy.cleanup();
      }
    }
  });
});

test("the fixture itself never receives instrumentation", needsFixture, () => {
  for (const f of sourceFiles(FIXTURE)) assert.doesNotMatch(fs.readFileSync(f, "utf8"), /data-oid=/, f);
});
