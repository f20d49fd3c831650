import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, tempDir, writeTree } from "./helpers.mjs";

const S = load("edit/structure.js");
const A = load("edit/assets.js");
const { analyze } = load("core/analyze.js");
const { ModuleResolver } = load("core/modules.js");

function site(file, tag, n = 0) {
  const found = file.elements.filter((e) => e.tag === tag)[n];
  assert.ok(found, `no <${tag}>`);
  return found;
}

function parses(code) {
  const a = analyze(code, "x.tsx");
  assert.ok(a.ok, a.ok ? "" : `${a.error.message}\n${code}`);
}

describe("image targets and swaps", () => {
  const files = {
    "tsconfig.json": `{ "compilerOptions": { "paths": { "@/*": ["./src/*"] } } }`,
    "src/assets/one.png": "x",
    "src/assets/two.svg": "x",
    "src/lib/data.ts": "export default {};",
    "public/hero.png": "x",
    "public/other.jpg": "x",
    "src/components/hero.tsx": `import Image from "next/image";
import one from "./../assets/one.png";
import aliased from "@/assets/one.png";
import data from "@/lib/data";
import pic from "../assets/two.svg";

export function Hero({ url }) {
  return (
    <div>
      <img src={one.src} alt="" />
      <Image src={aliased} alt="" />
      <img src="/hero.png" alt="" />
      <img src={url} alt="" />
      <img src={data.src} alt="" />
      <img alt="" />
      <p>text</p>
      <img src={pic.src} alt="" />
      <img src={pic.src} alt="" />
    </div>
  );
}
`,
  };

  function project() {
    const t = tempDir();
    writeTree(t.dir, files);
    const rel = "src/components/hero.tsx";
    return { ...t, resolver: new ModuleResolver(t.dir), file: S.loadFile(rel, files[rel]) };
  }

  test("targets", () => {
    const p = project();
    try {
      const target = (tag, n) => A.imageEditTarget(p.file, site(p.file, tag, n), p.resolver);
      assert.deepEqual(target("img", 0), { kind: "supported-import", editable: true, currentAssetPath: "./../assets/one.png", localName: "one" }, "src={x.src} follows x to its import");
      assert.deepEqual(target("Image", 0), { kind: "supported-import", editable: true, currentAssetPath: "@/assets/one.png", localName: "aliased" });
      assert.deepEqual(target("img", 1), { kind: "literal-source", editable: true, currentAssetPath: "/hero.png" });
      for (const [n, pattern] of [[2, /computed by an expression|not an imported image/], [3, /not an image file/], [4, /no src attribute/]]) {
        const t = target("img", n);
        assert.equal(t.kind, "unsupported-image");
        assert.equal(t.editable, false);
        assert.match(t.reason, pattern);
      }
      assert.deepEqual(target("p", 0), { kind: "not-image", editable: false });
    } finally {
      p.cleanup();
    }
  });

  test("swaps", () => {
    const p = project();
    try {
      const swap = (tag, n, asset) => A.swapImage(p.file, site(p.file, tag, n), asset, p.resolver, p.dir);
      const imported = swap("img", 0, "src/assets/two.svg");
      parses(imported.code);
      assert.ok(imported.code.includes(`import one from "../assets/two.svg";`), "the import path is rewritten, relative to the file");
      assert.equal(imported.code.length - files["src/components/hero.tsx"].length, `../assets/two.svg`.length - `./../assets/one.png`.length);

      const alias = swap("Image", 0, "src/assets/two.svg");
      assert.ok(alias.code.includes(`import aliased from "@/assets/two.svg";`), "an alias stays an alias");

      const literal = swap("img", 1, "public/other.jpg");
      assert.ok(literal.code.includes(`<img src="/other.jpg" alt="" />`));

      const toImport = swap("img", 1, "src/assets/two.svg");
      parses(toImport.code);
      assert.ok(toImport.code.includes(`import twoImage from "../assets/two.svg";`) && toImport.code.includes("<img src={twoImage.src} alt=\"\" />"), toImport.code);

      const shared = swap("img", 5, "src/assets/one.png");
      parses(shared.code);
      assert.ok(shared.code.includes(`import pic from "../assets/two.svg";`), "an import other elements use stays");
      assert.ok(shared.code.includes(`import oneImage from "../assets/one.png";`) && shared.code.includes("<img src={oneImage.src} alt=\"\" />\n      <img src={pic.src}"), shared.code);

      assert.equal(swap("img", 0, "src/assets/one.png").noop, true);
      assert.throws(() => swap("img", 0, "src/lib/data.ts"), /not an image file/);
      assert.throws(() => swap("img", 0, "src/assets/missing.png"), (e) => e.status === 404);
      assert.throws(() => swap("img", 2, "src/assets/two.svg"), (e) => e.status === 422);
    } finally {
      p.cleanup();
    }
  });
});

