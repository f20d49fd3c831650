// The merge class edits judge by is the one the project's page runs: its own
// cn() helper (here built with extendTailwindMerge and font sizes of the
// project's theme), evaluated afresh when a file of it changes, and never
// able to hold the engine.
import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as os from "node:os";
import * as path from "node:path";
import { load } from "./helpers.mjs";

const { projectClassMerge, mergeHelperSpecifier } = load("tailwind/classMerge.js");
const { parseModule } = load("core/modules.js");

const fixtures = path.join(path.dirname(new URL(import.meta.url).pathname), "fixtures");
const extended = path.join(fixtures, "merge-extended");
const helper = path.join(extended, "src", "lib", "utils.ts");

/** A throwaway project using the real packages of `from`, with `files` written into it. */
function project(from, files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "plivar-merge-"));
  fs.writeFileSync(path.join(root, "package.json"), "{}");
  fs.symlinkSync(path.join(from, "node_modules"), path.join(root, "node_modules"));
  for (const [rel, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), text);
  }
  return root;
}

/** A write a second later, so the file's time stamp tells it apart however coarse the clock. */
function rewrite(file, text) {
  fs.writeFileSync(file, text);
  const later = new Date(fs.statSync(file).mtimeMs + 2000);
  fs.utimesSync(file, later, later);
}

describe("the project's own merge", () => {
  test("a helper built with extendTailwindMerge merges by the project's rules", () => {
    const merge = projectClassMerge(extended, helper);
    // Plain tailwind-merge takes text-tiny for a colour and keeps both.
    assert.equal(projectClassMerge(extended)("text-sm text-tiny"), "text-sm text-tiny");
    assert.equal(merge("text-sm text-tiny"), "text-tiny");
    assert.equal(merge("font-medium px-2 font-semibold"), "px-2 font-semibold");
  });

  test("the component's file names the helper it calls", () => {
    const source = fs.readFileSync(path.join(extended, "src", "components", "ui", "button.tsx"), "utf8");
    const parsed = parseModule(source, "src/components/ui/button.tsx");
    assert.equal(mergeHelperSpecifier(parsed.program ?? parsed), "@/lib/utils");
    assert.equal(mergeHelperSpecifier(parseModule(`import { twMerge } from "tailwind-merge";`, "a.ts").program), undefined);
  });

  test("a changed helper is read again", () => {
    const original = fs.readFileSync(helper, "utf8");
    const root = project(extended, { "src/lib/utils.ts": original });
    const file = path.join(root, "src", "lib", "utils.ts");
    assert.equal(projectClassMerge(root, file)("text-sm text-huge"), "text-huge");
    rewrite(file, original.replace(`["tiny", "huge"]`, `["tiny"]`));
    assert.equal(projectClassMerge(root, file)("text-sm text-huge"), "text-sm text-huge");
  });

  test("a changed tailwind-merge is read again, not served from Node's module cache", () => {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), "plivar-merge-"));
    fs.writeFileSync(path.join(root, "package.json"), "{}");
    fs.cpSync(path.join(extended, "node_modules", "tailwind-merge"), path.join(root, "node_modules", "tailwind-merge"), { recursive: true });
    assert.equal(projectClassMerge(root)("p-2 p-4"), "p-4");
    // Another version installed: one that merges nothing.
    const bundle = path.join(root, "node_modules", "tailwind-merge", "dist", "bundle-cjs.js");
    rewrite(bundle, `${fs.readFileSync(bundle, "utf8")}\nexports.twMerge = (classes) => classes;\n`);
    assert.equal(projectClassMerge(root)("p-2 p-4"), "p-2 p-4");
  });

  test("a helper that never finishes loading, or never answers, leaves tailwind-merge, or no merge, and the engine running", () => {
    const looping = project(extended, { "src/lib/utils.ts": `import { twMerge } from "tailwind-merge";\nwhile (true) {}\nexport const cn = (s: string) => twMerge(s);\n` });
    assert.equal(projectClassMerge(looping, path.join(looping, "src", "lib", "utils.ts"))("p-2 p-4"), "p-4");
    const stuck = project(extended, { "src/lib/utils.ts": `import { twMerge } from "tailwind-merge";\nexport function cn(s: string): string { for (;;) {} return twMerge(s); }\n` });
    const merge = projectClassMerge(stuck, path.join(stuck, "src", "lib", "utils.ts"));
    assert.equal(merge("p-2 p-4"), "p-2 p-4");
  });

  test("a helper that only joins its classes merges nothing, even with tailwind-merge installed", () => {
    const root = project(extended, { "src/lib/cn.ts": `type ClassValue = string | false | null | undefined;\nexport function cn(...classes: ClassValue[]): string {\n  return classes.filter(Boolean).join(" ");\n}\n` });
    assert.equal(projectClassMerge(root, path.join(root, "src", "lib", "cn.ts")), undefined);
  });

  test("a helper that reaches for Node's modules gets none", () => {
    const root = project(extended, { "src/lib/utils.ts": `import * as fs from "node:fs";\nimport { twMerge } from "tailwind-merge";\nexport const cn = (s: string) => twMerge(fs.readFileSync(s, "utf8"));\n` });
    assert.equal(projectClassMerge(root, path.join(root, "src", "lib", "utils.ts"))("p-2 p-4"), "p-4");
  });
});
