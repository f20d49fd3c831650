import { createHash } from "node:crypto";

/**
 * The one oid function. The loader (which writes `data-oid` into what the dev
 * server compiles) and the element index (which answers `/api/resolve`) both
 * call it with the same structural key, so every oid in the DOM resolves.
 *
 * The key is `<project-relative file>#<owner>/<path>`, where `owner` is the
 * enclosing component's name and `path` the element's position in that
 * component's JSX tree (see analyze.ts). The
 * digest is cut to 12 characters of base64url: `[A-Za-z0-9_-]`, safe in a URL
 * path without encoding.
 */
export function oidFor(file: string, owner: string, path: readonly number[]): string {
  const key = `${file}#${owner}/${path.join(".")}`;
  return createHash("sha1").update(key).digest("base64url").slice(0, 12);
}

/** Distinguishes a second element that produced an already used oid. */
export function disambiguatedOid(base: string, ordinal: number): string {
  return createHash("sha1").update(`${base}~${ordinal}`).digest("base64url").slice(0, 12);
}

/**
 * Names one version of one file: the text the oids of a compiled page were
 * taken from. Oids name places in the source, so an oid means something only
 * together with the version it came from; the loader writes this next to
 * every oid and the engine computes it of the text it reads and writes.
 */
export function sourceVersion(file: string, code: string): string {
  return createHash("sha1").update(`${file}\n`).update(code).digest("base64url").slice(0, 12);
}