describe("icon targets and swaps", () => {
  const src = `import { TrendingUp, Bell as Alarm, Star, Icon } from "lucide-react";
import * as Lucide from "lucide-react";
import { FaBeer } from "react-icons/fa";
import { Card } from "./card";

export function Icons() {
  return (
    <div>
      <TrendingUp className="h-4 w-4" />
      <TrendingUp className="h-3 w-3" />
      <Alarm className="size-4" />
      <Star>
      </Star>
      <Lucide.Sun />
      <FaBeer />
      <svg viewBox="0 0 1 1" />
      <Card />
      <Icon iconNode={[]} />
    </div>
  );
}
`;
  const file = () => S.loadFile("src/icons.tsx", src);

  test("targets", () => {
    const f = file();
    const target = (tag, n = 0) => A.iconEditTarget(f, site(f, tag, n));
    assert.deepEqual(target("TrendingUp"), { kind: "supported-import", editable: true, provider: "lucide-react", currentIconName: "TrendingUp", localName: "TrendingUp" });
    assert.deepEqual(target("Alarm"), { kind: "supported-import", editable: true, provider: "lucide-react", currentIconName: "Bell", localName: "Alarm" });
    for (const [tag, kind] of [["Lucide.Sun", "unsupported-icon"], ["FaBeer", "unsupported-icon"], ["svg", "inline-svg"], ["Icon", "unsupported-icon"]]) {
      const t = target(tag);
      assert.equal(t.kind, kind, tag);
      assert.equal(t.editable, false);
      assert.equal(typeof t.reason, "string");
    }
    assert.deepEqual(target("Card"), { kind: "not-icon", editable: false });
    assert.deepEqual(target("div"), { kind: "not-icon", editable: false });
  });

  test("swaps", () => {
    const swap = (tag, n, name) => {
      const f = file();
      const out = A.swapIcon(f, site(f, tag, n), name);
      parses(out.code);
      return out.code;
    };
    const shared = swap("TrendingUp", 0, "Moon");
    assert.ok(shared.startsWith(`import { TrendingUp, Bell as Alarm, Star, Icon, Moon } from "lucide-react";`), "the old icon is still used, the new one joins the import");
    assert.ok(shared.includes(`<Moon className="h-4 w-4" />\n      <TrendingUp className="h-3 w-3" />`));

    const reuse = swap("TrendingUp", 0, "Bell");
    assert.ok(reuse.startsWith(`import { TrendingUp, Bell as Alarm, Star, Icon } from "lucide-react";`), "an icon the file already imports is reused");
    assert.ok(reuse.includes(`<Alarm className="h-4 w-4" />\n      <TrendingUp className="h-3 w-3" />`));

    const alias = swap("Alarm", 0, "Moon");
    assert.ok(alias.startsWith(`import { TrendingUp, Moon as Alarm, Star, Icon } from "lucide-react";`), "an alias used once keeps its name");
    assert.ok(alias.includes("<Alarm className=\"size-4\" />"));

    const closing = swap("Star", 0, "Sparkles");
    assert.ok(closing.startsWith(`import { TrendingUp, Bell as Alarm, Sparkles, Icon } from "lucide-react";`), "a name used only here is replaced in place");
    assert.ok(closing.includes("<Sparkles>\n      </Sparkles>"));

    const f = file();
    assert.equal(A.swapIcon(f, site(f, "TrendingUp"), "TrendingUp").noop, true);
    assert.throws(() => A.swapIcon(f, site(f, "svg"), "Bell"), (e) => e.status === 422);
  });

  // shadcn's convention: components/icons.tsx exports an object whose
  // members are lucide icons (and an inline logo or two), used as <Icons.check />.
  test("members of a project's icons object", () => {
    const t = tempDir();
    try {
      writeTree(t.dir, {
        "tsconfig.json": `{ "compilerOptions": { "paths": { "@/*": ["./*"] } } }`,
        "components/icons.tsx": [
          `import { Check, Twitter, type LucideIcon } from "lucide-react";`,
          `import * as Lucide from "lucide-react";`,
          `import { FaGithub } from "react-icons/fa";`,
          `export type Icon = LucideIcon;`,
          `export const Icons = {`,
          `  check: Check,`,
          `  twitter: Twitter,`,
          `  sun: Lucide.Sun,`,
          `  github: FaGithub,`,
          `  logo: (props: any) => (<svg viewBox="0 0 24 24" {...props}><path d="M0 0" /></svg>),`,
          `  label: "Plivar",`,
          `};`,
          ``,
        ].join("\n"),
        "components/ui.tsx": `export const Ui = { Card: () => <div /> };\n`,
      });
      const page = S.loadFile("app/page.tsx", [
        `import { Icons } from "@/components/icons";`,
        `import { Ui } from "@/components/ui";`,
        `import { Check } from "lucide-react";`,
        `const Local = { bell: Check };`,
        `export default function Page() {`,
        `  return (`,
        `    <div>`,
        `      <Icons.check className="size-4" />`,
        `      <Icons.twitter />`,
        `      <Icons.logo />`,
        `      <Icons.github />`,
        `      <Icons.sun />`,
        `      <Ui.Card />`,
        `      <Local.bell />`,
        `      <Icons.check className="size-3" />`,
        `    </div>`,
        `  );`,
        `}`,
        ``,
      ].join("\n"));
      const resolver = new ModuleResolver(t.dir);
      const modules = { resolver, load: (rel) => S.loadFile(rel, fs.readFileSync(path.join(t.dir, rel), "utf8")) };
      const target = (tag) => A.iconEditTarget(page, site(page, tag), modules);
      assert.deepEqual(target("Icons.check"), { kind: "supported-import", editable: true, provider: "lucide-react", currentIconName: "Check" });
      assert.equal(target("Icons.twitter").currentIconName, "Twitter");
      assert.equal(target("Local.bell").currentIconName, "Check", "an object of this file's own");
      for (const [tag, kind, why] of [["Icons.logo", "inline-svg", /drawn inline in components\/icons\.tsx/], ["Icons.github", "unsupported-icon", /react-icons\/fa/], ["Icons.sun", "unsupported-icon", /namespace import/]]) {
        const t = target(tag);
        assert.equal(t.kind, kind, tag);
        assert.equal(t.editable, false, tag);
        assert.match(t.reason, why, tag);
      }
      assert.deepEqual(target("Ui.Card"), { kind: "not-icon", editable: false });

      // The swap changes this element alone: it imports the icon by name
      // (reusing an import the file has) and leaves the object to its other users.
      const swapped = A.swapIcon(page, site(page, "Icons.check"), "Bell", modules);
      parses(swapped.code);
      assert.ok(swapped.code.includes(`import { Check, Bell } from "lucide-react";`), swapped.code);
      assert.ok(swapped.code.includes(`<Bell className="size-4" />`) && swapped.code.includes(`<Icons.check className="size-3" />`), swapped.code);
      const reused = A.swapIcon(page, site(page, "Icons.twitter"), "Check", modules).code;
      assert.ok(reused.includes(`      <Check />\n      <Icons.logo />`) && reused.includes(`import { Check } from "lucide-react";`), reused);
      assert.equal(A.swapIcon(page, site(page, "Icons.check"), "Check", modules).noop, true);
      assert.throws(() => A.swapIcon(page, site(page, "Icons.logo"), "Bell", modules), (e) => e.status === 422);
    } finally {
      t.cleanup();
    }
  });

  test("catalogue of the project's own lucide-react", () => {
    const t = tempDir();
    try {
      writeTree(t.dir, {
        "node_modules/lucide-react/package.json": JSON.stringify({ name: "lucide-react", types: "dist/types.d.ts", module: "dist/esm/index.mjs" }),
        "node_modules/lucide-react/dist/types.d.ts": "declare const Bell: LucideIcon;\ndeclare const Airplay: LucideIcon;\nexport { Bell, Bell as BellIcon, Airplay, Airplay as AirplayIcon, Bell as LucideBell };\n",
        "node_modules/lucide-react/dist/esm/index.mjs": "export { default as Bell, default as BellIcon } from './icons/bell.mjs';\n",
      });
      const cat = A.lucideCatalog(t.dir);
      assert.deepEqual(cat.icons, ["Airplay", "Bell"], "declared icons only, sorted");
      assert.ok(cat.all.has("BellIcon") && cat.all.has("LucideBell"), "aliases are accepted as swap targets");
    } finally {
      t.cleanup();
    }
    const empty = tempDir();
    try {
      assert.throws(() => A.lucideCatalog(empty.dir), (e) => e.status === 404);
    } finally {
      empty.cleanup();
    }
  });
});
