import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, tempDir, writeTree } from "./helpers.mjs";
import { FIXTURE, fixtureAvailable } from "./engineProcess.mjs";

const { ClassCompiler, compilableClasses } = load("tailwind/compileClasses.js");
const { ParsedFileCache } = load("edit/structure.js");

/** A small project that uses the fixture's installed packages. */
function projectWith(files) {
  const project = tempDir();
  writeTree(project.dir, { "package.json": "{}\n", ...files });
  fs.symlinkSync(path.join(FIXTURE, "node_modules"), path.join(project.dir, "node_modules"));
  return project;
}

function listTree(root) {
  const out = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      if (e.name === "node_modules") continue;
      const abs = path.join(dir, e.name);
      if (e.isDirectory()) walk(abs);
      else out.push(`${path.relative(root, abs)} ${fs.statSync(abs).mtimeMs}`);
    }
  };
  walk(root);
  return out.sort();
}

test("compilable classes: strings without white space, each once, at most 200", () => {
  assert.deepEqual(compilableClasses(["p-4", "p-4", "", "a b", 3, null, "x".repeat(201), "hover:bg-red-500"]), ["p-4", "hover:bg-red-500"]);
  assert.deepEqual(compilableClasses("p-4"), []);
  assert.equal(compilableClasses(Array.from({ length: 300 }, (_, i) => `w-${i}`)).length, 200);
});

test("the project's own Tailwind CSS compiles new utilities with the theme values they use", { skip: !fixtureAvailable() }, async () => {
  const project = projectWith({
    "src/app/globals.css": '@import "tailwindcss";\n@theme { --color-brand: #123456; }\n',
    "src/app/page.tsx": "export default function Page() { return <main className=\"p-4\" />; }\n",
  });
  try {
    const before = listTree(project.dir);
    const compiler = new ClassCompiler(project.dir);
    const css = await compiler.compile(["bg-brand", "rotate-12"]);
    assert.match(css, /\.bg-brand\s*\{[^}]*var\(--color-brand\)/);
    assert.match(css, /--color-brand:\s*#123456/);
    assert.match(css, /\.rotate-12\s*\{/);
    assert.deepEqual(listTree(project.dir), before, "nothing is written to the project");

    // A changed theme is compiled afresh.
    const entry = path.join(project.dir, "src/app/globals.css");
    fs.writeFileSync(entry, '@import "tailwindcss";\n@theme { --color-brand: #abcdef; }\n');
    fs.utimesSync(entry, new Date(), new Date(Date.now() + 5000));
    assert.match(await compiler.compile(["bg-brand"]), /--color-brand:\s*#abcdef/);
  } finally {
    project.cleanup();
  }
});

test("projects the fast path cannot serve answer nothing", { skip: !fixtureAvailable() }, async () => {
  const noEntry = projectWith({ "src/app/page.tsx": "export default function Page() { return <main />; }\n" });
  const v3 = tempDir();
  writeTree(v3.dir, {
    "package.json": "{}\n",
    "node_modules/tailwindcss/package.json": '{ "name": "tailwindcss", "version": "3.4.17" }\n',
    "src/styles/main.css": "@tailwind base;\n@tailwind utilities;\n",
  });
  const broken = projectWith({ "app/globals.css": '@import "tailwindcss";\n@plugin "./missing-plugin.js";\n' });
  try {
    for (const project of [noEntry, v3, broken]) {
      const compiler = new ClassCompiler(project.dir);
      assert.equal(await compiler.compile(["bg-red-500"]), undefined, project.dir);
      assert.equal(await compiler.compile(["bg-red-500"]), undefined, project.dir);
    }
    assert.equal(await new ClassCompiler(noEntry.dir).compile([]), undefined);
  } finally {
    noEntry.cleanup();
    v3.cleanup();
    broken.cleanup();
  }
});

test("parsed files are reused while their text is unchanged", () => {
  const cache = new ParsedFileCache(2);
  const a = "export const A = () => <div className=\"a\" />;\n";
  const first = cache.get("a.tsx", a);
  assert.equal(cache.get("a.tsx", a), first);
  assert.equal(first.elements.length, 1);
  const changed = cache.get("a.tsx", a.replace('"a"', '"b"'));
  assert.notEqual(changed, first);
  assert.match(changed.code, /"b"/);

  // The least recently used file goes first.
  cache.get("b.tsx", "export const B = () => <p />;\n");
  cache.get("a.tsx", changed.code);
  cache.get("c.tsx", "export const C = () => <span />;\n");
  assert.equal(cache.get("a.tsx", changed.code), changed);
  assert.throws(() => cache.get("bad.tsx", "export const X = () => <div>;\n"), /Fix the syntax error/);
});
