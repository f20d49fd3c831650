/**
 * The project's own tailwind-merge, when it has one. A `cn(…)` or
 * `twMerge(…)` call drops a class that a later class of the same kind
 * overrides, so where a class is written decides whether it shows at all:
 * class edits ask the merge the page will run before they choose a string.
 * Only the project's installed copy is used (its version knows the project's
 * Tailwind CSS); without one nothing is merged.
 */
import * as fs from "node:fs";
import { projectRequire } from "./tailwind3";

export type ClassMerge = (classes: string) => string;

const loaded = new Map<string, { file: string; stamp: number; merge?: ClassMerge }>();

function modifiedAt(file: string): number {
  try {
    return fs.statSync(file).mtimeMs;
  } catch {
    return -1;
  }
}

/** `twMerge` of the project's installed tailwind-merge, or undefined when it has none. */
export function projectClassMerge(root: string): ClassMerge | undefined {
  let file: string;
  try {
    file = projectRequire(root).resolve("tailwind-merge");
  } catch {
    loaded.delete(root);
    return undefined;
  }
  const stamp = modifiedAt(file);
  const known = loaded.get(root);
  if (known && known.file === file && known.stamp === stamp) return known.merge;
  let merge: ClassMerge | undefined;
  try {
    const module = projectRequire(root)(file);
    const twMerge = module?.twMerge ?? module?.default?.twMerge;
    if (typeof twMerge === "function") merge = (classes) => String(twMerge(classes));
  } catch {
    merge = undefined;
  }
  loaded.set(root, { file, stamp, merge });
  return merge;
}
