import * as fs from "node:fs";
import * as path from "node:path";
import MagicString from "magic-string";
import type { AstNode } from "../core/analyze";
import { addImports, afterImports, removeImportSpecifiers } from "../edit/imports";
import { lineEnding } from "../edit/layout";
import { loadFile } from "../edit/structure";
import { EditError, templateLiteralBody } from "../edit/sourceEdits";
import type { GoogleFontFamily } from "./googleFonts";

/**
 * Wiring a Google font into the root layout for a font-family token: the
 * layout imports the family from `next/font/google`, keeps it in a constant
 * named after the token (`--font-sans` → `plivarFontSansRuntime`) whose
 * `variable` is `--font-sans-runtime`, and puts that variable's class on
 * `<html>`; the token then reads `var(--font-sans-runtime)`.
 */

export const GOOGLE_MODULE = "next/font/google";

export function runtimeVariable(tokenName: string): string {
  return `--${tokenName}-runtime`;
}

export function runtimeConstName(tokenName: string): string {
  const words = tokenName.split(/[^A-Za-z0-9]+/).filter(Boolean);
  return `plivar${words.map((w) => w[0].toUpperCase() + w.slice(1)).join("")}Runtime`;
}

const LAYOUT_CANDIDATES = ["app", "src/app"].flatMap((dir) => ["tsx", "jsx", "js", "ts"].map((ext) => `${dir}/layout.${ext}`));

export function rootLayout(root: string): string | undefined {
  return LAYOUT_CANDIDATES.find((rel) => fs.existsSync(path.join(root, rel)));
}

interface FontConst {
  declarator: AstNode;
  call: AstNode;
  /** The imported export name of the callee. */
  exportName: string;
  variable?: string;
}

/** Top-level `const x = Family({ … })` calls of `next/font/google` functions. */
function fontConsts(file: ReturnType<typeof loadFile>): FontConst[] {
  const out: FontConst[] = [];
  for (const statement of (file.ast.program ?? file.ast).body) {
    const decl = statement.type === "ExportNamedDeclaration" ? statement.declaration : statement;
    if (decl?.type !== "VariableDeclaration") continue;
    for (const d of decl.declarations) {
      const call = d.init;
      if (d.id.type !== "Identifier" || call?.type !== "CallExpression" || call.callee.type !== "Identifier") continue;
      const binding = file.scopes.program.lookup(call.callee.name);
      if (binding?.kind !== "import" || binding.import?.source !== GOOGLE_MODULE) continue;
      const options = call.arguments[0];
      const variableProp = options?.type === "ObjectExpression" ? options.properties.find((p: AstNode) => p.type === "ObjectProperty" && !p.computed && (p.key.name === "variable" || p.key.value === "variable")) : undefined;
      out.push({ declarator: d, call, exportName: binding.import.imported, variable: variableProp?.value?.type === "StringLiteral" ? variableProp.value.value : undefined });
    }
  }
  return out;
}

/** The Google family the layout loads into CSS variable `cssVariable`, if any. */
export function wiredFamily(code: string, rel: string, cssVariable: string): string | undefined {
  let file;
  try {
    file = loadFile(rel, code);
  } catch {
    return undefined;
  }
  const found = fontConsts(file).find((c) => c.variable === cssVariable);
  return found ? found.exportName.replace(/_/g, " ") : undefined;
}

function optionsText(font: GoogleFontFamily, cssVariable: string): string {
  const lines: string[] = [];
  if (font.subsets.length > 0) lines.push(`  subsets: [${JSON.stringify(font.subsets.includes("latin") ? "latin" : font.subsets[0])}],`);
  else lines.push("  preload: false,");
  if (!font.weights.includes("variable") && font.weights.length > 0) lines.push(`  weight: [${JSON.stringify(font.weights.includes("400") ? "400" : font.weights[0])}],`);
  lines.push(`  variable: ${JSON.stringify(cssVariable)},`);
  return `{\n${lines.join("\n")}\n}`;
}

/** The root layout with the family loaded for `tokenName` and its variable on `<html>`. */
export function wireGoogleFont(code: string, rel: string, tokenName: string, font: GoogleFontFamily): string {
  const file = loadFile(rel, code);
  const cssVariable = runtimeVariable(tokenName);
  const constName = runtimeConstName(tokenName);
  const s = new MagicString(code);

  // The callee: the family's import when the layout has one, else a new import.
  const program = file.scopes.program;
  let local = font.exportName;
  const existing = [...program.bindings.values()].find((b) => b.kind === "import" && b.import?.source === GOOGLE_MODULE && b.import.imported === font.exportName && !b.import.typeOnly);
  if (existing) local = existing.name;
  else {
    if (program.bindings.has(local)) local = `${font.exportName}Font`;
    if (program.bindings.has(local)) throw new EditError(`The root layout ${rel} already uses the names ${font.exportName} and ${local}; rename one to wire in the font.`, 422);
  }

  const call = `${local}(${optionsText(font, cssVariable)})`;
  const current = fontConsts(file).find((c) => c.declarator.id.name === constName);
  let imported = Boolean(existing);
  if (current) {
    s.overwrite(current.call.start, current.call.end, call);
    const old = program.lookup(current.call.callee.name);
    if (old?.import && old.name !== local && file.scopes.uses(old).length === 1) {
      if (!imported) {
        // The previous family's specifier becomes the new one.
        s.overwrite(old.import.specifier.start, old.import.specifier.end, local === font.exportName ? local : `${font.exportName} as ${local}`);
        imported = true;
      } else {
        removeImportSpecifiers(s, code, [{ specifier: old.import.specifier, declaration: old.import.declaration }]);
      }
    }
  } else if (program.bindings.has(constName)) {
    throw new EditError(`The root layout ${rel} declares ${constName} for something else; rename it to wire in the font.`, 422);
  }
  if (!imported) addImports(s, code, file.ast, [{ local, imported: font.exportName, source: GOOGLE_MODULE }]);
  if (!current) {
    const at = afterImports(code, file.ast);
    const eol = lineEnding(code);
    s.appendLeft(at.pos, `${at.pos > 0 ? eol + eol : ""}const ${constName} = ${call};${at.pos > 0 ? "" : eol + eol}`);
  }

  // The variable's class on <html>.
  const html = file.elements.find((e) => e.tag === "html");
  if (!html) throw new EditError(`The root layout ${rel} has no <html> element to carry the font variable.`, 422);
  const use = `\${${constName}.variable}`;
  const attr = html.node.openingElement.attributes.find((a: AstNode) => a.type === "JSXAttribute" && a.name?.name === "className");
  if (!attr) {
    s.appendLeft(html.nameEnd, ` className={\`${use}\`}`);
  } else if (attr.value?.type === "StringLiteral") {
    s.overwrite(attr.value.start, attr.value.end, `{\`${use}${attr.value.value ? " " + templateLiteralBody(attr.value.value) : ""}\`}`);
  } else if (attr.value?.type === "JSXExpressionContainer") {
    const e = attr.value.expression;
    if (e.type === "StringLiteral") s.overwrite(e.start, e.end, `\`${use}${e.value ? " " + templateLiteralBody(e.value) : ""}\``);
    else if (e.type === "TemplateLiteral") {
      if (!code.slice(e.start, e.end).includes(use)) s.appendLeft(e.start + 1, `${use} `);
    } else s.overwrite(e.start, e.end, `\`${use} \${${code.slice(e.start, e.end)}}\``);
  } else {
    throw new EditError(`The className of <html> in ${rel} has no value; give it a string first.`, 422);
  }
  return s.toString();
}
