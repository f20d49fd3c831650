import * as fs from "node:fs";
import * as path from "node:path";
import MagicString from "magic-string";
import type { AstNode, ElementSite } from "../core/analyze";
import type { ModuleResolver } from "../core/modules";
import { toPosix } from "../core/paths";
import type { Binding } from "../core/scope";
import { addImports, replaceImport, removeImportSpecifiers } from "./imports";
import { EditError, jsStringLiteral } from "./sourceEdits";
import type { LoadedFile } from "./structure";

/**
 * Images and icons: what an element shows as an image (`<img>` or
 * `next/image`) or an icon (a lucide-react component), whether the engine can
 * swap it, and the swaps themselves.
 */

export const IMAGE_EXTENSIONS = [".png", ".jpg", ".jpeg", ".webp", ".gif", ".avif", ".svg", ".ico", ".bmp"];
const NEXT_IMAGE_MODULES = new Set(["next/image", "next/legacy/image"]);
export const LUCIDE = "lucide-react";
const LUCIDE_MODULES = new Set([LUCIDE, "lucide-react/icons"]);
const OTHER_ICON_PACKAGES = [/^react-icons(\/|$)/, /^@heroicons\//, /^@tabler\/icons/, /^@radix-ui\/react-icons$/, /^@phosphor-icons\//, /^phosphor-react$/, /^react-feather$/, /^@mui\/icons-material/, /^lucide$/, /^@iconify\//];

export interface ImageEditTarget {
  kind: "supported-import" | "literal-source" | "unsupported-image" | "not-image";
  editable: boolean;
  currentAssetPath?: string;
  localName?: string;
  reason?: string;
}

export interface IconEditTarget {
  kind: "supported-import" | "inline-svg" | "unsupported-icon" | "not-icon";
  editable: boolean;
  provider?: string;
  currentIconName?: string;
  localName?: string;
  reason?: string;
}

function where(site: ElementSite): string {
  return `<${site.tag}> at ${site.file}:${site.line}:${site.col}`;
}

function tagBinding(file: LoadedFile, site: ElementSite): Binding | undefined {
  const root = site.tag.split(".")[0];
  return file.scopes.resolveAt(root, site.node.start);
}

function isImageFile(p: string): boolean {
  return IMAGE_EXTENSIONS.includes(path.extname(p).toLowerCase());
}

// ------------------------------------------------------------ images

interface ImageSource {
  target: ImageEditTarget;
  attr?: AstNode;
  /** The identifier that names the imported asset, and the import behind it. */
  ident?: AstNode;
  binding?: Binding;
}

function isNextImage(file: LoadedFile, site: ElementSite): boolean {
  if (site.isHost) return false;
  const b = tagBinding(file, site);
  return Boolean(b?.import && NEXT_IMAGE_MODULES.has(b.import.source) && b.import.imported === "default" && !site.tag.includes("."));
}

function imageSource(file: LoadedFile, site: ElementSite, resolver: ModuleResolver): ImageSource {
  if (site.tag !== "img" && !isNextImage(file, site)) return { target: { kind: "not-image", editable: false } };
  const attr = site.node.openingElement.attributes.find((a: AstNode) => a.type === "JSXAttribute" && a.name?.name === "src");
  const unsupported = (reason: string): ImageSource => ({ target: { kind: "unsupported-image", editable: false, reason }, attr });
  if (!attr?.value) return unsupported(`${where(site)} has no src attribute to change; add one in the source.`);
  let v = attr.value;
  if (v.type === "JSXExpressionContainer") v = v.expression;
  if (v.type === "StringLiteral") return { target: { kind: "literal-source", editable: true, currentAssetPath: v.value }, attr };
  if (v.type === "TemplateLiteral" && v.expressions.length === 0) return { target: { kind: "literal-source", editable: true, currentAssetPath: v.quasis[0].value.cooked ?? "" }, attr };
  // `src={asset}` (next/image) or `src={asset.src}` (a plain img needs the URL).
  const ident = v.type === "Identifier" ? v : v.type === "MemberExpression" && !v.computed && v.property.name === "src" && v.object.type === "Identifier" ? v.object : undefined;
  if (!ident) return unsupported(`The src of ${where(site)} is computed by an expression; change the image in the source.`);
  const binding = file.scopes.resolveAt(ident.name, ident.start);
  if (!binding?.import || binding.import.imported !== "default") {
    return unsupported(`The src of ${where(site)} comes from ${ident.name}, which is not an imported image file; change the image in the source.`);
  }
  const resolved = resolver.resolve(file.rel, binding.import.source);
  if (resolved.kind !== "file" || !isImageFile(resolved.rel)) {
    return unsupported(`${ident.name} is imported from "${binding.import.source}", which is not an image file of this project; change the image in the source.`);
  }
  return { target: { kind: "supported-import", editable: true, currentAssetPath: binding.import.source, localName: ident.name }, attr, ident, binding };
}

export function imageEditTarget(file: LoadedFile, site: ElementSite, resolver: ModuleResolver): ImageEditTarget {
  return imageSource(file, site, resolver).target;
}

/** A specifier that `fromRel` can import `assetRel` with, in the style of `original`. */
function assetSpecifier(resolver: ModuleResolver, fromRel: string, assetRel: string, original: string | undefined): string {
  if (original && !original.startsWith(".")) {
    // Keep an alias (`@/assets/x.svg`) when one reaches the new asset too.
    const slash = original.indexOf("/");
    if (slash > 0) {
      const prefix = original.slice(0, slash + 1);
      for (let cut = assetRel.indexOf("/"); cut >= 0; cut = assetRel.indexOf("/", cut + 1)) {
        const candidate = prefix + assetRel.slice(cut + 1);
        const r = resolver.resolve(fromRel, candidate);
        if (r.kind === "file" && r.rel === assetRel) return candidate;
      }
    }
  }
  let rel = toPosix(path.relative(path.dirname(fromRel), assetRel));
  if (!rel.startsWith(".")) rel = `./${rel}`;
  return rel;
}

function freeName(file: LoadedFile, base: string): string {
  const cleaned = base.replace(/[^A-Za-z0-9]+(.)?/g, (_m, c: string | undefined) => (c ? c.toUpperCase() : "")).replace(/^[^A-Za-z_$]+/, "");
  const stem = (cleaned ? cleaned[0].toLowerCase() + cleaned.slice(1) : "asset") + "Image";
  let name = stem;
  for (let i = 2; file.scopes.program.lookup(name) || new RegExp(`\\b${name}\\b`).test(file.code); i++) name = `${stem}${i}`;
  return name;
}

function quoteOf(code: string, node: AstNode): '"' | "'" {
  return code.charAt(node.start) === "'" ? "'" : '"';
}

/** The file with the element's image pointing at the project file `assetRel`. */
export function swapImage(file: LoadedFile, site: ElementSite, assetRel: string, resolver: ModuleResolver, root: string): { code: string; noop: boolean } {
  if (!isImageFile(assetRel)) throw new EditError(`${assetRel} is not an image file (${IMAGE_EXTENSIONS.join(", ")}).`, 400);
  let stat: fs.Stats;
  try {
    stat = fs.statSync(path.join(root, assetRel));
  } catch {
    throw new EditError(`The image ${assetRel} does not exist in the project.`, 404);
  }
  if (!stat.isFile()) throw new EditError(`${assetRel} is not a file.`, 400);
  const src = imageSource(file, site, resolver);
  if (!src.target.editable) throw new EditError(src.target.reason ?? `${where(site)} is not an image the engine can change.`, 422);
  const s = new MagicString(file.code);
  const nextImage = isNextImage(file, site);
  if (src.target.kind === "supported-import") {
    const b = src.binding!;
    const now = resolver.resolve(file.rel, b.import!.source);
    if (now.kind === "file" && now.rel === assetRel) return { code: file.code, noop: true };
    const spec = assetSpecifier(resolver, file.rel, assetRel, b.import!.source);
    if (file.scopes.uses(b).length === 1) {
      const lit = b.import!.declaration.source;
      s.overwrite(lit.start, lit.end, jsStringLiteral(spec, quoteOf(file.code, lit)));
    } else {
      // The import serves other elements too: this one gets its own.
      const name = freeName(file, path.basename(assetRel, path.extname(assetRel)));
      addImports(s, file.code, file.ast, [{ local: name, imported: "default", source: spec }]);
      s.overwrite(src.ident!.start, src.ident!.end, name);
    }
    return { code: s.toString(), noop: false };
  }
  // A literal: files under public/ are served at their path; others are imported.
  const attr = src.attr!;
  const underPublic = assetRel.startsWith("public/");
  if (underPublic) {
    const url = "/" + assetRel.slice("public/".length);
    if (url === src.target.currentAssetPath) return { code: file.code, noop: true };
    const v = attr.value.type === "JSXExpressionContainer" ? attr.value.expression : attr.value;
    if (v.type === "TemplateLiteral") s.overwrite(v.start, v.end, jsStringLiteral(url, '"'));
    else if (attr.value.type === "StringLiteral" && !url.includes('"')) s.overwrite(v.start, v.end, `"${url}"`);
    else s.overwrite(v.start, v.end, jsStringLiteral(url, quoteOf(file.code, v)));
    return { code: s.toString(), noop: false };
  }
  const name = freeName(file, path.basename(assetRel, path.extname(assetRel)));
  addImports(s, file.code, file.ast, [{ local: name, imported: "default", source: assetSpecifier(resolver, file.rel, assetRel, undefined) }]);
  s.overwrite(attr.value.start, attr.value.end, nextImage ? `{${name}}` : `{${name}.src}`);
  return { code: s.toString(), noop: false };
}

// ------------------------------------------------------------ icons

/** How a project module another one imports is read: the icons object a member tag reaches may live there. */
export interface ProjectModules {
  resolver: ModuleResolver;
  /** The parsed project file, or none when it cannot be read. */
  load: (rel: string) => LoadedFile | undefined;
}

/**
 * What an imported name gives as an icon, `label` naming it in reasons; the
 * element's tag is `localName`, none for a member of an icons object, which
 * a swap replaces with the new icon's own name.
 */
function importedIcon(imp: { source: string; imported: string }, label: string, localName?: string): IconEditTarget | undefined {
  if (LUCIDE_MODULES.has(imp.source)) {
    if (imp.imported === "*" || imp.imported === "default") {
      return { kind: "unsupported-icon", editable: false, provider: LUCIDE, reason: `${label} reaches lucide-react through ${imp.imported === "*" ? "a namespace import" : "a default import"}; import the icon by name to swap it here.` };
    }
    if (!/^[A-Z]/.test(imp.imported) || ["Icon", "DynamicIcon", "LucideProvider"].includes(imp.imported)) {
      return { kind: "unsupported-icon", editable: false, provider: LUCIDE, reason: `${imp.imported} is not a single lucide-react icon; change it in the source.` };
    }
    return { kind: "supported-import", editable: true, provider: LUCIDE, currentIconName: imp.imported, ...(localName ? { localName } : {}) };
  }
  if (OTHER_ICON_PACKAGES.some((p) => p.test(imp.source))) {
    return { kind: "unsupported-icon", editable: false, reason: `${label} is an icon from "${imp.source}"; only lucide-react icons can be swapped here.` };
  }
  return undefined;
}

function unwrapped(node: AstNode | undefined): AstNode | undefined {
  let n = node;
  while (n && (n.type === "TSAsExpression" || n.type === "TSSatisfiesExpression" || n.type === "ParenthesizedExpression" || n.type === "TSNonNullExpression")) n = n.expression;
  return n;
}

function drawsSvg(node: AstNode): boolean {
  if (!node || typeof node.type !== "string") return false;
  if (node.type === "JSXElement") {
    const n = node.openingElement.name;
    if (n.type === "JSXIdentifier" && n.name === "svg") return true;
  }
  for (const key of Object.keys(node)) {
    if (key === "loc" || key.endsWith("Comments")) continue;
    const v = node[key];
    if (Array.isArray(v) ? v.some((c) => drawsSvg(c)) : v && typeof v.type === "string" && drawsSvg(v)) return true;
  }
  return false;
}

/**
 * `<Icons.check />`: a member of an object of icons (the `components/icons.tsx`
 * convention, `export const Icons = { check: Check, logo: (p) => <svg …/> }`),
 * declared in this file or in the project module it is imported from. What
 * the member holds decides: a lucide-react icon is swapped here, in this
 * element alone; anything else of an icon's is said, anything else is no icon.
 */
function iconObjectMember(file: LoadedFile, site: ElementSite, modules: ProjectModules | undefined): IconEditTarget | undefined {
  const [objectName, member, ...rest] = site.tag.split(".");
  if (!member || rest.length > 0) return undefined;
  const b = tagBinding(file, site);
  if (!b) return undefined;
  let home = file;
  let exportedName = objectName;
  if (b.import) {
    if (!modules || b.import.imported === "*") return undefined;
    const resolved = modules.resolver.resolve(file.rel, b.import.source);
    const loaded = resolved.kind === "file" ? modules.load(resolved.rel) : undefined;
    if (!loaded) return undefined;
    home = loaded;
    exportedName = b.import.imported;
  }
  const object = b.import ? exportedObject(home, exportedName) : declaredObject(home, b);
  if (!object) return undefined;
  const property = object.properties.find((p: AstNode) => (p.type === "ObjectProperty" || p.type === "ObjectMethod") && !p.computed && (p.key.type === "Identifier" ? p.key.name : p.key.value) === member);
  if (!property) return undefined;
  const label = `${site.tag} (in ${home.rel})`;
  const value = property.type === "ObjectMethod" ? property : unwrapped(property.value);
  if (value?.type === "Identifier") {
    const held = home.scopes.resolveAt(value.name, value.start);
    return held?.import ? importedIcon(held.import, label) : undefined;
  }
  if (value?.type === "MemberExpression" && !value.computed && value.object.type === "Identifier") {
    // `Lucide.Sun`: an icon reached through the module object.
    const held = home.scopes.resolveAt(value.object.name, value.object.start);
    if (held?.import) return importedIcon({ source: held.import.source, imported: held.import.imported === "default" ? "default" : "*" }, label);
  }
  if (value && /Function/.test(value.type) && drawsSvg(value.body)) {
    return { kind: "inline-svg", editable: false, reason: `${site.tag} is an SVG drawn inline in ${home.rel}; replace it there with an icon component, or use a lucide-react icon here, to swap it.` };
  }
  return undefined;
}

/** The object literal `name` is declared as, at the top level of `file`. */
function declaredObject(file: LoadedFile, b: Binding): AstNode | undefined {
  const declarator = file.parents.get(b.id);
  if (declarator?.type !== "VariableDeclarator" || declarator.id !== b.id) return undefined;
  const init = unwrapped(declarator.init);
  return init?.type === "ObjectExpression" ? init : undefined;
}

/** The object literal `file` exports as `exported`. */
function exportedObject(file: LoadedFile, exported: string): AstNode | undefined {
  let local = exported === "default" ? undefined : exported;
  for (const statement of file.ast.program.body) {
    if (statement.type === "ExportDefaultDeclaration" && exported === "default") {
      const d = unwrapped(statement.declaration);
      if (d?.type === "ObjectExpression") return d;
      if (d?.type === "Identifier") local = d.name;
    }
    if (statement.type === "ExportNamedDeclaration" && !statement.source) {
      for (const spec of statement.specifiers ?? []) {
        const name = spec.exported.type === "Identifier" ? spec.exported.name : spec.exported.value;
        if (name === exported) local = spec.local.name;
      }
    }
  }
  const b = local ? file.scopes.program.bindings.get(local) : undefined;
  return b && !b.import ? declaredObject(file, b) : undefined;
}

export function iconEditTarget(file: LoadedFile, site: ElementSite, modules?: ProjectModules): IconEditTarget {
  if (site.tag === "svg") {
    return { kind: "inline-svg", editable: false, reason: `${where(site)} is an SVG drawn inline; replace it with an icon component in the source to swap it here.` };
  }
  if (site.isHost) return { kind: "not-icon", editable: false };
  const b = tagBinding(file, site);
  if (site.tag.includes(".") && !(b?.import && (LUCIDE_MODULES.has(b.import.source) || OTHER_ICON_PACKAGES.some((p) => p.test(b.import!.source))))) {
    return iconObjectMember(file, site, modules) ?? { kind: "not-icon", editable: false };
  }
  if (!b?.import) return { kind: "not-icon", editable: false };
  const imp = site.tag.includes(".") && LUCIDE_MODULES.has(b.import.source) && b.import.imported !== "default" ? { ...b.import, imported: "*" } : b.import;
  return importedIcon(imp, where(site), b.name) ?? { kind: "not-icon", editable: false };
}

/** The file with the element's lucide icon replaced by `iconName`. */
export function swapIcon(file: LoadedFile, site: ElementSite, iconName: string, modules?: ProjectModules): { code: string; noop: boolean } {
  const target = iconEditTarget(file, site, modules);
  if (!target.editable) throw new EditError(target.reason ?? `${where(site)} is not an icon the engine can swap.`, 422);
  if (target.currentIconName === iconName) return { code: file.code, noop: true };
  const b = tagBinding(file, site)!;
  const opening = site.node.openingElement;
  const closing = site.node.closingElement;
  const s = new MagicString(file.code);
  const program = file.scopes.program;
  if (site.tag.includes(".")) {
    // A member of the project's icons object: this element alone takes the
    // new icon, imported by name; the object and its other users stay.
    const already = [...program.bindings.values()].find((x) => x.import && LUCIDE_MODULES.has(x.import.source) && x.import.imported === iconName && !x.import.typeOnly);
    let local = already?.name ?? iconName;
    if (!already && program.bindings.has(local)) local = `${iconName}Icon`;
    if (!already && program.bindings.has(local)) throw new EditError(`${file.rel} already uses the names ${iconName} and ${local}; rename one to swap in this icon.`, 422);
    s.overwrite(opening.name.start, opening.name.end, local);
    if (closing) s.overwrite(closing.name.start, closing.name.end, local);
    if (!already) addImports(s, file.code, file.ast, [{ local, imported: iconName, source: LUCIDE }]);
    return { code: s.toString(), noop: false };
  }
  const imp = b.import!;
  const onlyThisElement = file.scopes.uses(b).every((u) => u.node.start >= site.node.start && u.node.end <= site.node.end);
  if (b.name !== imp.imported && onlyThisElement && imp.specifier.type === "ImportSpecifier") {
    // `TrendingUp as Up` used here alone: the alias stays, the icon behind it changes.
    s.overwrite(imp.specifier.imported.start, imp.specifier.imported.end, iconName);
    return { code: s.toString(), noop: false };
  }
  const already = [...program.bindings.values()].find((x) => x.import && LUCIDE_MODULES.has(x.import.source) && x.import.imported === iconName && !x.import.typeOnly);
  let local = already?.name ?? iconName;
  if (!already && program.bindings.has(local) && !(onlyThisElement && local === b.name)) local = `${iconName}Icon`;
  if (!already && program.bindings.has(local)) throw new EditError(`${file.rel} already uses the names ${iconName} and ${local}; rename one to swap in this icon.`, 422);
  s.overwrite(opening.name.start, opening.name.end, local);
  if (closing) s.overwrite(closing.name.start, closing.name.end, local);
  const need = { local, imported: iconName, source: imp.source };
  if (already) {
    if (onlyThisElement) removeImportSpecifiers(s, file.code, [{ specifier: imp.specifier, declaration: imp.declaration }]);
  } else if (onlyThisElement) {
    replaceImport(s, file.code, file.ast, { specifier: imp.specifier, declaration: imp.declaration }, need);
  } else {
    addImports(s, file.code, file.ast, [need]);
  }
  return { code: s.toString(), noop: false };
}

// ------------------------------------------------------------ catalogue

let iconCache: { file: string; stamp: string; icons: string[]; all: Set<string> } | undefined;

/**
 * The icon names of the project's installed lucide-react: the icons its
 * type declarations list one by one (aliases such as `BellIcon` left out),
 * or, when those cannot be read, every capitalised export of its module.
 */
export function lucideCatalog(root: string): { icons: string[]; all: Set<string> } {
  let pkgJson: string;
  try {
    pkgJson = require.resolve("lucide-react/package.json", { paths: [root] });
  } catch {
    throw new EditError("lucide-react is not installed in this project; install it to browse its icons.", 404);
  }
  const dir = path.dirname(pkgJson);
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  const pkg = JSON.parse(fs.readFileSync(pkgJson, "utf8")) as any;
  const typesFile = path.join(dir, pkg.types ?? pkg.typings ?? "dist/lucide-react.d.ts");
  const moduleFile = path.join(dir, pkg.module ?? "dist/esm/lucide-react.js");
  const stampOf = (f: string): string => {
    try {
      const st = fs.statSync(f);
      return `${st.mtimeMs}:${st.size}`;
    } catch {
      return "missing";
    }
  };
  const stamp = `${stampOf(typesFile)}|${stampOf(moduleFile)}`;
  if (iconCache?.file === dir && iconCache.stamp === stamp) return iconCache;
  const all = new Set<string>();
  let declared: string[] = [];
  try {
    const types = fs.readFileSync(typesFile, "utf8");
    declared = [...types.matchAll(/^declare const ([A-Z][A-Za-z0-9_]*): LucideIcon;$/gm)].map((m) => m[1]);
    for (const m of types.matchAll(/\b([A-Z][A-Za-z0-9_]*) as ([A-Z][A-Za-z0-9_]*)\b/g)) all.add(m[2]);
  } catch {
    declared = [];
  }
  try {
    const mod = fs.readFileSync(moduleFile, "utf8");
    for (const m of mod.matchAll(/\bas ([A-Z][A-Za-z0-9_]*)\b/g)) all.add(m[1]);
  } catch {
    // types alone will do
  }
  for (const d of declared) all.add(d);
  for (const x of ["Icon", "DynamicIcon", "LucideProvider"]) all.delete(x);
  const icons = (declared.length > 0 ? [...new Set(declared)] : [...all].filter((n) => !/Icon$/.test(n) && !/^Lucide/.test(n))).sort();
  iconCache = { file: dir, stamp, icons, all };
  return iconCache;
}
