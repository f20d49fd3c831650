import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import * as fs from "node:fs";
import * as path from "node:path";
import { load, needsEnvironment, tempDir, writeTree } from "./helpers.mjs";

const { parseCss } = load("design/css.js");
const { cssColorToHex } = load("design/colors.js");
const D = load("design/designSystem.js");
const G = load("design/googleFonts.js");
const W = load("design/fontWiring.js");
const { analyze } = load("core/analyze.js");

const CSS = `@import "tailwindcss";
/* tokens */
:root {
  --background: oklch(0.985 0.003 247.9);
  --card:#ffffff ;
  --radius: 0.75rem;
  --brand: var(--card);
  --shadow-x: 0 1px red;
  --url: url("a;b{c}.png")
}

.dark {
  --background: oklch(0.2 0.02 260);
}

@media (prefers-color-scheme: dark) {
  :root { --card: hsl(220 20% 10%); }
}

@theme inline {
  --color-background: var(--background);
  --color-card: var(--card);
  --font-sans: ui-sans-serif, system-ui, sans-serif;
  --font-weight-bold: 700;
  --text-hero: 3rem;
  --text-hero--line-height: 1.1;
  --radius-lg: var(--radius);
  --spacing: 0.25rem;
  --breakpoint-xl: 80rem;
}

.card { --local: 1px; }
`;

describe("css reading", () => {
  test("declarations keep exact offsets, values and lines", () => {
    const doc = parseCss(CSS);
    const byName = Object.fromEntries(doc.declarations.map((d) => [`${d.block.prelude}|${d.property}`, d]).reverse());
    const card = byName[":root|--card"];
    assert.equal(card.value, "#ffffff");
    assert.equal(CSS.slice(card.start, card.end), "--card:#ffffff ;");
    assert.equal(card.line, 5);
    const url = byName[":root|--url"];
    assert.equal(url.value, `url("a;b{c}.png")`, "semicolons and braces inside strings are part of the value");
    assert.equal(CSS.slice(url.start, url.end), `--url: url("a;b{c}.png")`, "the last declaration without ; ends with its value");
    assert.equal(doc.declarations.find((d) => d.value === "hsl(220 20% 10%)").block.parent.prelude, "@media (prefers-color-scheme: dark)");
    assert.equal(doc.declarations.filter((d) => d.property === "--card").length, 2);
  });

  test("colour previews", () => {
    const cases = [
      ["#fff", "#ffffff"],
      ["#3B82F680", "#3b82f6"],
      ["rgb(59 130 246)", "#3b82f6"],
      ["rgba(59, 130, 246, 0.5)", "#3b82f6"],
      ["hsl(217 91% 60%)", "#3c83f6"],
      ["oklch(0.623 0.188 259.8)", "#3b82f6"],
      ["oklch(62.3% 0.188 259.8deg)", "#3b82f6"],
      ["oklch(1 0 0)", "#ffffff"],
      ["white", "#ffffff"],
      ["var(--x)", undefined],
      ["color-mix(in oklch, red, blue)", undefined],
    ];
    for (const [value, hex] of cases) assert.equal(cssColorToHex(value), hex, value);
  });
});

