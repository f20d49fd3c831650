import * as fs from "node:fs";
import * as path from "node:path";

/** Why a folder cannot be served, in words a user can act on. */
export class ProjectFolderError extends Error {}

/**
 * Checks that `root` holds a Next.js app before the engine writes anything
 * into it: a readable folder with a readable package.json that is valid JSON
 * and lists `next` among its dependencies. Throws ProjectFolderError naming
 * the first problem found.
 */
export function checkProjectFolder(root: string): void {
  try {
    fs.readdirSync(root);
  } catch (e) {
    throw new ProjectFolderError(`The project folder ${root} cannot be read (${describe(e)}).`);
  }
  const file = path.join(root, "package.json");
  let text: string;
  try {
    text = fs.readFileSync(file, "utf8");
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code === "ENOENT") {
      throw new ProjectFolderError(`${root} has no package.json, so it is not a Next.js app. Open the folder that holds the app's package.json.`);
    }
    throw new ProjectFolderError(`${file} cannot be read (${describe(e)}).`);
  }
  let pkg: unknown;
  try {
    pkg = JSON.parse(text);
  } catch (e) {
    const at = jsonErrorOffset(text);
    const where = at === undefined ? "" : ` at line ${lineAndColumn(text, at)}`;
    // V8 appends a position or a quote of the text; the line and column say it better.
    const why = (e as Error).message.replace(/ in JSON at position \d+.*$/s, "").replace(/, (?:\.\.\.)?".*$/s, "");
    throw new ProjectFolderError(`${file} is not valid JSON${where}: ${why}.`);
  }
  const declares = (section: string): boolean => {
    const deps = (pkg as Record<string, unknown> | null)?.[section];
    return typeof deps === "object" && deps !== null && Object.prototype.hasOwnProperty.call(deps, "next");
  };
  if (!["dependencies", "devDependencies", "peerDependencies"].some(declares)) {
    throw new ProjectFolderError(`${file} lists no "next" dependency, so this is not a Next.js app.`);
  }
}

function describe(e: unknown): string {
  const err = e as NodeJS.ErrnoException;
  if (err.code === "EACCES" || err.code === "EPERM") return "permission denied";
  return err.code ? `${err.code}: ${err.message.replace(/^\w+: /, "").replace(/, \w+ '.*'$/, "")}` : String(err.message ?? e);
}

/** "3:14" for a 0-based offset, counting lines and UTF-16 columns from 1. */
function lineAndColumn(text: string, offset: number): string {
  const before = text.slice(0, offset);
  const line = before.split("\n").length;
  return `${line}:${offset - before.lastIndexOf("\n")}`;
}

/**
 * The offset of the first character that makes `text` invalid JSON, or
 * undefined when it is valid. (Node's own messages name a position only for
 * some errors.)
 */
export function jsonErrorOffset(text: string): number | undefined {
  let i = 0;
  class Stop {
    constructor(readonly at: number) {}
  }
  const fail = (): never => {
    throw new Stop(i);
  };
  const ws = (): void => {
    while (i < text.length && " \t\n\r".includes(text[i])) i++;
  };
  const literal = (word: string): void => {
    for (const c of word) if (text[i++] !== c) (i--, fail());
  };
  const string = (): void => {
    i++; // opening quote
    for (;;) {
      if (i >= text.length) fail();
      const c = text[i];
      if (c === '"') return void i++;
      if (c < " ") fail();
      if (c === "\\") {
        i++;
        if (text[i] === "u") {
          for (let k = 1; k <= 4; k++) if (!/[0-9a-fA-F]/.test(text[i + k] ?? "")) (i += k, fail());
          i += 5;
        } else if ('"\\/bfnrt'.includes(text[i] ?? "x")) i++;
        else fail();
      } else i++;
    }
  };
  const number = (): void => {
    const m = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/.exec(text.slice(i));
    if (!m) fail();
    i += m![0].length;
  };
  const value = (): void => {
    ws();
    const c = text[i];
    if (c === "{") {
      i++;
      ws();
      if (text[i] === "}") return void i++;
      for (;;) {
        ws();
        if (text[i] !== '"') fail();
        string();
        ws();
        if (text[i] !== ":") fail();
        i++;
        value();
        ws();
        if (text[i] === ",") i++;
        else if (text[i] === "}") return void i++;
        else fail();
      }
    } else if (c === "[") {
      i++;
      ws();
      if (text[i] === "]") return void i++;
      for (;;) {
        value();
        ws();
        if (text[i] === ",") i++;
        else if (text[i] === "]") return void i++;
        else fail();
      }
    } else if (c === '"') string();
    else if (c === "t") literal("true");
    else if (c === "f") literal("false");
    else if (c === "n") literal("null");
    else number();
  };
  try {
    value();
    ws();
    if (i < text.length) fail();
    return undefined;
  } catch (e) {
    if (e instanceof Stop) return Math.min(e.at, text.length);
    throw e;
  }
}
