import { test, describe } from "node:test";
import * as assert from "node:assert/strict";
import { load } from "./helpers.mjs";

const { parseClasses } = load("tailwind/parseClasses.js");

/** [class string, section path, expected value] */
const TABLE = [
  ["flex", "layout.display", "flex"],
  ["hidden md:block", "layout.display", "hidden"],
  ["flex-col", "layout.direction", "col"],
  ["flex-row-reverse", "layout.direction", "row-reverse"],
  ["justify-between", "layout.justify", "between"],
  ["justify-items-center", "layout.justify", undefined],
  ["items-center", "layout.align", "center"],
  ["gap-4 gap-x-2", "layout.gap", "4"],
  ["p-4", "spacing.padding", { top: "4", right: "4", bottom: "4", left: "4" }],
  ["pt-2 p-4", "spacing.padding", { top: "2", right: "4", bottom: "4", left: "4" }],
  ["px-3 py-1", "spacing.padding", { top: "1", right: "3", bottom: "1", left: "3" }],
  ["mx-auto mt-[7px]", "spacing.margin", { top: "[7px]", right: "auto", left: "auto" }],
  ["-mt-2", "spacing.margin", {}],
  ["w-full h-[40px]", "sizing", { width: "full", height: "[40px]" }],
  ["size-7", "sizing", { width: "7", height: "7" }],
  ["min-w-0 max-w-5xl min-h-screen max-h-96", "sizing", { minWidth: "0", maxWidth: "5xl", minHeight: "screen", maxHeight: "96" }],
  ["text-3xl", "typography.fontSize", "3xl"],
  ["text-sm/6", "typography.fontSize", "sm/6"],
  ["text-[13px]", "typography.fontSize", "[13px]"],
  ["text-center", "typography.textAlign", "center"],
  ["font-semibold", "typography.fontWeight", "semibold"],
  ["font-mono", "typography.fontWeight", undefined],
  ["leading-tight", "typography.lineHeight", "tight"],
  ["text-slate-500", "colors.text", "slate-500"],
  ["text-muted-foreground", "colors.text", "muted-foreground"],
  ["text-[#333]", "colors.text", "[#333]"],
  ["text-ellipsis", "colors.text", undefined],
  ["border", "borders.width", "1"],
  ["border-2 border-red-500", "borders", { width: "2", color: "red-500" }],
  ["border-t-2 border-dashed", "borders", {}],
  ["border-border", "borders.color", "border"],
  ["rounded", "borders.radius", "DEFAULT"],
  ["rounded-xl", "borders.radius", "xl"],
  ["rounded-t-lg", "borders.radius", undefined],
  ["shadow", "effects.shadow", "DEFAULT"],
  ["shadow-lg", "effects.shadow", "lg"],
  ["blur backdrop-blur-md", "effects", { blur: "DEFAULT", backdropBlur: "md" }],
  ["backdrop-blur", "effects.backdropBlur", "DEFAULT"],
  ["opacity-50 overflow-hidden", "visibility", { opacity: "50", overflow: "hidden" }],
  ["overflow-x-auto", "visibility.overflow", undefined],
  ["hover:bg-red-500", "colors.backgroundInfo", { kind: "none", editable: true }],
  ["bg-blue-500", "colors.backgroundInfo", { kind: "namedSolid", value: "blue-500", fullClass: "bg-blue-500", editable: true }],
  ["bg-card/80", "colors.background", "card/80"],
  ["bg-[#ff0000]/50", "colors.backgroundInfo", { kind: "arbitrarySolid", value: "[#ff0000]/50", fullClass: "bg-[#ff0000]/50", editable: true }],
  ["bg-[oklch(0.7_0.1_200)]", "colors.backgroundInfo.kind", "arbitrarySolid"],
  ["bg-cover bg-[url(/hero.png)]", "colors.backgroundInfo.kind", "image"],
  ["bg-(--brand)", "colors.backgroundInfo.kind", "unsupported"],
  ["bg-cover bg-center", "colors.backgroundInfo.kind", "none"],
];

function at(obj, dotted) {
  return dotted.split(".").reduce((o, k) => (o === undefined ? undefined : o[k]), obj);
}

