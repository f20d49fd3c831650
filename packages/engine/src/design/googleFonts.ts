import * as fs from "node:fs";
import * as path from "node:path";
import { findNext } from "../devserver/nextProject";

/**
 * The Google font families the project's own Next.js knows, read from the
 * font metadata it ships for `next/font/google` (no network). The export name
 * of a family is its name with spaces as underscores, as `next/font/google`
 * maps it back.
 */

export interface GoogleFontOption {
  family: string;
  exportName: string;
}

export interface GoogleFontFamily extends GoogleFontOption {
  weights: string[];
  subsets: string[];
}

const DATA_FILE = path.join("dist", "compiled", "@next", "font", "dist", "google", "font-data.json");

let cache: { file: string; stamp: string; families: GoogleFontFamily[] } | undefined;

export function exportNameOf(family: string): string {
  return family.replace(/ /g, "_");
}

/** The families, in the order Next.js lists them; throws when the data is missing. */
export function googleFontFamilies(projectRoot: string): GoogleFontFamily[] {
  const next = findNext(projectRoot);
  if (!next) throw new Error("Next.js is not installed in this project, so its Google font list is not available.");
  const file = path.join(next.dir, DATA_FILE);
  let stamp: string;
  try {
    const st = fs.statSync(file);
    stamp = `${st.mtimeMs}:${st.size}`;
  } catch {
    throw new Error(`Next.js ${next.version} in this project does not ship the Google font list (${DATA_FILE} is missing).`);
  }
  if (cache?.file === file && cache.stamp === stamp) return cache.families;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  const data = JSON.parse(fs.readFileSync(file, "utf8")) as Record<string, any>;
  const families: GoogleFontFamily[] = [];
  for (const [family, meta] of Object.entries(data)) {
    const exportName = exportNameOf(family);
    if (!/^[A-Za-z_$][\w$]*$/.test(exportName)) continue;
    families.push({
      family,
      exportName,
      weights: Array.isArray(meta?.weights) ? meta.weights.map(String) : [],
      subsets: Array.isArray(meta?.subsets) ? meta.subsets.map(String) : [],
    });
  }
  cache = { file, stamp, families };
  return families;
}
