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

  test("the answer always has all nine sections and the raw tokens in order", () => {
    const r = parseClasses("  flex\titems-center  hover:bg-red-500 ");
    assert.deepEqual(Object.keys(r).sort(), ["borders", "colors", "effects", "layout", "raw", "sizing", "spacing", "typography", "visibility"]);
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
});
