import * as fs from "node:fs";
import * as path from "node:path";
import type { DesignToken } from "../design/designSystem";
import type { ComponentGraph, DefinitionTarget } from "./ComponentGraph";
import type { ElementRecord } from "./ProjectModel";

/**
 * The records behind the inspector's scope display and promotion card: how
 * an element's source site renders (template context), and what an edit of
 * it could be promoted to (the component definition, design tokens).
 */

export interface TemplateDefinitionRecord {
  kind: string;
  resolution?: string;
  symbolName: string;
  file?: string;
  line?: number;
  col?: number;
  rootOid?: string;
  rootLine?: number;
  rootCol?: number;
  moduleSpecifier?: string;
  reason?: string;
}

export interface TemplateContextRecord {
  oid: string;
  template: { oid: string; file: string; line: number; col: number; component: string };
  scope: { kind: string; repeatedExpressionSummary?: string; reason?: string };
  definition?: TemplateDefinitionRecord;
}

export function definitionRecord(record: ElementRecord, target: DefinitionTarget): TemplateDefinitionRecord {
  if (target.kind === "external") {
    return {
      kind: "external",
      resolution: target.resolution,
      symbolName: record.tag,
      moduleSpecifier: target.specifier,
      reason: `<${record.tag}> is defined in the package "${target.specifier}", outside this project.`,
    };
  }
  if (target.kind === "unresolved") return { kind: "unresolved", symbolName: record.tag, reason: target.reason };
  const c = target.component;
  const symbolName = c.name === "default" ? record.tag : c.name;
  if (!c.root) return { kind: "unresolved", resolution: target.resolution, symbolName, file: target.file, line: c.line, col: c.col, reason: c.rootIssue };
  return { kind: "local", resolution: target.resolution, symbolName, file: target.file, line: c.line, col: c.col, rootOid: c.root.oid, rootLine: c.root.line, rootCol: c.root.col };
}

export function templateContext(record: ElementRecord, graph: ComponentGraph): TemplateContextRecord {
  const rep = graph.repetitionOf(record);
  const scope: TemplateContextRecord["scope"] = { kind: rep.kind };
  if (rep.summary) scope.repeatedExpressionSummary = rep.summary;
  if (rep.reason) scope.reason = rep.reason;
  const ctx: TemplateContextRecord = {
    oid: record.oid,
    template: { oid: record.oid, file: record.file, line: record.line, col: record.col, component: record.component },
    scope,
  };
  const target = graph.definitionOf(record);
  if (target) ctx.definition = definitionRecord(record, target);
  return ctx;
}

// ------------------------------------------------------------ promotion

export interface TokenOpportunity {
  property: string;
  tokenId: string;
  tokenName: string;
  matchedTokenName: string;
  sourceFile: string;
  projectUsageCount?: number;
  detail?: string;
}

export interface UnsupportedReason {
  id: string;
  title: string;
  detail: string;
  tone: string;
}

const PROPERTY_OF: Record<string, string> = { bg: "background", text: "text", border: "border", ring: "ring" };
const PALETTE = /^(slate|gray|zinc|neutral|stone|red|orange|amber|yellow|lime|green|emerald|teal|cyan|sky|blue|indigo|violet|purple|fuchsia|pink|rose|mauve|olive|mist|taupe)-(50|[1-9]00|950)$/;
const KEYWORD_COLORS = new Set(["transparent", "white", "black", "current", "inherit"]);

/** The token an edit of `token` lands in: along its links until an editable one. */
function sourceToken(token: DesignToken, tokens: DesignToken[]): { token: DesignToken; chain: DesignToken[] } {
  const chain = [token];
  let t = token;
  for (let depth = 0; depth < 5 && !t.editable && t.linkedVariableName; depth++) {
    const named = tokens.filter((x) => x.name === t.linkedVariableName && x.kind === "color");
    const next = named.find((x) => x.scopeTitle === t.scopeTitle) ?? named.find((x) => x.scopeTitle === "Light") ?? named[0];
    if (!next) break;
    t = next;
    chain.push(t);
  }
  return { token: t, chain };
}

/** Utility classes of a class string without variants (`hover:`) or `!`. */
function plainUtilities(className: string): string[] {
  return className.split(/\s+/).filter((t) => t.length > 0 && !t.startsWith("!") && !t.endsWith("!") && !/^-/.test(t) && !/:(?![^[]*\])/.test(t));
}

/** Counts colour utilities naming `name` in the project's JSX sources. */
export function projectColorUsage(root: string, files: string[], name: string): number {
  const escaped = name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const pattern = new RegExp(`(?<![\\w-])(?:[\\w-]+:)*!?(?:bg|text|border|ring|outline|fill|stroke|from|via|to|divide|placeholder|decoration|accent|caret|shadow|border-[xytrblse])-${escaped}(?:\\/[\\w.\\[\\]%]+)?(?![\\w-])`, "g");
  let count = 0;
  for (const rel of files) {
    try {
      count += (fs.readFileSync(path.join(root, rel), "utf8").match(pattern) ?? []).length;
    } catch {
      // vanished
    }
  }
  return count;
}

export function tokenPromotions(
  className: string,
  tokens: DesignToken[],
  usage: (name: string) => number,
): { opportunities: TokenOpportunity[]; reasons: UnsupportedReason[] } {
  const opportunities: TokenOpportunity[] = [];
  const reasons: UnsupportedReason[] = [];
  const colorTokens = tokens.filter((t) => t.kind === "color");
  for (const utility of plainUtilities(className)) {
    const m = /^(bg|text|border|ring)-(.+)$/.exec(utility);
    if (!m) continue;
    const property = PROPERTY_OF[m[1]];
    const value = m[2];
    const base = value.includes("[") ? undefined : value.replace(/\/[^/]*$/, "");
    if (base !== undefined && KEYWORD_COLORS.has(base)) continue;
    const themed = base !== undefined ? colorTokens.find((t) => t.name === `color-${base}`) ?? colorTokens.find((t) => t.name === base) : undefined;
    if (themed) {
      if (opportunities.some((o) => o.property === property)) continue;
      const { token, chain } = sourceToken(themed, tokens);
      opportunities.push({
        property,
        tokenId: token.id,
        tokenName: token.name,
        matchedTokenName: base!,
        sourceFile: token.sourceFile,
        projectUsageCount: usage(base!),
        detail: `${utility} reads ${chain.map((t) => `--${t.name} (${t.scopeTitle})`).join(", which resolves to ")} in ${token.sourceFile}.`,
      });
      continue;
    }
    if (value.startsWith("[") && /^\[(#|rgb|hsl|oklch|oklab|color:)/.test(value)) {
      reasons.push({ id: `token.${property}.arbitrary`, title: "One-off colour", detail: `${utility} is an arbitrary colour, not a design token of this project; edit it here or replace it with a token utility.`, tone: "unsupported" });
    } else if (base !== undefined && PALETTE.test(base)) {
      reasons.push({ id: `token.${property}.palette`, title: "Built-in palette colour", detail: `${utility} uses Tailwind's built-in palette, not a design token of this project.`, tone: "readOnly" });
    }
  }
  return { opportunities, reasons };
}