describe("design-system manifest", () => {
  test("scopes, kinds, links, editability and previews", () => {
    const t = tempDir();
    try {
      writeTree(t.dir, { "app/globals.css": CSS, "app/other.css": ".x { color: red; }", "public/theme.css": `@import "tailwindcss"; :root { --ignored: red; }` });
      const { manifest, tokens } = D.readDesignSystem(t.dir);
      assert.equal(manifest.supportStatus, "supported");
      assert.deepEqual(manifest.groups.map((g) => g.id), ["colors", "font-families", "type-scale", "radius", "spacing"]);
      const summary = tokens.map((x) => `${x.scopeTitle} ${x.name} ${x.kind} ${x.editable ? "edit" : "link"}${x.linkedVariableName ? "->" + x.linkedVariableName : ""}`);
      assert.deepEqual(summary, [
        "Light background color edit",
        "Light card color edit",
        "Light radius radius edit",
        "Light brand color link->card",
        "Dark background color edit",
        "Dark card color edit",
        "Base color-background color link->background",
        "Base color-card color link->card",
        "Base font-sans fontFamily edit",
        "Base text-hero fontSize edit",
        "Base radius-lg radius link->radius",
        "Base spacing spacing edit",
      ]);
      const byId = Object.fromEntries(tokens.map((x) => [x.id, x]));
      const light = byId["app/globals.css#light#card"];
      assert.equal(light.value, "#ffffff");
      assert.equal(light.line, 5);
      assert.equal(byId["app/globals.css#dark#card"].value, "hsl(220 20% 10%)", "a :root inside prefers-color-scheme: dark is Dark");
      assert.equal(byId["app/globals.css#theme#color-card"].previewHex, "#ffffff", "a link is previewed through its target (Light first)");
      assert.equal(byId["app/globals.css#light#brand"].previewHex, "#ffffff");
      assert.equal(tokens.some((x) => x.name === "local" || x.name === "ignored" || x.name === "shadow-x" || x.name.startsWith("breakpoint")), false);
    } finally {
      t.cleanup();
    }
  });

  test("a project without a Tailwind v4 stylesheet is unsupported, with a reason", () => {
    const t = tempDir();
    try {
      writeTree(t.dir, { "tailwind.config.js": "module.exports = {}", "styles/a.css": "body { margin: 0 }" });
      const { manifest } = D.readDesignSystem(t.dir);
      assert.deepEqual({ ...manifest, reason: typeof manifest.reason }, { supportStatus: "unsupported", reason: "string", groups: [] });
      assert.match(manifest.reason, /tailwind\.config\.js/);
    } finally {
      t.cleanup();
    }
  });

  test("a rewrite replaces one declaration as `--name: value;` and nothing else", () => {
    const doc = parseCss(CSS);
    const card = doc.declarations.find((d) => d.property === "--card");
    const out = D.rewriteDeclaration(CSS, card, "oklch(0.7 0.1 200)");
    assert.equal(out, CSS.replace("--card:#ffffff ;", "--card: oklch(0.7 0.1 200);"));
    const last = doc.declarations.find((d) => d.property === "--url");
    assert.equal(D.rewriteDeclaration(CSS, last, "none"), CSS.replace(`--url: url("a;b{c}.png")\n}`, "--url: none;\n}"));
  });

  test("values that cannot be written", () => {
    for (const bad of ["", "red; color: blue", "red } body {", "a\nb", "calc(1px", "1px)", `"open`, "/* x */ red", `url("a;b")`, `"a{b}"`, "1px\\"]) assert.equal(typeof D.invalidTokenValue(bad), "string", bad);
    for (const good of ["oklch(0.7 0.1 200)", `"Segoe UI", sans-serif`, `url("a(b")`, "var(--x, 1px)"]) assert.equal(D.invalidTokenValue(good), undefined, good);
  });
});

describe("breakpoints", () => {
  test("the project's @theme moves, adds and removes breakpoints; a Tailwind CSS 3 config orders screens after dark", () => {
    const { dir, cleanup } = tempDir();
    try {
      writeTree(dir, { "src/app/globals.css": `@import "tailwindcss";\n@theme {\n  --breakpoint-sm: 30rem;\n  --breakpoint-3xl: 1920px;\n  --breakpoint-2xl: initial;\n}\n` });
      assert.deepEqual(D.projectScreens(dir), { breakpoints: { sm: 480, md: 768, lg: 1024, xl: 1280, "3xl": 1920 }, screensAfterDark: false });
      writeTree(dir, { "src/app/globals.css": `@import "tailwindcss";\n@theme {\n  --breakpoint-*: initial;\n  --breakpoint-tablet: 48rem;\n}\n` });
      assert.deepEqual(D.projectScreens(dir).breakpoints, { tablet: 768 });
      writeTree(dir, { "tailwind.config.js": "module.exports = {};\n" });
      assert.equal(D.projectScreens(dir).screensAfterDark, true);
    } finally {
      cleanup();
    }
  });
});

const TAILWIND3 = path.join(path.dirname(new URL(import.meta.url).pathname), "fixtures", "tailwind3");
const tailwind3Missing = () =>
  !fs.existsSync(path.join(TAILWIND3, "node_modules", "tailwindcss", "package.json")) &&
  "the Tailwind CSS 3 fixture's packages are not installed (run scripts/setup)";

/** A copy of the Tailwind CSS 3 fixture whose config a test may rewrite, sharing its node_modules. */
function tailwind3Copy() {
  const made = tempDir();
  fs.cpSync(TAILWIND3, made.dir, { recursive: true, filter: (from) => path.basename(from) !== "node_modules" });
  fs.symlinkSync(path.join(TAILWIND3, "node_modules"), path.join(made.dir, "node_modules"));
  return made;
}

