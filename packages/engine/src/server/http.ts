import { timingSafeEqual } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";

/** A failure with the status it answers and a message a user can read. */
export class HttpError extends Error {
  constructor(readonly status: number, message: string) {
    super(message);
  }
}

export function sendJson(res: ServerResponse, status: number, body: unknown): void {
  const text = JSON.stringify(body);
  const challenge = status === 401 ? { "WWW-Authenticate": "Bearer" } : {};
  res.writeHead(status, { "Content-Type": "application/json; charset=utf-8", "Content-Length": Buffer.byteLength(text), "Cache-Control": "no-store", ...challenge });
  res.end(text);
}

export const MAX_BODY_BYTES = 64 * 1024 * 1024;
/** No request of ours nests deeper than a few levels; a deep one only costs time to parse. */
export const MAX_BODY_DEPTH = 64;

/** Whether the JSON text nests arrays and objects deeper than `max` (strings are skipped). */
export function nestsDeeperThan(text: Buffer, max: number): boolean {
  let depth = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === 0x5c) i++;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x5b || c === 0x7b) {
      if (++depth > max) return true;
    } else if (c === 0x5d || c === 0x7d) depth--;
  }
  return false;
}

/**
 * Refuses what a web page could send us. Browsers put an Origin header on
 * every cross-origin request that can change state and on every WebSocket
 * handshake; the app's own client sends none. The Host check keeps a page
 * that rebinds its DNS name to 127.0.0.1 from reading our answers.
 */
export function refusal(req: IncomingMessage, port: number): HttpError | undefined {
  if (req.headers.origin !== undefined) {
    return new HttpError(403, "Requests from web pages are refused: the request carried an Origin header.");
  }
  const host = (req.headers.host ?? "").toLowerCase();
  const allowed = [`localhost:${port}`, `127.0.0.1:${port}`, `[::1]:${port}`];
  if (!allowed.includes(host)) {
    return new HttpError(403, `Requests for host "${req.headers.host ?? ""}" are refused; use localhost:${port}.`);
  }
  return undefined;
}

/**
 * Refuses a request that does not carry this run's secret as
 * `Authorization: Bearer <secret>`: the port is open to every local user, and
 * only our app (and tools of the same user, who can read the token file) may
 * drive the engine. The comparison takes the same time whatever matches.
 */
export function unauthorized(req: IncomingMessage, secret: string): HttpError | undefined {
  const header = req.headers.authorization ?? "";
  const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
  const given = Buffer.from(match?.[1] ?? "");
  const wanted = Buffer.from(secret);
  if (given.length === wanted.length && timingSafeEqual(given, wanted)) return undefined;
  return new HttpError(401, header ? "The engine refused the request: its access token is wrong." : "The engine refused the request: it carried no access token (Authorization: Bearer).");
}

export function isJsonContentType(value: string | undefined): boolean {
  if (!value) return false;
  return value.split(";")[0].trim().toLowerCase() === "application/json";
}

export function readJsonBody(req: IncomingMessage): Promise<unknown> {
  return new Promise((resolve, reject) => {
    if (!isJsonContentType(req.headers["content-type"])) {
      req.resume();
      reject(new HttpError(415, "POST requests must carry a JSON body with Content-Type application/json."));
      return;
    }
    const chunks: Buffer[] = [];
    let size = 0;
    let failed = false;
    req.on("data", (chunk: Buffer) => {
      if (failed) return;
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        failed = true;
        reject(new HttpError(413, "The request body is too large."));
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => {
      if (failed) return;
      const body = Buffer.concat(chunks);
      if (nestsDeeperThan(body, MAX_BODY_DEPTH)) {
        reject(new HttpError(413, `The request body nests deeper than ${MAX_BODY_DEPTH} levels.`));
        return;
      }
      try {
        resolve(JSON.parse(body.toString("utf8")));
      } catch {
        reject(new HttpError(400, "The request body is not valid JSON."));
      }
    });
    req.on("error", (e) => {
      if (!failed) reject(new HttpError(400, `The request could not be read: ${e.message}`));
    });
  });
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function requireObject(body: unknown): Record<string, any> {
  if (!body || typeof body !== "object" || Array.isArray(body)) throw new HttpError(400, "The request body must be a JSON object.");
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  return body as Record<string, any>;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function requireString(obj: Record<string, any>, key: string): string {
  const v = obj[key];
  if (typeof v !== "string") throw new HttpError(400, `The request needs "${key}" as a string.`);
  return v;
}

/** The largest class list and text an edit may write: far beyond any real one. */
export const MAX_CLASS_BYTES = 64 * 1024;
export const MAX_TEXT_BYTES = 1024 * 1024;

function kib(bytes: number): string {
  return `${Math.round(bytes / 1024).toLocaleString("en")} KiB`;
}

/** Refuses a value longer than `maxBytes` (as UTF-8) with 413; `what` names it for the user. */
export function assertSize(value: string | undefined, maxBytes: number, what: string): void {
  if (value === undefined) return;
  const size = Buffer.byteLength(value);
  if (size > maxBytes) throw new HttpError(413, `The ${what} is ${kib(size)} long; at most ${kib(maxBytes)} is accepted. Nothing was changed.`);
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function optionalString(obj: Record<string, any>, key: string): string | undefined {
  const v = obj[key];
  if (v === undefined || v === null) return undefined;
  if (typeof v !== "string") throw new HttpError(400, `"${key}" must be a string when given.`);
  return v;
}
