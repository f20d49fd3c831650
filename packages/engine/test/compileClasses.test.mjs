import { test } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, needsEnvironment, tempDir, writeTree } from "./helpers.mjs";
import { FIXTURE, fixtureMissing } from "./engineProcess.mjs";

const { ClassCompiler, compilableClasses } = load("tailwind/compileClasses.js");
const { escapeClassName, rulesForCandidates, unlayeredRulesForCandidates } = load("tailwind/utilityRules.js");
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

test("the project's own Tailwind CSS compiles new utilities with the theme values they use", needsEnvironment(fixtureMissing()), async () => {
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
    assert.doesNotMatch(css, /box-sizing|::file-selector-button/, "the base layer the page has is not sent again");
    assert.doesNotMatch(await compiler.compile(["p-7"]), /bg-brand|rotate-12/, "earlier answers are not repeated");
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

const TAILWIND3 = path.join(path.dirname(new URL(import.meta.url).pathname), "fixtures", "tailwind3");
const tailwind3Missing = () =>
  !fs.existsSync(path.join(TAILWIND3, "node_modules", "tailwindcss", "package.json")) &&
  "the Tailwind CSS 3 fixture's packages are not installed (run scripts/setup)";

/** A copy of the Tailwind CSS 3 project, with its installed packages. */
function tailwind3Project() {
  const project = tempDir();
  fs.cpSync(TAILWIND3, project.dir, { recursive: true, filter: (from) => path.basename(from) !== "node_modules" });
  fs.symlinkSync(path.join(TAILWIND3, "node_modules"), path.join(project.dir, "node_modules"));
  return project;
}

test("a Tailwind CSS 3 project compiles new utilities with its config's theme, variants and layers", needsEnvironment(tailwind3Missing()), async () => {
  const project = tailwind3Project();
  try {
    const before = listTree(project.dir);
    const compiler = new ClassCompiler(project.dir);
    const css = await compiler.compile(["text-primary-600", "sm:p-13", "dark:bg-brand/50", "h-[200px]", "animate-spin", "card"]);
    assert.match(css, /^\.text-primary-600 \{[^}]*color: rgb\(30 64 175 \/ var\(--tw-text-opacity, 1\)\)/m, "a colour of the config's theme");
    assert.match(css, /@media \(min-width: 640px\) \{\s*\.sm\\:p-13 \{\s*padding: 3\.25rem/, "a spacing step the config adds, at its breakpoint");
    assert.match(css, /\.dark\\:bg-brand\\\/50:is\(\.dark \*\) \{\s*background-color: rgb\(var\(--brand\) \/ 0\.5\)/, "the config's class dark mode");
    assert.match(css, /\.h-\\\[200px\\\] \{\s*height: 200px/);
    assert.match(css, /@keyframes spin \{/);
    assert.match(css, /\.card \{[^}]*border-radius: 0\.5rem/, "a component the stylesheet entry adds");
    assert.doesNotMatch(css, /@tailwind|box-sizing|--tw-border-spacing-x: 0/, "nothing of the base styles the page has");
    assert.doesNotMatch(css, /@layer/, "the page's own utilities are in no layer either, so these must not be");

    const next = await compiler.compile(["text-rose-500"]);
    assert.match(next, /\.text-rose-500 \{/);
    assert.doesNotMatch(next, /primary|p-13|spin|card/, "earlier answers are not repeated");
    assert.equal(await compiler.compile(["no-such-utility"]), undefined);
    assert.deepEqual(listTree(project.dir), before, "nothing is written to the project");

    // A changed config is compiled afresh.
    const config = path.join(project.dir, "tailwind.config.js");
    fs.writeFileSync(config, fs.readFileSync(config, "utf8").replace("#1e40af", "#abcdef"));
    fs.utimesSync(config, new Date(), new Date(Date.now() + 5000));
    assert.match(await compiler.compile(["text-primary-600"]), /color: rgb\(171 205 239/);
  } finally {
    project.cleanup();
  }
});

test("an unlayered stylesheet is cut down to the new classes' rules, at-rules and keyframes", () => {
  const compiled = String.raw`.p-4 { padding: 1rem }
.p-4\.5 { padding: 1.125rem }
@media (min-width: 640px) {
    .sm\:p-4 { padding: 1rem }
    .sm\:p-8 { padding: 2rem }
}
@supports (display: grid) {
    .grid-x { display: grid }
}
@keyframes spin { to { transform: rotate(360deg) } }
@keyframes ping { 75%, 100% { transform: scale(2) } }
.animate-spin { animation: spin 1s linear infinite }
.content-\[\'\}\'\] { content: '}' }
`;
  const cases = [
    [["p-4"], [".p-4 { padding: 1rem }"], ["1.125rem", "@media", "@keyframes"]],
    [["sm:p-8"], ["@media (min-width: 640px) {\n  .sm\\:p-8 { padding: 2rem }\n}"], ["sm\\:p-4", "@supports"]],
    [["animate-spin", "content-['}']"], ["@keyframes spin {", "content: '}' }"], ["ping", ".p-4"]],
    [["unknown"], [], []],
  ];
  for (const [candidates, kept, dropped] of cases) {
    const out = unlayeredRulesForCandidates(compiled, candidates);
    if (kept.length === 0) assert.equal(out, "", candidates.join());
    for (const text of kept) assert.ok(out.includes(text), `${candidates}: ${text} in\n${out}`);
    for (const text of dropped) assert.ok(!out.includes(text), `${candidates}: no ${text} in\n${out}`);
  }
});

const COMPILED = String.raw`/*! tailwindcss v4 */
@layer properties;
@layer theme, base, components, utilities;
@layer theme {
  :root, :host {
    --color-red-500: oklch(63.7% 0.237 25.331);
    --color-brand: var(--color-red-500);
    --font-sans: ui-sans-serif;
    --animate-spin: spin 1s linear infinite;
  }
}
@layer base {
  *, ::after { box-sizing: border-box; }
}
@layer utilities {
  .p-4 { padding: 1rem; }
  .p-4\.5 { padding: 1.125rem; }
  .bg-brand { background-color: var(--color-brand); }
  @media (hover: hover) {
    .hover\:bg-brand:hover { background-color: var(--color-brand); }
  }
  .shadow-md { --tw-shadow: 0 4px 6px var(--tw-shadow-color, #0001); box-shadow: var(--tw-shadow); }
  .animate-spin { animation: var(--animate-spin); }
  .content-\[\'\}\'\] { --tw-content: '}'; content: var(--tw-content); }
}
@property --tw-shadow { syntax: "*"; inherits: false; initial-value: 0 0 #0000; }
@property --tw-shadow-color { syntax: "*"; inherits: false; }
@property --tw-content { syntax: "*"; inherits: false; initial-value: ""; }
@keyframes spin { to { transform: rotate(360deg); } }
@keyframes ping { 75%, 100% { transform: scale(2); } }
`;

test("a compiled stylesheet is cut down to the new classes' rules and what they use", () => {
  const colours = rulesForCandidates(COMPILED, ["p-4", "hover:bg-brand"]);
  assert.match(colours, /\.p-4 \{ padding: 1rem; \}/);
  assert.doesNotMatch(colours, /1\.125rem/, "p-4.5 is another class");
  assert.match(colours, /@media \(hover: hover\) \{\s*\.hover\\:bg-brand:hover/);
  assert.match(colours, /--color-brand: var\(--color-red-500\);/);
  assert.match(colours, /--color-red-500: oklch/, "a theme value used by a used one");
  assert.doesNotMatch(colours, /--font-sans|box-sizing|@property|@keyframes|shadow/);
  assert.match(colours, /^@layer properties;\n@layer theme, base, components, utilities;\n@layer theme \{/, "the page's layer order");

  const effects = rulesForCandidates(COMPILED, ["shadow-md", "animate-spin", "content-['}']"]);
  for (const kept of ["@property --tw-shadow {", "@property --tw-shadow-color {", "@property --tw-content {", "@keyframes spin {", "--animate-spin: spin"])
    assert.ok(effects.includes(kept), kept);
  assert.match(effects, /content: var\(--tw-content\); \}/, "a brace inside a string does not end the rule");
  assert.doesNotMatch(effects, /@keyframes ping|\.p-4|\.bg-brand/);

  assert.equal(rulesForCandidates(COMPILED, ["unknown"]), "");
  assert.equal(rulesForCandidates("", ["p-4"]), "");
});

test("class names are escaped as selectors write them", () => {
  const cases = [
    ["p-4", "p-4"],
    ["hover:bg-red-500", "hover\\:bg-red-500"],
    ["w-1/2", "w-1\\/2"],
    ["p-0.5", "p-0\\.5"],
    ["bg-[oklch(0.5_0.1_200)]", "bg-\\[oklch\\(0\\.5_0\\.1_200\\)\\]"],
    ["2xl:p-4", "\\32 xl\\:p-4"],
    ["-mt-2", "-mt-2"],
    ["-", "\\-"],
    ["*:p-1", "\\*\\:p-1"],
    ["!font-bold", "\\!font-bold"],
    ["before:content-['é']", "before\\:content-\\[\\'é\\'\\]"],
  ];
  for (const [name, escaped] of cases) assert.equal(escapeClassName(name), escaped, name);
});

test("a typed value is known when the project's own Tailwind CSS makes a rule of it, theme names included", needsEnvironment(fixtureMissing() || tailwind3Missing()), async () => {
  const v4 = projectWith({
    "src/app/globals.css": '@import "tailwindcss";\n@theme { --spacing-gutter: 18px; --container-page: 72rem; }\n',
  });
  const v3 = tailwind3Project();
  try {
    const asked = ["w-wide", "w-64", "w-13", "w-gutter", "max-w-page", "w-[200px]", "w-1/2", "gap-px", "w-full", "h-banana"];
    assert.deepEqual(await new ClassCompiler(v4.dir).known(asked), ["w-64", "w-13", "w-gutter", "max-w-page", "w-[200px]", "w-1/2", "gap-px", "w-full"]);
    // Tailwind CSS 3 has fixed steps; its config adds 13 to the spacing scale.
    const v3Compiler = new ClassCompiler(v3.dir);
    assert.deepEqual(await v3Compiler.known(["w-wide", "w-64", "w-13", "w-14.5", "w-[200px]", "h-screen"]), ["w-64", "w-13", "w-[200px]", "h-screen"]);
    assert.deepEqual(await v3Compiler.known(["w-wide"]), [], "asked again, still unknown");
  } finally {
    v4.cleanup();
    v3.cleanup();
  }
});

test("projects the fast path cannot serve answer nothing", needsEnvironment(fixtureMissing()), async () => {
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
      assert.equal(await compiler.known(["bg-red-500"]), undefined, project.dir);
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