describe("Tailwind CSS 3 breakpoints", () => {
  test("a config's screens and extended screens are the breakpoints, read again when it changes", needsEnvironment(tailwind3Missing()), () => {
    const { dir, cleanup } = tailwind3Copy();
    try {
      const config = path.join(dir, "tailwind.config.js");
      // The fixture's config leaves the screens alone: Tailwind's own.
      assert.deepEqual(D.projectScreens(dir), { breakpoints: { sm: 640, md: 768, lg: 1024, xl: 1280, "2xl": 1536 }, screensAfterDark: true });
      const withScreens = (theme) => `module.exports = { content: ["./src/**/*.tsx"], theme: ${theme} };\n`;
      const cases = [
        ["{ screens: { tablet: '700px', laptop: { min: '62rem' }, wide: { min: '1400px', max: '1600px' }, print: { raw: 'print' }, narrow: { max: '500px' } } }", { tablet: 700, laptop: 992 }],
        ["{ extend: { screens: { '3xl': '1920px', sm: '600px' } } }", { sm: 600, md: 768, lg: 1024, xl: 1280, "2xl": 1536, "3xl": 1920 }],
      ];
      for (const [theme, breakpoints] of cases) {
        fs.writeFileSync(config, withScreens(theme));
        assert.deepEqual(D.projectScreens(dir), { breakpoints, screensAfterDark: true }, theme);
      }
      // A config that does not load leaves Tailwind's defaults.
      fs.writeFileSync(config, "module.exports = {\n");
      assert.deepEqual(D.projectScreens(dir).breakpoints, { sm: 640, md: 768, lg: 1024, xl: 1280, "2xl": 1536 });
    } finally {
      cleanup();
    }
  });
});

describe("Tailwind CSS 3 design system", () => {
  test("the design system names Tailwind CSS 3, lists the stylesheets' tokens and says where the theme lives", needsEnvironment(tailwind3Missing()), () => {
    const { dir, cleanup } = tailwind3Copy();
    try {
      const css = path.join(dir, "src/app/globals.css");
      const cases = [
        // [stylesheet, status, system, token names]
        ["@tailwind base;\n:root { --brand: 18 52 86; }\n", "supported", "tailwindcss-v3", []],
        ["@tailwind base;\n:root { --surface: #ffffff; }\n", "supported", "tailwindcss-v3", ["surface"]],
        ["body { margin: 0 }\n", "unsupported", undefined, []],
      ];
      for (const [sheet, status, system, names] of cases) {
        fs.writeFileSync(css, sheet);
        const { manifest, tokens } = D.readDesignSystem(dir);
        assert.deepEqual([manifest.supportStatus, manifest.system, tokens.map((t) => t.name)], [status, system, names], sheet);
        if (names.length > 0) continue;
        // What the engine reads of the config is named, not called unread.
        assert.match(manifest.reason, /tailwind\.config\.js/, sheet);
        assert.match(manifest.reason, /colours and screens/, sheet);
        assert.doesNotMatch(manifest.reason, /does not read|v4/, sheet);
      }
    } finally {
      cleanup();
    }
  });
});

describe("Tailwind CSS 3 theme colours", () => {
  test("a config's colours are named as their utilities, custom properties taken from :root; colours only the page can resolve are left out", needsEnvironment(tailwind3Missing()), () => {
    const { dir, cleanup } = tailwind3Copy();
    try {
      fs.writeFileSync(
        path.join(dir, "tailwind.config.js"),
        `module.exports = { content: ["./src/**/*.tsx"], theme: { extend: { colors: {
          brand: { 500: "#3b82f6", 700: "#1d4ed8" },
          accent: { DEFAULT: "#f59e0b", soft: "oklch(0.9 0.1 90)" },
          glow: "rgb(var(--glow) / <alpha-value>)",
          ink: "rgb(var(--ink) / <alpha-value>)",
          primary: { DEFAULT: "hsl(var(--primary))", muted: "hsl(var(--primary-muted, 0 0% 50%) / <alpha-value>)" },
          fg: "rgb(var(--fg-rgb))",
          red: { 500: "#ff0000" },
          shade: ({ opacityValue }) => "rgba(0, 0, 0, " + opacityValue + ")",
        } } } };\n`,
      );
      // Custom properties of :root (also inside a layer) give a colour its value, as the page shows it in
      // the light scheme; the dark variant's don't, and an undeclared one leaves the colour out.
      fs.writeFileSync(
        path.join(dir, "src/app/globals.css"),
        `@tailwind base;\n@layer base {\n  :root { --ink: 18 52 86; --primary: 0 100% 50%; --fg-rgb: 0, 128, 0; }\n  .dark { --ink: 255 255 255; --primary: 240 100% 50%; }\n}\n`,
      );
      const colors = D.projectThemeColors(dir);
      const picked = Object.fromEntries(["brand-500", "brand-700", "accent", "accent-soft", "red-500", "red-600", "glow", "ink", "primary", "primary-muted", "fg", "shade"].map((n) => [n, colors[n]]));
      assert.deepEqual(picked, {
        "brand-500": "#3b82f6",
        "brand-700": "#1d4ed8",
        accent: "#f59e0b",
        "accent-soft": "oklch(0.9 0.1 90)",
        // The project's override wins over Tailwind's palette, the rest of which stays.
        "red-500": "#ff0000",
        "red-600": "#dc2626",
        glow: undefined,
        ink: "#123456",
        primary: "#ff0000",
        "primary-muted": "#808080",
        fg: "#008000",
        shade: undefined,
      });
      // A config that does not load, and a project without Tailwind CSS 3, have none.
      fs.writeFileSync(path.join(dir, "tailwind.config.js"), "module.exports = {\n");
      assert.equal(D.projectThemeColors(dir), undefined);
    } finally {
      cleanup();
    }
    const t = tempDir();
    try {
      writeTree(t.dir, { "app/globals.css": '@import "tailwindcss";\n' });
      assert.equal(D.projectThemeColors(t.dir), undefined);
    } finally {
      t.cleanup();
    }
  });
});

