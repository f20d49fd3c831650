import type MagicString from "magic-string";
import type { AstNode } from "../core/analyze";
import { lineEnding } from "./layout";

/**
 * Adding and removing import specifiers with splices: an added name joins an
 * existing declaration of the same module when there is one, otherwise a new
 * line follows the last import; a removed name takes its comma with it, and a
 * declaration that loses its last name goes away with its line.
 */

export interface ImportNeed {
  local: string;
  /** "default", "*" or the exported name. */
  imported: string;
  /** Specifier as it is to be written in the file. */
  source: string;
}

function importDeclarations(ast: AstNode): AstNode[] {
  return (ast.program ?? ast).body.filter((s: AstNode) => s.type === "ImportDeclaration");
}

function specifierText(need: ImportNeed): string {
  return need.imported === need.local ? need.local : `${need.imported} as ${need.local}`;
}

function quoteOf(code: string, ast: AstNode): string {
  const first = importDeclarations(ast)[0];
  return first && code.charAt(first.source.start) === "'" ? "'" : '"';
}

function usesSemicolons(code: string, ast: AstNode): boolean {
  const decls = importDeclarations(ast);
  const last = decls[decls.length - 1];
  return last ? code.charAt(last.end - 1) === ";" : true;
}

export function importLine(need: ImportNeed, quote: string, semi: boolean): string {
  const q = `${quote}${need.source}${quote}`;
  const end = semi ? ";" : "";
  if (need.imported === "*") return `import * as ${need.local} from ${q}${end}`;
  if (need.imported === "default") return `import ${need.local} from ${q}${end}`;
  return `import { ${specifierText(need)} } from ${q}${end}`;
}

/**
 * Where new top-level code goes: after the last import, else after the
 * directives ("use client"), else at the top of the file.
 */
export function afterImports(code: string, ast: AstNode): { pos: number; lead: string; trail: string } {
  const program = ast.program ?? ast;
  const decls = importDeclarations(ast);
  const eol = lineEnding(code);
  if (decls.length > 0) return { pos: decls[decls.length - 1].end, lead: eol, trail: "" };
  const directives = program.directives ?? [];
  if (directives.length > 0) return { pos: directives[directives.length - 1].end, lead: eol + eol, trail: "" };
  return { pos: 0, lead: "", trail: code.length > 0 ? eol + eol : eol };
}

/** Adds the imports `needs` to the file; returns the local names added. */
export function addImports(s: MagicString, code: string, ast: AstNode, needs: ImportNeed[]): string[] {
  const decls = importDeclarations(ast).filter((d) => d.importKind !== "type" && d.importKind !== "typeof");
  const quote = quoteOf(code, ast);
  const semi = usesSemicolons(code, ast);
  const lines: string[] = [];
  const added: string[] = [];
  for (const need of needs) {
    added.push(need.local);
    if (need.imported !== "default" && need.imported !== "*") {
      const host = decls.find((d) => d.source.value === need.source && d.specifiers.length > 0 && !d.specifiers.some((sp: AstNode) => sp.type === "ImportNamespaceSpecifier"));
      if (host) {
        const named = host.specifiers.filter((sp: AstNode) => sp.type === "ImportSpecifier");
        if (named.length > 0) s.appendLeft(named[named.length - 1].end, `, ${specifierText(need)}`);
        else s.appendLeft(host.specifiers[0].end, `, { ${specifierText(need)} }`);
        continue;
      }
    }
    lines.push(importLine(need, quote, semi));
  }
  if (lines.length > 0) {
    const at = afterImports(code, ast);
    s.appendLeft(at.pos, at.lead + lines.join(lineEnding(code)) + at.trail);
  }
  return added;
}

/** Removes import specifiers (grouped by declaration) with their separators. */
export function removeImportSpecifiers(s: MagicString, code: string, specifiers: Array<{ specifier: AstNode; declaration: AstNode }>): void {
  const byDecl = new Map<AstNode, Set<AstNode>>();
  for (const { specifier, declaration } of specifiers) {
    if (!byDecl.has(declaration)) byDecl.set(declaration, new Set());
    byDecl.get(declaration)!.add(specifier);
  }
  for (const [decl, removed] of byDecl) {
    const all: AstNode[] = decl.specifiers;
    if (all.every((sp) => removed.has(sp))) {
      let end = decl.end;
      if (code[end] === "\r") end++;
      if (code[end] === "\n") end++;
      s.remove(decl.start, end);
      continue;
    }
    const named = all.filter((sp) => sp.type === "ImportSpecifier");
    const other = all.filter((sp) => sp.type !== "ImportSpecifier");
    const keptNamed = named.filter((sp) => !removed.has(sp));
    if (keptNamed.length === 0 && named.length > 0) {
      // `import D, { a, b } from` → `import D from`
      const close = code.indexOf("}", named[named.length - 1].end);
      s.remove(other[other.length - 1].end, close + 1);
    } else {
      for (let i = 0; i < named.length; ) {
        if (!removed.has(named[i])) {
          i++;
          continue;
        }
        let j = i;
        while (j + 1 < named.length && removed.has(named[j + 1])) j++;
        if (j + 1 < named.length) s.remove(named[i].start, named[j + 1].start);
        else s.remove(named[i - 1].end, named[j].end);
        i = j + 1;
      }
    }
    for (const sp of other) {
      if (!removed.has(sp)) continue;
      // `import D, { a } from` → `import { a } from`; `import D, * as NS` → `import * as NS`
      const next = all[all.indexOf(sp) + 1];
      const prev = all[all.indexOf(sp) - 1];
      if (next) {
        const brace = code.lastIndexOf("{", next.start);
        s.remove(sp.start, next.type === "ImportSpecifier" && brace > sp.end ? brace : next.start);
      } else if (prev) {
        // `import D, * as NS` → `import D`
        s.remove(prev.end, sp.end);
      }
    }
  }
}

/**
 * Swaps one import for another: when the old name's declaration imports from
 * the same module, its specifier is rewritten in place (so a declaration never
 * disappears under a name being added to it); otherwise the old specifier is
 * removed and the new one added.
 */
export function replaceImport(
  s: MagicString,
  code: string,
  ast: AstNode,
  old: { specifier: AstNode; declaration: AstNode },
  need: ImportNeed,
): void {
  const d = old.declaration;
  const sameModule = d.source.value === need.source && d.importKind !== "type" && old.specifier.type === "ImportSpecifier" && need.imported !== "default" && need.imported !== "*";
  if (sameModule) {
    s.overwrite(old.specifier.start, old.specifier.end, specifierText(need));
    return;
  }
  removeImportSpecifiers(s, code, [old]);
  addImports(s, code, ast, [need]);
}
