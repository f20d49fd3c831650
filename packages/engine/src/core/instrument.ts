import MagicString from "magic-string";
import { analyze, ElementSite } from "./analyze";
import { sourceVersion } from "./oid";

export const INSTRUMENT_ATTRIBUTES = ["data-oid", "data-oid-version", "data-file", "data-line", "data-col", "data-component"] as const;

export interface InstrumentResult {
  code: string;
  map: ReturnType<MagicString["generateMap"]>;
  elements: ElementSite[];
}

function existingAttributes(site: ElementSite): Set<string> {
  const names = new Set<string>();
  for (const attr of site.node.openingElement.attributes ?? []) {
    if (attr.type === "JSXAttribute" && attr.name?.type === "JSXIdentifier") names.add(attr.name.name);
  }
  return names;
}

/**
 * The attributes for one element. `data-oid-version` names the version of
 * the file the oid was taken from (see `sourceVersion`). `data-component` names components only
 * (`Card`, `TrendingUp`): it travels to the DOM through the component's
 * spread props and labels the node there; a host element carries none, so
 * the canvas labels it by its tag.
 */
export function attributeText(site: ElementSite, version: string, skip: Set<string> = new Set()): string {
  const values: Record<string, string | undefined> = {
    "data-oid": `"${site.oid}"`,
    "data-oid-version": `"${version}"`,
    "data-file": `{${JSON.stringify(site.file)}}`,
    "data-line": `"${site.line}"`,
    "data-col": `"${site.col}"`,
    "data-component": site.isHost ? undefined : `{${JSON.stringify(site.component)}}`,
  };
  let text = "";
  for (const name of INSTRUMENT_ATTRIBUTES) if (!skip.has(name) && values[name] !== undefined) text += ` ${name}=${values[name]}`;
  return text;
}

/**
 * Adds the source attributes to every JSX element of one file. Returns null
 * when the file does not parse: the caller hands the source on unchanged so
 * that the dev server reports the error in its own words.
 */
export function instrument(source: string, relFile: string, sourceFileName?: string): InstrumentResult | null {
  const analysis = analyze(source, relFile);
  if (!analysis.ok) return null;
  const s = new MagicString(source);
  const version = sourceVersion(relFile, source);
  for (const site of analysis.elements) {
    if (site.isFragment) continue;
    s.appendLeft(site.nameEnd, attributeText(site, version, existingAttributes(site)));
  }
  return {
    code: s.toString(),
    map: s.generateMap({ hires: "boundary", source: sourceFileName ?? relFile, includeContent: true }),
    elements: analysis.elements,
  };
}