describe("google fonts", () => {
  const FONT_DATA = {
    Inter: { weights: ["100", "400", "variable"], styles: ["normal"], subsets: ["cyrillic", "latin"] },
    "Roboto Mono": { weights: ["400", "700", "variable"], subsets: ["latin"] },
    "Abril Fatface": { weights: ["400"], subsets: ["latin", "latin-ext"] },
  };

  test("the catalogue comes from the project's own Next.js", () => {
    const t = tempDir();
    try {
      writeTree(t.dir, {
        "node_modules/next/package.json": JSON.stringify({ name: "next", version: "16.0.0" }),
        "node_modules/next/dist/compiled/@next/font/dist/google/font-data.json": JSON.stringify(FONT_DATA),
      });
      assert.deepEqual(G.googleFontFamilies(t.dir).map((f) => [f.family, f.exportName]), [["Inter", "Inter"], ["Roboto Mono", "Roboto_Mono"], ["Abril Fatface", "Abril_Fatface"]]);
    } finally {
      t.cleanup();
    }
    const none = tempDir();
    try {
      assert.throws(() => G.googleFontFamilies(none.dir), /Next\.js is not installed/);
    } finally {
      none.cleanup();
    }
  });

  const font = (family) => ({ family, exportName: G.exportNameOf(family), ...FONT_DATA[family] });
  const LAYOUT = `import type { Metadata } from "next";
import "./globals.css";

export default function RootLayout({ children }) {
  return (
    <html lang="en">
      <body>{children}</body>
    </html>
  );
}
`;

  test("wiring a family into the root layout, then switching it", () => {
    const inter = W.wireGoogleFont(LAYOUT, "app/layout.tsx", "font-sans", font("Inter"));
    assert.ok(analyze(inter, "app/layout.tsx").ok);
    for (const piece of [`import { Inter } from "next/font/google";`, `const plivarFontSansRuntime = Inter({`, `variable: "--font-sans-runtime"`, "${plivarFontSansRuntime.variable}", `subsets: ["latin"]`]) assert.ok(inter.includes(piece), piece);
    assert.ok(inter.includes('<html className={`${plivarFontSansRuntime.variable}`} lang="en">'));
    assert.equal(W.wiredFamily(inter, "app/layout.tsx", "--font-sans-runtime"), "Inter");

    const abril = W.wireGoogleFont(inter, "app/layout.tsx", "font-sans", font("Abril Fatface"));
    assert.ok(abril.includes(`import { Abril_Fatface } from "next/font/google";`) && !abril.includes("Inter"), abril);
    assert.ok(abril.includes(`weight: ["400"]`), "a family without a variable weight names one");
    assert.equal(abril.match(/plivarFontSansRuntime\.variable/g).length, 1, "the class is not added twice");
    assert.equal(W.wiredFamily(abril, "app/layout.tsx", "--font-sans-runtime"), "Abril Fatface");
    assert.equal(W.wireGoogleFont(abril, "app/layout.tsx", "font-sans", font("Abril Fatface")), abril);
  });

  test("the variable joins whatever className <html> already has", () => {
    const cases = [
      [`<html className="dark">`, '<html className={`${plivarFontMonoRuntime.variable} dark`}>'],
      ["<html className={`a ${b}`}>", "<html className={`${plivarFontMonoRuntime.variable} a ${b}`}>"],
      [`<html className={theme}>`, '<html className={`${plivarFontMonoRuntime.variable} ${theme}`}>'],
    ];
    for (const [html, expected] of cases) {
      const out = W.wireGoogleFont(LAYOUT.replace(`<html lang="en">`, html).replace("export default", "const theme = 'x', b = 1;\nexport default"), "app/layout.tsx", "font-mono", font("Roboto Mono"));
      assert.ok(out.includes(expected), out);
    }
    assert.throws(() => W.wireGoogleFont(`export default function L() { return <body />; }`, "app/layout.tsx", "font-sans", font("Inter")), /no <html> element/);
  });
});
