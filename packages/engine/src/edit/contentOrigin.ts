import * as fs from "node:fs";
import * as path from "node:path";
import { AstNode, ElementSite, SKIP_KEYS, tagNameOf } from "../core/analyze";
import { ModuleResolver } from "../core/modules";
import { walkProjectTree } from "../core/paths";
import { pageFileForRoute } from "../project/navigator";
import { isChildrenSlot } from "./sourceEdits";

/**
 * Where the content an element renders in its slot is written, when that is
 * an MDX file rather than the element's own file. MDX compiles to elements
 * that carry no source id, so on the canvas they fall to the nearest
 * instrumented element: a layout's `<body>` around `{children}`, or the
 * element around `<Content />`. Naming the MDX file lets the app say what was
 * picked and open the file where its text lives.
 */
export interface ContentOrigin {
  /** Project-relative `.mdx` file, when it can be known. */
  file?: string;
  /** "MDX content of app/about/page.mdx", or of `<Content />` where the file can't be known. */
  description: string;
}

const MDX_COMPONENT_FACTORY = /^(use|get)MDXComponent$/;

function isLayoutFile(rel: string): boolean {
  return /(^|\/)(layout|template)\.(tsx|jsx|ts|js)$/.test(rel);
}

/** Names of component elements given no children among `node`'s direct children (`<Content />`). */
function childlessComponents(node: AstNode): string[] {
  const out: string[] = [];
  for (const c of node.children ?? []) {
    if (c.type !== "JSXElement") continue;
    const nameNode = c.openingElement.name;
    if (nameNode.type !== "JSXIdentifier" || !/^[A-Z]/.test(nameNode.name)) continue;
    const kids = (c.children ?? []).filter((k: AstNode) => !(k.type === "JSXText" && k.value.trim() === ""));
    if (kids.length === 0) out.push(tagNameOf(nameNode));
  }
  return out;
}

function walk(node: AstNode, visit: (n: AstNode) => void): void {
  if (!node || typeof node.type !== "string") return;
  visit(node);
  for (const key of Object.keys(node)) {
    if (SKIP_KEYS.has(key)) continue;
    const value = node[key];
    if (Array.isArray(value)) for (const v of value) walk(v, visit);
    else if (value && typeof value === "object") walk(value, visit);
  }
}

/** How `name` is bound in the file: an import of an `.mdx` module, or a contentlayer-style `useMDXComponent(code)`. */
function mdxBinding(ast: AstNode, name: string): { kind: "import"; specifier: string } | { kind: "factory" } | undefined {
  let found: { kind: "import"; specifier: string } | { kind: "factory" } | undefined;
  walk(ast, (n) => {
    if (found) return;
    if (n.type === "ImportDeclaration" && typeof n.source.value === "string" && n.source.value.endsWith(".mdx")) {
      if ((n.specifiers ?? []).some((s: AstNode) => s.local?.name === name)) found = { kind: "import", specifier: n.source.value };
    } else if (n.type === "VariableDeclarator" && n.id.type === "Identifier" && n.id.name === name && n.init?.type === "CallExpression") {
      const callee = n.init.callee;
      const calleeName = callee.type === "Identifier" ? callee.name : callee.type === "MemberExpression" && callee.property.type === "Identifier" ? callee.property.name : "";
      if (MDX_COMPONENT_FACTORY.test(calleeName)) found = { kind: "factory" };
    }
  });
  return found;
}

/** The folder contentlayer reads documents from (`contentDirPath`), when its config names one plainly. */
function contentlayerDir(root: string): string | undefined {
  for (const name of ["contentlayer.config.ts", "contentlayer.config.js", "contentlayer.config.mjs"]) {
    let text: string;
    try {
      text = fs.readFileSync(path.join(root, name), "utf8");
    } catch {
      continue;
    }
    const m = /contentDirPath\s*:\s*["'`]([^"'`$]+)["'`]/.exec(text);
    return m ? m[1].replace(/^\.\//, "").replace(/\/+$/, "") : undefined;
  }
  return undefined;
}

/** The one `.mdx` file named `<slug>.mdx` under `dir` (index.mdx in a `<slug>` folder counts too). */
function postFile(root: string, dir: string, slug: string): string | undefined {
  const matches: string[] = [];
  walkProjectTree(
    path.join(root, dir),
    {
      directory: (_rel, name) => !name.startsWith("."),
      file: (rel, entry) => {
        const file = dir ? `${dir}/${rel}` : rel;
        if (entry.isFile() && (entry.name === `${slug}.mdx` || (entry.name === "index.mdx" && path.basename(path.dirname(file)) === slug)))
          matches.push(file);
      },
    },
    8,
  );
  return matches.length === 1 ? matches[0] : undefined;
}

/** The route's last segment (decoded, when it still holds escapes): the slug a `/posts/[slug]` page renders. */
function lastSegment(route: string): string | undefined {
  const segments = route.split("?")[0].split("#")[0].split("/").filter(Boolean);
  if (segments.length === 0) return undefined;
  const last = segments[segments.length - 1];
  try {
    return decodeURIComponent(last);
  } catch {
    return last; // already decoded, with a "%" of its own
  }
}

/**
 * The MDX content `site` renders directly inside it, with `route` the address
 * the canvas shows (a layout's `{children}` is that route's page). Nothing
 * when its slot holds no MDX.
 */
export function contentOrigin(root: string, ast: AstNode, site: ElementSite, route: string | undefined, resolver: ModuleResolver): ContentOrigin | undefined {
  const children: AstNode[] = site.node.children ?? [];
  if (route !== undefined && isLayoutFile(site.file) && children.some((c) => c.type === "JSXExpressionContainer" && isChildrenSlot(c.expression))) {
    const page = pageFileForRoute(root, route);
    if (page?.endsWith(".mdx")) return { file: page, description: `MDX content of ${page}` };
  }
  for (const name of childlessComponents(site.node)) {
    const binding = mdxBinding(ast, name);
    if (!binding) continue;
    if (binding.kind === "import") {
      const resolved = resolver.resolve(site.file, binding.specifier);
      if (resolved.kind === "file") return { file: resolved.rel, description: `MDX content of ${resolved.rel}` };
      return { description: `MDX content of <${name} />` };
    }
    const dir = contentlayerDir(root);
    const slug = route !== undefined ? lastSegment(route) : undefined;
    const file = dir !== undefined && slug ? postFile(root, dir, slug) : undefined;
    return file ? { file, description: `MDX content of ${file}` } : { description: `MDX content of <${name} />` };
  }
  return undefined;
}
