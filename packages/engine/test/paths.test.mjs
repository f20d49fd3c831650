import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, tempDir, writeTree } from "./helpers.mjs";

const { confine, PathError, isIgnoredRel } = load("core/paths.js");

test("confine keeps request paths inside the project after .. and symlinks", () => {
  const outer = tempDir();
  try {
    const root = path.join(outer.dir, "project");
    writeTree(outer.dir, { "project/src/app/page.tsx": "x", "secret.txt": "s", "project-evil/x.tsx": "x" });
    fs.symlinkSync(path.join(outer.dir, "secret.txt"), path.join(root, "link-out.txt"));
    fs.symlinkSync(path.join(outer.dir), path.join(root, "dir-out"));
    fs.symlinkSync(path.join(root, "src"), path.join(root, "src-link"));
    // Dangling links: writing through them would create their targets.
    fs.symlinkSync(path.join(outer.dir, "absent", "x.tsx"), path.join(root, "src", "d.tsx"));
    fs.symlinkSync("../../absent.tsx", path.join(root, "src", "rel-out.tsx"));
    fs.symlinkSync(path.join(outer.dir, "absent-dir"), path.join(root, "dangling-dir"));
    fs.symlinkSync("../src/app/fresh.tsx", path.join(root, "src", "rel-in.tsx"));
    fs.symlinkSync("loop-b", path.join(root, "loop-a"));
    fs.symlinkSync("loop-a", path.join(root, "loop-b"));

    const accepted = [
      ["src/app/page.tsx", "src/app/page.tsx"],
      ["src/../src/app/page.tsx", "src/app/page.tsx"],
      ["src-link/app/page.tsx", "src/app/page.tsx"],
      ["src/new/dir/file.tsx", "src/new/dir/file.tsx"],
      ["app/(marketing)/page.tsx", "app/(marketing)/page.tsx"],
      ["src/rel-in.tsx", "src/app/fresh.tsx"],
      ["..page.tsx", "..page.tsx"],
    ];
    for (const [input, rel] of accepted) {
      const r = confine(root, input);
      assert.equal(r.rel, rel, input);
      assert.ok(r.abs.startsWith(root + path.sep), input);
    }
    const refused = ["../secret.txt", "src/../../secret.txt", "link-out.txt", "dir-out/secret.txt", "dir-out/project-evil/x.tsx", path.join(outer.dir, "secret.txt"), "", ".", "a\0b", "../project-evil/x.tsx", "src/d.tsx", "src/rel-out.tsx", "dangling-dir/x.tsx", "src-link/d.tsx", "loop-a"];
    for (const input of refused) assert.throws(() => confine(root, input), PathError, JSON.stringify(input));
    assert.throws(() => confine(root, 42), PathError);
  } finally {
    outer.cleanup();
  }
});

test("ignored folders", () => {
  const table = [
    ["node_modules/x/index.js", true],
    ["src/node_modules/x.tsx", true],
    [".next/server/app.js", true],
    [".plivar/engine/engine.port", true],
    [".git/hooks/pre-commit", true],
    ["out/index.html", true],
    ["src/out/index.tsx", false],
    ["src/cache/page.tsx", false],
    ["src/app/page.tsx", false],
    ["src/app/.page.tsx.plivar-4242-0a1b2c3d.tmp", true],
    ["src/app/page.plivar-4242-0a1b2c3d.tmp", false],
  ];
  for (const [rel, ignored] of table) assert.equal(isIgnoredRel(rel), ignored, rel);
});
