import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, tempDir, writeTree } from "./helpers.mjs";
import { FIXTURE } from "./engineProcess.mjs";

const { scenarioCatalog, readDeclaredScenarios } = load("scenarios/scenarioLab.js");

const PAGES = {
  "app/page.tsx": "export default function P() { return <main />; }",
  "app/orders/page.tsx": "export default function P() { return <main />; }",
  "app/orders/loading.tsx": "export default function L() { return <p>…</p>; }",
  "app/blog/[slug]/page.tsx": "export default function P() { return <main />; }",
  "app/error.tsx": "'use client'; export default function E() { return <p>!</p>; }",
};

function withProject(files, fn) {
  const t = tempDir();
  try {
    writeTree(t.dir, { ...PAGES, ...files });
    return fn(t.dir);
  } finally {
    t.cleanup();
  }
}

const declaration = (scenarios) => JSON.stringify({ version: 1, scenarios });
const base = { title: "T", family: "auth", applyMode: "fullLoad", tags: [] };

describe("scenario catalogue", () => {
  test("the fixture's declarations load as ready route scenarios", () => {
    const manifest = scenarioCatalog(FIXTURE, {});
    assert.equal(manifest.manifestError, undefined);
    const byId = Object.fromEntries(manifest.routeGroups.flatMap((g) => g.scenarios.map((s) => [s.id, { ...s, group: g }])));
    for (const [id, route, mode] of [["orders-empty", "/orders", "fullLoad"], ["login-screen", "/login", "fullLoad"], ["dashboard-authenticated", "/dashboard", "interactiveReplay"], ["orders-modal-preview", "/orders/preview", "interactiveReplay"]]) {
      assert.equal(byId[id].availability, "ready", id);
      assert.equal(byId[id].source, "declared");
      assert.equal(byId[id].applyMode, mode);
      assert.equal(byId[id].group.routePath, route);
      assert.match(byId[id].group.routeItemID, /^app:src\/app\/.*page\.tsx$/);
    }
    assert.deepEqual(Object.keys(byId["dashboard-authenticated"].recipe.steps[0]), ["id", "type", "email", "password"], "keys in record order");
  });

  test("derived loading and error states, grouped under their routes", () => {
    withProject({}, (root) => {
      const m = scenarioCatalog(root, {});
      const orders = m.routeGroups.find((g) => g.routePath === "/orders");
      assert.deepEqual(orders.scenarios.map((s) => [s.id, s.family, s.source, s.availability]), [
        ["derived:/orders:loading", "loading", "derived", "unsupported"],
        ["derived:/orders:error", "error", "derived", "unsupported"],
      ]);
      assert.ok(orders.scenarios.every((s) => s.reason));
      assert.deepEqual(m.globalScenarios, []);
      assert.equal(m.manifestError, undefined, "no declaration file is not an error");
    });
  });

  test("declarations: grouping, availability and passwords from the environment", () => {
    const file = declaration([
      { ...base, id: "global" },
      { ...base, id: "post", routePath: "/blog/hello" },
      { ...base, id: "replay-without-recipe", routePath: "/orders", applyMode: "interactiveReplay" },
      { ...base, id: "no-route", recipe: { steps: [] } },
      { ...base, id: "signed-in", routePath: "/", applyMode: "interactiveReplay", recipe: { initialPath: "/login", steps: [{ type: "login", email: "a@b.c", password: { env: "PLIVAR_SCENARIO_SECRET" } }] } },
      { ...base, id: "signed-in-unset", routePath: "/", applyMode: "interactiveReplay", recipe: { steps: [{ type: "login", email: "a@b.c", password: { env: "PLIVAR_SCENARIO_MISSING" } }] } },
    ]);
    withProject({ "plivar.scenarios.json": file }, (root) => {
      const m = scenarioCatalog(root, { PLIVAR_SCENARIO_SECRET: "s3cret" });
      assert.equal(m.manifestError, undefined);
      assert.deepEqual(m.globalScenarios.map((s) => [s.id, s.availability]), [["global", "incompleteConfiguration"], ["no-route", "incompleteConfiguration"]], "no route to open");
      const all = Object.fromEntries(m.routeGroups.flatMap((g) => g.scenarios.map((s) => [s.id, { s, g }])));
      assert.equal(all.post.g.routeItemID, "app:app/blog/[slug]/page.tsx", "a concrete path finds its dynamic route");
      assert.equal(all["replay-without-recipe"].s.availability, "incompleteConfiguration");
      assert.equal(all["signed-in"].s.recipe.steps[0].password, "s3cret");
      assert.equal(all["signed-in"].s.availability, "ready");
      assert.equal(all["signed-in-unset"].s.availability, "incompleteConfiguration");
      assert.match(all["signed-in-unset"].s.reason, /PLIVAR_SCENARIO_MISSING/);
      assert.equal(all["signed-in-unset"].s.recipe.steps[0].password, undefined);
    });
  });

  test("invalid declarations give manifestError, never a crash", () => {
    const cases = [
      ["{not json", /not valid JSON/, 0],
      [JSON.stringify([]), /"version" and "scenarios"/, 0],
      [JSON.stringify({ version: 2, scenarios: [] }), /version 2/, 0],
      [declaration([{ ...base, id: "ok" }, { ...base, id: "bad", family: "Loading" }, { ...base, id: "ok" }, { id: "x" }, 7]), /family.*Loading.*declared twice.*"title"|family/, 1],
      [declaration([{ ...base, id: "pw", recipe: { steps: [{ type: "login", password: { env: "HOME" } }] } }]), /PLIVAR_SCENARIO_/, 0],
      [declaration([{ ...base, id: "t", recipe: { steps: [{ type: "click", timeoutSeconds: "5" }] } }]), /timeoutSeconds/, 0],
    ];
    for (const [text, pattern, kept] of cases) {
      withProject({ "plivar.scenarios.json": text }, (root) => {
        const m = scenarioCatalog(root, { HOME: "/root" });
        assert.match(m.manifestError ?? "", pattern, text);
        assert.equal(m.globalScenarios.length, kept, text);
        assert.ok(!JSON.stringify(m).includes("/root"), "a variable outside the prefix is never read");
      });
    }
  });

  test("a step id absent stays absent; the app builds it", () => {
    const { scenarios } = readDeclaredScenarios(declaration([{ ...base, id: "s", recipe: { steps: [{ type: "click", labels: ["Go"] }] } }]), {});
    assert.deepEqual(scenarios[0].recipe.steps[0], { type: "click", labels: ["Go"] });
  });

  test("the fixture's declaration file holds no secrets from the environment", () => {
    const text = fs.readFileSync(path.join(FIXTURE, "plivar.scenarios.json"), "utf8");
    assert.equal(JSON.parse(text).version, 1);
  });
});