describe("parseClasses", () => {
  test("sections", () => {
    for (const [className, where, expected] of TABLE) {
      assert.deepEqual(at(parseClasses(className), where), expected, `${className} → ${where}`);
    }
  });

  describe("the class in effect on the canvas", () => {
    const light = (viewportWidth) => ({ viewportWidth, dark: false });
    const dark = (viewportWidth) => ({ viewportWidth, dark: true });
    // [class string, conditions, section path, expected value, expected in-effect variants as [token, variant, fields]]
    const cases = [
      ["text-3xl sm:text-4xl md:text-6xl", light(700), "typography.fontSize", "4xl", [["sm:text-4xl", "sm:", ["typography.fontSize"]]]],
      ["md:text-6xl text-3xl sm:text-4xl", light(1200), "typography.fontSize", "6xl", [["md:text-6xl", "md:", ["typography.fontSize"]]]],
      ["text-3xl sm:text-4xl md:text-6xl", light(500), "typography.fontSize", "3xl", []],
      ["text-3xl sm:text-4xl", undefined, "typography.fontSize", "3xl", []],
      ["text-muted-foreground sm:text-blue-700", light(800), "colors.text", "blue-700", [["sm:text-blue-700", "sm:", ["colors.text"]]]],
      ["text-3xl sm:text-4xl leading-9", light(800), "typography", { fontSize: "4xl", lineHeight: "9" }, [["sm:text-4xl", "sm:", ["typography.fontSize"]]]],
      ["text-gray-900 dark:text-gray-100", dark(400), "colors.text", "gray-100", [["dark:text-gray-100", "dark:", ["colors.text"]]]],
      ["text-gray-900 dark:text-gray-100", light(400), "colors.text", "gray-900", []],
      ["dark:bg-gray-900 md:bg-white bg-gray-50", dark(900), "colors.background", "gray-900", [["dark:bg-gray-900", "dark:", ["colors.background"]]]],
      ["bg-white md:dark:bg-black dark:bg-gray-800", dark(900), "colors.background", "black", [["md:dark:bg-black", "md:dark:", ["colors.background"]]]],
      ["bg-white hover:bg-gray-100 focus:bg-gray-200 group-hover:bg-gray-300", dark(2000), "colors.background", "white", []],
      ["p-4 sm:pt-2 md:px-8", light(900), "spacing.padding", { top: "2", right: "8", bottom: "4", left: "8" }, [["sm:pt-2", "sm:", ["spacing.padding.top"]], ["md:px-8", "md:", ["spacing.padding.right", "spacing.padding.left"]]]],
      ["flex max-md:hidden", light(600), "layout.display", "hidden", [["max-md:hidden", "max-md:", ["layout.display"]]]],
      ["flex max-md:hidden", light(800), "layout.display", "flex", []],
      ["w-full lg:w-1/2 sm:-mt-2", light(1100), "sizing.width", "1/2", [["lg:w-1/2", "lg:", ["sizing.width"]]]],
    ];
    test("breakpoints, dark and states", () => {
      for (const [className, conditions, where, expected, variants] of cases) {
        const r = parseClasses(className, conditions);
        const label = `${className} at ${JSON.stringify(conditions)}`;
        assert.deepEqual(at(r, where), expected, `${label} → ${where}`);
        assert.deepEqual(r.inEffectVariants.map((v) => [v.token, v.variant, v.fields.sort()]), variants.map(([t, v, f]) => [t, v, [...f].sort()]), label);
        assert.ok(r.inEffectVariants.every((v) => v.token === v.variant + v.utility), label);
        assert.deepEqual(r.raw, className.split(" "), "the raw tokens stay as written");
      }
    });

    test("a fullClass names the utility without its variants, so an edit finds it in the list", () => {
      const r = parseClasses("bg-white sm:bg-blue-500", light(700));
      assert.equal(r.colors.backgroundInfo.fullClass, "bg-blue-500");
    });

    test("the project's breakpoints and Tailwind CSS 3's order", () => {
      assert.equal(parseClasses("text-sm tablet:text-lg", { viewportWidth: 700, dark: false, breakpoints: { tablet: 600 } }).typography.fontSize, "lg");
      assert.equal(parseClasses("text-sm sm:text-lg", { viewportWidth: 700, dark: false, breakpoints: { sm: 800 } }).typography.fontSize, "sm");
      // Tailwind CSS 3 puts screens after dark; Tailwind CSS 4 the other way round.
      assert.equal(parseClasses("md:bg-white dark:bg-black", { viewportWidth: 900, dark: true, screensAfterDark: true }).colors.background, "white");
      assert.equal(parseClasses("md:bg-white dark:bg-black", { viewportWidth: 900, dark: true }).colors.background, "black");
    });
  });

  test("the answer always has all nine sections and the raw tokens in order", () => {
    const r = parseClasses("  flex\titems-center  hover:bg-red-500 ");
    assert.deepEqual(Object.keys(r).sort(), ["borders", "colors", "effects", "inEffectVariants", "layout", "raw", "sizing", "spacing", "typography", "visibility"]);
    assert.deepEqual(r.raw, ["flex", "items-center", "hover:bg-red-500"]);
    assert.deepEqual(r.spacing, { margin: {}, padding: {} });
    assert.deepEqual(parseClasses("").raw, []);
    // Optional values are left out rather than written as null.
    assert.ok(!JSON.stringify(parseClasses("p-2")).includes("null"));
  });

  test("an image background is not editable, with the reason the app looks for", () => {
    const info = parseClasses("p-4 bg-[url('/laboratory-grid.svg')]").colors.backgroundInfo;
    assert.equal(info.kind, "image");
    assert.equal(info.editable, false);
    assert.match(info.reason, /Background images/);
  });

  test("gradients", () => {
    const r = parseClasses("bg-gradient-to-r from-blue-500 via-[#abcdef] to-transparent from-10%");
    assert.deepEqual(r.colors.backgroundInfo, {
      kind: "gradient",
      value: "gradient-to-r",
      fullClass: "bg-gradient-to-r",
      editable: true,
      gradient: {
        direction: "to-r",
        directionClass: "bg-gradient-to-r",
        stops: [
          { role: "from", kind: "namedSolid", value: "blue-500", fullClass: "from-blue-500", editable: true },
          { role: "via", kind: "arbitrarySolid", value: "[#abcdef]", fullClass: "via-[#abcdef]", editable: true },
          { role: "to", kind: "namedSolid", value: "transparent", fullClass: "to-transparent", editable: true },
        ],
      },
    });
    assert.equal(r.colors.background, undefined);
    const v4 = parseClasses("bg-linear-to-br from-(--a) to-current");
    assert.equal(v4.colors.backgroundInfo.gradient.direction, "to-br");
    assert.deepEqual(v4.colors.backgroundInfo.gradient.stops.map((s) => [s.role, s.kind, s.editable, typeof s.reason]), [
      ["from", "unsupported", false, "string"],
      ["to", "unsupported", false, "string"],
    ]);
    const radial = parseClasses("bg-radial from-white to-black");
    assert.equal(radial.colors.backgroundInfo.kind, "gradient");
    assert.equal(radial.colors.backgroundInfo.editable, false);
    assert.equal(radial.colors.backgroundInfo.gradient.stops.length, 2);
  });

  test("a variant that tests the element counts when the canvas found it holds, and a class it beats is named", () => {
    // The large size of a shadcn-style Button, with a padding-left written into it.
    const lg = "inline-flex h-10 px-6 has-[>svg]:px-4 pl-2 data-[state=open]:font-bold";
    const canvas = { viewportWidth: 1280, dark: false };
    // [conditions, padding left, font weight, in-effect variant tokens, overridden]
    const cases = [
      [canvas, "2", undefined, [], undefined],
      [{ ...canvas, holding: ["has-[>svg]:"] }, "4", undefined, ["has-[>svg]:px-4"], [{ token: "px-6", by: ["has-[>svg]:px-4"] }, { token: "pl-2", by: ["has-[>svg]:px-4"] }]],
      [{ ...canvas, holding: ["has-[>svg]:", "data-[state=open]:"] }, "4", "bold", ["has-[>svg]:px-4", "data-[state=open]:font-bold"], [{ token: "px-6", by: ["has-[>svg]:px-4"] }, { token: "pl-2", by: ["has-[>svg]:px-4"] }]],
      [{ ...canvas, holding: ["has-[>svg]:"] }, "4", undefined, ["has-[>svg]:px-4"], undefined, "inline-flex h-10 px-6 pl-2 has-[>svg]:px-4 md:pl-3"],
    ];
    for (const [conditions, left, weight, variants, overridden, className = lg] of cases) {
      const r = parseClasses(className, conditions);
      if (className !== lg) {
        // A breakpoint is written after the element's own variants and wins over them.
        assert.equal(r.spacing.padding.left, "3", className);
        continue;
      }
      assert.equal(r.spacing.padding.left, left, JSON.stringify(conditions));
      assert.equal(r.typography.fontWeight, weight);
      assert.deepEqual(r.inEffectVariants.map((v) => v.token), variants);
      assert.deepEqual(r.overridden, overridden);
    }
    // A side written before its shorthand still shows: no side is taken for beaten.
    assert.equal(parseClasses("pt-2 p-4", canvas).overridden, undefined);
  });
});
