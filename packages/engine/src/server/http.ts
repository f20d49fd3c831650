import { timingSafeEqual } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import * as path from "node:path";
import { Worker } from "node:worker_threads";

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

/**
 * The largest body accepted. The largest real request is the restore of a
 * change to many files: 5,000 files of a typical project come to about 9 MB
 * as JSON, 5,000 copies of its largest source file to 27 MB.
 */
export const MAX_BODY_BYTES = 32 * 1024 * 1024;
/** No request of ours nests deeper than a few levels; a deep one only costs time to parse. */
export const MAX_BODY_DEPTH = 64;
/** Values (and arrays and objects) in one body: a 5,000-file restore holds some 15,000. */
export const MAX_BODY_VALUES = 200_000;
/** Bodies up to this size are parsed at once; larger ones on the parser thread. */
const INLINE_PARSE_BYTES = 256 * 1024;

/** Why the JSON text is refused before parsing (too deep, too many values), if it is (strings are skipped). */
export function shapeProblem(text: Uint8Array): string | undefined {
  let depth = 0;
  let values = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === 0x5c) i++;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x5b || c === 0x7b) {
      if (++depth > MAX_BODY_DEPTH) return `The request body nests deeper than ${MAX_BODY_DEPTH} levels.`;
      if (++values > MAX_BODY_VALUES) break;
    } else if (c === 0x5d || c === 0x7d) depth--;
    else if (c === 0x2c && ++values > MAX_BODY_VALUES) break;
  }
  return values > MAX_BODY_VALUES ? `The request body holds more than ${MAX_BODY_VALUES.toLocaleString("en")} values.` : undefined;
}

/** The value of a JSON body, or an HttpError: 413 for a shape no request of ours has, 400 for bad JSON. */
export function parseJsonBody(body: Buffer): unknown {
  const problem = shapeProblem(body);
  if (problem) throw new HttpError(413, problem);
  try {
    return JSON.parse(body.toString("utf8"));
  } catch {
    throw new HttpError(400, "The request body is not valid JSON.");
  }
}

/** The thread that parses large bodies, started with the first one and replaced if it dies. */
let parser: Worker | undefined;
const parsing = new Map<number, { resolve: (value: unknown) => void; reject: (e: Error) => void }>();
let lastParse = 0;

function parserThread(): Worker {
  if (parser) return parser;
  const worker = new Worker(path.join(__dirname, "jsonWorker.js"));
  worker.on("message", (msg: { id: number; value?: unknown; status?: number; message?: string }) => {
    const waiting = parsing.get(msg.id);
    if (!waiting) return;
    parsing.delete(msg.id);
    if (msg.status === undefined) waiting.resolve(msg.value);
    else waiting.reject(new HttpError(msg.status, msg.message ?? "The request body could not be parsed."));
  });
  const lost = (why: string): void => {
    if (parser === worker) parser = undefined;
    for (const [id, waiting] of parsing) {
      parsing.delete(id);
      waiting.reject(new Error(`The body parser stopped: ${why}`));
    }
  };
  worker.on("error", (e) => lost(e.message));
  worker.on("exit", (code) => lost(`exit code ${code}`));
  // After the listeners, which would hold it again: the thread never keeps the engine running.
  worker.unref();
  parser = worker;
  return worker;
}

/**
 * Parses a body away from the event loop. Test hook: with
 * PLIVAR_ENGINE_TEST_HOLD_BODY_PARSE naming a marker file, the parser thread
 * waits while that file exists (see jsonWorker).
 */
function parseOffLoop(body: Buffer): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const id = ++lastParse;
    parsing.set(id, { resolve, reject });
    const own = body.byteOffset === 0 && body.byteLength === body.buffer.byteLength;
    const hold = process.env.PLIVAR_ENGINE_TEST_HOLD_BODY_PARSE || undefined;
    const view = new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
    parserThread().postMessage({ id, body: view, hold }, own ? [body.buffer as ArrayBuffer] : []);
  });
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

/**
 * The request's JSON body. A body over the cap is refused with 413 as soon as
 * its length shows; the caller drains the rest, so the client, still sending,
 * reads the answer instead of a broken connection.
 */
export function readJsonBody(req: IncomingMessage): Promise<unknown> {
  return new Promise((resolve, reject) => {
    if (!isJsonContentType(req.headers["content-type"])) {
      reject(new HttpError(415, "POST requests must carry a JSON body with Content-Type application/json."));
      return;
    }
    const tooLarge = (): HttpError => new HttpError(413, `The request body is larger than ${kib(MAX_BODY_BYTES)}. Nothing was changed.`);
    if (Number(req.headers["content-length"] ?? 0) > MAX_BODY_BYTES) {
      reject(tooLarge());
      return;
    }
    const chunks: Buffer[] = [];
    let size = 0;
    let failed = false;
    const onData = (chunk: Buffer): void => {
      size += chunk.length;
      if (size <= MAX_BODY_BYTES) {
        chunks.push(chunk);
        return;
      }
      failed = true;
      chunks.length = 0;
      req.removeListener("data", onData);
      reject(tooLarge());
    };
    req.on("data", onData);
    req.on("end", () => {
      if (failed) return;
      const body = Buffer.concat(chunks);
      if (body.length <= INLINE_PARSE_BYTES) {
        try {
          resolve(parseJsonBody(body));
        } catch (e) {
          reject(e);
        }
      } else parseOffLoop(body).then(resolve, reject);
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
