import { createHash } from "node:crypto";
import * as fs from "node:fs";
import * as http from "node:http";
import * as path from "node:path";
import { WebSocketServer, WebSocket } from "ws";
import { isInstrumentable } from "../core/analyze";
import { confine, isIgnoredRel, PathError } from "../core/paths";
import { ProjectModel } from "../project/ProjectModel";
import { ProjectWatcher } from "../project/ProjectWatcher";
import { projectNavigator } from "../project/navigator";
import { parseClasses } from "../tailwind/parseClasses";
import { applyClassEdit, applyTextEdit, assertParses, classEditTarget, EditError, locate, textEditTarget } from "../edit/sourceEdits";
import { DevServer, childEnvironment, freePort } from "../devserver/DevServer";
import { chooseMode, findNext, InstrumentationMode } from "../devserver/nextProject";
import { Shadow } from "../devserver/Shadow";
import { HttpError, optionalString, readJsonBody, refusal, requireObject, requireString, sendJson } from "./http";

export const API_PORTS = { first: 24242, last: 24251 };

export interface EngineOptions {
  projectDir: string;
  /** Off in tests that exercise the API alone. */
  startDevServer?: boolean;
  ports?: { first: number; last: number };
  log?: (line: string) => void;
}

/** Endpoints that the second part of the engine answers. */
const LATER_GET_PREFIXES = ["/api/image-edit-target/", "/api/icon-edit-target/", "/api/icon-catalog/"];
const LATER_GET_EXACT = ["/api/scenario-lab", "/api/design-system"];
const LATER_POST = [
  "/api/template-scopes",
  "/api/design-system/google-fonts",
  "/api/design-system/token",
  "/api/move",
  "/api/move-preflight",
  "/api/swap-image",
  "/api/swap-icon",
  "/api/delete",
  "/api/insert",
  "/api/copy-paste",
];

function hashOf(content: string | Buffer): string {
  return createHash("sha1").update(content).digest("hex");
}

/**
 * One engine for one project: element index, file watcher, HTTP and
 * WebSocket API on 127.0.0.1, and the project's own `next dev`.
 */
export class Engine {
  readonly root: string;
  readonly model: ProjectModel;
  port = 0;
  devPort = 0;
  mode: InstrumentationMode | undefined;
  private server?: http.Server;
  private wss?: WebSocketServer;
  private watcher?: ProjectWatcher;
  private devServer?: DevServer;
  private shadow?: Shadow;
  private readonly known = new Map<string, string>();
  private readyPayload?: { devServerUrl: string; enginePort: number };
  /** The last failure, repeated to clients that connect later (the app connects late). */
  private lastError?: string;
  private readonly readiness = { cancelled: false };
  private stopped = false;
  private readonly log: (line: string) => void;

  constructor(private readonly options: EngineOptions) {
    this.root = fs.realpathSync(options.projectDir);
    this.model = new ProjectModel(this.root);
    this.log = options.log ?? ((line) => console.log(line));
  }

  private get engineDir(): string {
    return path.join(this.root, ".plivar", "engine");
  }

  async start(): Promise<void> {
    fs.mkdirSync(this.engineDir, { recursive: true });
    const ignore = path.join(this.root, ".plivar", ".gitignore");
    if (!fs.existsSync(ignore) || fs.readFileSync(ignore, "utf8") !== "*\n") fs.writeFileSync(ignore, "*\n");

    this.model.scan();
    for (const rel of this.model.listSources()) {
      try {
        this.known.set(rel, hashOf(fs.readFileSync(path.join(this.root, rel))));
      } catch {
        // vanished
      }
    }
    this.log(`Indexed ${this.model.elementCount} elements in ${this.model.listSources().length} source files.`);

    await this.listen();
    this.writePortFile("engine.port", this.port);
    this.log(`Engine listening on http://127.0.0.1:${this.port}`);

    this.watcher = new ProjectWatcher(this.root, (rel) => this.onFileEvent(rel));
    this.watcher.start();

    if (this.options.startDevServer !== false) await this.startDevServer();
  }

  private listen(): Promise<void> {
    const range = this.options.ports ?? API_PORTS;
    const server = http.createServer((req, res) => void this.handle(req, res));
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
    server.on("upgrade", (req, socket, head) => {
      const url = (req.url ?? "").split("?")[0];
      const refused = refusal(req, this.port);
      if (url !== "/ws" || refused) {
        socket.write(`HTTP/1.1 ${refused ? "403 Forbidden" : "404 Not Found"}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
        socket.destroy();
        return;
      }
      this.wss!.handleUpgrade(req, socket, head, (ws) => this.onClient(ws));
    });
    this.server = server;
    return new Promise((resolve, reject) => {
      let port = range.first;
      const tryNext = (): void => {
        if (port > range.last) {
          reject(new Error(`No free port between ${range.first} and ${range.last} on 127.0.0.1.`));
          return;
        }
        server.once("error", (e: NodeJS.ErrnoException) => {
          if (e.code === "EADDRINUSE" || e.code === "EACCES") {
            port++;
            tryNext();
          } else reject(e);
        });
        server.listen(port, "127.0.0.1", () => {
          server.removeAllListeners("error");
          server.on("error", (e) => this.log(`HTTP server error: ${e.message}`));
          this.port = port;
          resolve();
        });
      };
      tryNext();
    });
  }

  private writePortFile(name: string, port: number): void {
    const file = path.join(this.engineDir, name);
    const tmp = `${file}.${process.pid}.tmp`;
    fs.writeFileSync(tmp, `${port}\n`);
    fs.renameSync(tmp, file);
  }

  private async startDevServer(): Promise<void> {
    const next = findNext(this.root);
    const logPath = path.join(this.engineDir, "dev-server.log");
    if (!next) {
      this.fail("Next.js is not installed in this project (node_modules/next is missing); install the dependencies and open it again.");
      return;
    }
    const choice = chooseMode(this.root, next, process.env.PLIVAR_ENGINE_INSTRUMENTATION);
    this.mode = choice.mode;
    this.devPort = await freePort();
    this.writePortFile("dev-server.port", this.devPort);
    fs.appendFileSync(logPath, `[plivar] ${new Date().toISOString()} instrumentation: ${choice.mode} mode (${choice.why}); next dev on 127.0.0.1:${this.devPort}\n`);
    this.log(`Instrumentation: ${choice.mode} mode (${choice.why}).`);

    let cwd = this.root;
    // Telemetry would send data out of an editor session, and on exit Next.js
    // flushes it from a detached process that outlives our process group.
    const extraEnv: Record<string, string> = { PLIVAR_ENGINE_PROJECT_ROOT: this.root, NEXT_TELEMETRY_DISABLED: "1" };
    if (choice.mode === "adapter") {
      extraEnv.NEXT_ADAPTER_PATH = path.join(__dirname, "..", "adapter", "index.js");
    } else {
      this.shadow = new Shadow(this.root, next.major >= 16 || (next.major === 15 && Number(next.version.split(".")[1]) >= 3));
      this.shadow.build();
      cwd = this.shadow.dir;
      fs.appendFileSync(logPath, `[plivar] shadow copy at ${this.shadow.dir}\n`);
    }
    const env = childEnvironment(extraEnv);
    // Our own adapter must not leak into a shadow run, and the user's shell may carry one.
    if (choice.mode === "shadow") delete env.NEXT_ADAPTER_PATH;

    this.devServer = new DevServer({
      cwd,
      nextBin: next.bin,
      port: this.devPort,
      env,
      logPath,
      onUnexpectedExit: (description) => this.fail(`${description} See .plivar/engine/dev-server.log.`),
    });
    this.devServer.start();
    this.log(`Started next dev (pid ${this.devServer.pid}) on 127.0.0.1:${this.devPort}.`);
    if (await this.devServer.waitUntilAnswering(this.readiness)) {
      this.readyPayload = { devServerUrl: `http://localhost:${this.devPort}`, enginePort: this.port };
      this.log(`engine:ready ${this.readyPayload.devServerUrl}`);
      this.broadcast("engine:ready", this.readyPayload);
    }
  }

  private fail(message: string): void {
    this.lastError = message;
    this.log(`Error: ${message}`);
    this.broadcast("engine:error", { message });
  }

  async stop(): Promise<void> {
    if (this.stopped) return;
    this.stopped = true;
    this.readiness.cancelled = true;
    this.watcher?.close();
    await this.devServer?.stop();
    this.devServer = undefined;
    this.shadow?.dispose();
    for (const client of this.wss?.clients ?? []) client.terminate();
    this.wss?.close();
    await new Promise<void>((resolve) => {
      if (!this.server) return resolve();
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
    for (const [name, value] of [["engine.port", this.port], ["dev-server.port", this.devPort]] as const) {
      const file = path.join(this.engineDir, name);
      try {
        if (fs.readFileSync(file, "utf8").trim() === String(value)) fs.unlinkSync(file);
      } catch {
        // already gone
      }
    }
  }

  /** Synchronous last resort when the process dies unexpectedly. */
  killDevServerNow(): void {
    const pid = this.devServer?.pid;
    if (pid) {
      try {
        process.kill(-pid, "SIGKILL");
      } catch {
        // gone
      }
    }
  }

  // ------------------------------------------------------------ events

  private onClient(ws: WebSocket): void {
    ws.on("error", () => ws.terminate());
    // The app connects after the dev server may already be up.
    if (this.readyPayload) ws.send(JSON.stringify({ type: "engine:ready", payload: this.readyPayload }));
    if (this.lastError) ws.send(JSON.stringify({ type: "engine:error", payload: { message: this.lastError } }));
  }

  broadcast(type: string, payload: Record<string, unknown>): void {
    const text = JSON.stringify({ type, payload });
    for (const client of this.wss?.clients ?? []) if (client.readyState === WebSocket.OPEN) client.send(text);
  }

  private onFileEvent(rel: string): void {
    if (isIgnoredRel(rel)) return;
    const abs = path.join(this.root, rel);
    let content: Buffer | undefined;
    try {
      content = fs.readFileSync(abs);
    } catch {
      content = undefined;
    }
    if (content === undefined) {
      if (!this.known.has(rel) && !isInstrumentable(rel)) {
        this.broadcast("file:changed", { file: rel, action: "external" });
        return;
      }
      this.known.delete(rel);
      this.model.remove(rel);
      this.shadow?.sync(rel);
      this.broadcast("file:changed", { file: rel, action: "external" });
      if (isInstrumentable(rel)) this.broadcast("index:updated", { file: rel });
      return;
    }
    const hash = hashOf(content);
    if (this.known.get(rel) === hash) return;
    this.known.set(rel, hash);
    if (!isInstrumentable(rel)) {
      this.shadow?.sync(rel);
      this.broadcast("file:changed", { file: rel, action: "external" });
      return;
    }
    const outcome = this.model.update(rel, content.toString("utf8"));
    if (outcome.kind === "syntax-error") {
      this.broadcast("file:changed", { file: rel, action: "syntax-error", message: outcome.error.message, line: outcome.error.line, col: outcome.error.col });
      return;
    }
    this.shadow?.sync(rel);
    this.broadcast("file:changed", { file: rel, action: outcome.kind === "syntax-fixed" ? "syntax-fixed" : "external" });
    this.broadcast("index:updated", { file: rel });
  }

  /** Writes a whole file for an edit or a restore and tells the clients. */
  private writeFile(rel: string, abs: string, content: string, action: string, traceId?: string): void {
    fs.mkdirSync(path.dirname(abs), { recursive: true });
    fs.writeFileSync(abs, content);
    this.known.set(rel, hashOf(Buffer.from(content)));
    const outcome = isInstrumentable(rel) ? this.model.update(rel, content) : undefined;
    this.shadow?.sync(rel);
    const tag = traceId ? { traceId } : {};
    if (outcome?.kind === "syntax-error") {
      this.broadcast("file:changed", { file: rel, action: "syntax-error", message: outcome.error.message, line: outcome.error.line, col: outcome.error.col, ...tag });
      return;
    }
    this.broadcast("file:changed", { file: rel, action, ...tag });
    if (outcome) this.broadcast("index:updated", { file: rel, ...tag });
  }

  // ------------------------------------------------------------ HTTP

  private async handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    try {
      const refused = refusal(req, this.port);
      if (refused) throw refused;
      const url = (req.url ?? "/").split("?")[0];
      const method = req.method ?? "GET";
      const result = await this.route(method, url, req);
      sendJson(res, result.status ?? 200, result.body);
    } catch (e) {
      if (e instanceof HttpError || e instanceof EditError || e instanceof PathError) {
        sendJson(res, e.status, { error: e.message });
      } else {
        this.log(`Internal error: ${(e as Error)?.stack ?? e}`);
        sendJson(res, 500, { error: `The engine failed: ${(e as Error)?.message ?? String(e)}` });
      }
    }
  }

  private async route(method: string, url: string, req: http.IncomingMessage): Promise<{ status?: number; body: unknown }> {
    const tail = (prefix: string): string | undefined => {
      if (!url.startsWith(prefix)) return undefined;
      const rest = url.slice(prefix.length);
      if (rest.length === 0 || rest.includes("/")) return undefined;
      try {
        return decodeURIComponent(rest);
      } catch {
        throw new HttpError(400, "The address holds an invalid percent-encoding.");
      }
    };
    let arg: string | undefined;
    if (method === "GET") {
      if ((arg = tail("/api/resolve/")) !== undefined) return { body: this.resolveOid(arg) };
      if ((arg = tail("/api/file/")) !== undefined) return { body: this.fileElements(arg) };
      if ((arg = tail("/api/class-edit-target/")) !== undefined) return { body: this.classTarget(arg) };
      if ((arg = tail("/api/text-edit-target/")) !== undefined) return { body: this.textTarget(arg) };
      if (url === "/api/syntax-issues") return { body: this.model.syntaxIssues() };
      if (url === "/api/project-navigator") return { body: projectNavigator(this.root) };
      // Lookups whose "no record" answer is a 404: the app reads that as "no context".
      if (tail("/api/template-context/") !== undefined || tail("/api/promotion-context/") !== undefined) {
        throw new HttpError(404, "This engine does not provide template or promotion context yet.");
      }
      if (LATER_GET_EXACT.includes(url) || LATER_GET_PREFIXES.some((p) => tail(p) !== undefined)) {
        throw new HttpError(501, "This engine does not answer this request yet.");
      }
    } else if (method === "POST") {
      if (url === "/api/parse-classes") return { body: parseClasses(requireString(requireObject(await readJsonBody(req)), "className")) };
      if (url === "/api/edit") return { body: this.editClass(requireObject(await readJsonBody(req))) };
      if (url === "/api/edit-text") return { body: this.editText(requireObject(await readJsonBody(req))) };
      if (url === "/api/history/restore") return { body: this.restore(requireObject(await readJsonBody(req))) };
      if (LATER_POST.includes(url)) {
        await readJsonBody(req);
        throw new HttpError(501, "This engine does not answer this request yet.");
      }
    }
    if (this.isKnownPath(url)) throw new HttpError(405, `${method} is not allowed for ${url}.`);
    throw new HttpError(404, `There is no endpoint ${url}.`);
  }

  private isKnownPath(url: string): boolean {
    const prefixes = ["/api/resolve/", "/api/file/", "/api/class-edit-target/", "/api/text-edit-target/", "/api/template-context/", "/api/promotion-context/", ...LATER_GET_PREFIXES];
    const exact = ["/api/syntax-issues", "/api/project-navigator", "/api/parse-classes", "/api/edit", "/api/edit-text", "/api/history/restore", ...LATER_GET_EXACT, ...LATER_POST];
    return exact.includes(url) || prefixes.some((p) => url.startsWith(p));
  }

  private resolveOid(oid: string): unknown {
    const e = this.model.resolve(oid);
    if (!e) throw new HttpError(404, `No element with oid ${oid} is known.`);
    return { file: e.file, line: e.line, col: e.col, component: e.component };
  }

  private fileElements(file: string): unknown {
    const { rel } = confine(this.root, file);
    return { file: rel, elements: this.model.elementsOf(rel) };
  }

  /** The current source of an indexed element's file, and the element in it. */
  private siteOf(oid: string): { rel: string; abs: string; source: string; site: ReturnType<typeof locate> } {
    const entry = this.model.resolve(oid);
    if (!entry) throw new HttpError(404, `No element with oid ${oid} is known; reload the page and select it again.`);
    const { abs, rel } = confine(this.root, entry.file);
    const source = fs.readFileSync(abs, "utf8");
    return { rel, abs, source, site: locate(source, rel, oid) };
  }

  private classTarget(oid: string): unknown {
    try {
      return classEditTarget(this.siteOf(oid).site);
    } catch (e) {
      if (e instanceof EditError) return { editable: false, reason: e.message };
      throw e;
    }
  }

  private textTarget(oid: string): unknown {
    try {
      return textEditTarget(this.siteOf(oid).site);
    } catch (e) {
      if (e instanceof EditError) return { editable: false, reason: e.message };
      throw e;
    }
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private editClass(body: Record<string, any>): unknown {
    const oid = requireString(body, "oid");
    const className = requireString(body, "className");
    const traceId = optionalString(body, "traceId");
    const { rel, abs, source, site } = this.siteOf(oid);
    const result = applyClassEdit(source, site, className);
    const answer = { ok: true, file: rel, oldClassName: result.oldValue, newClassName: className, noop: result.noop, ...(traceId ? { traceId } : {}) };
    if (result.noop) return answer;
    assertParses(result.code, rel);
    this.writeFile(rel, abs, result.code, "edit", traceId);
    return answer;
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private editText(body: Record<string, any>): unknown {
    const oid = requireString(body, "oid");
    const text = requireString(body, "text");
    const traceId = optionalString(body, "traceId");
    const { rel, abs, source, site } = this.siteOf(oid);
    const result = applyTextEdit(source, site, text);
    const answer = { ok: true, file: rel, noop: result.noop, ...(traceId ? { traceId } : {}) };
    if (result.noop) return answer;
    assertParses(result.code, rel);
    this.writeFile(rel, abs, result.code, "edit-text", traceId);
    return answer;
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private restore(body: Record<string, any>): unknown {
    const traceId = optionalString(body, "traceId");
    if (!Array.isArray(body.files)) throw new HttpError(400, 'The request needs "files" as a list of {file, content}.');
    // Check every path before writing the first file.
    const planned = body.files.map((item: unknown) => {
      const obj = requireObject(item);
      const file = requireString(obj, "file");
      const content = requireString(obj, "content");
      const target = confine(this.root, file);
      if (isIgnoredRel(target.rel)) throw new PathError(`Restoring into ${target.rel} is refused: that folder is not part of the project's sources.`);
      return { ...target, content };
    });
    for (const p of planned) {
      let current: string | undefined;
      try {
        current = fs.readFileSync(p.abs, "utf8");
      } catch {
        current = undefined;
      }
      if (current === p.content) continue;
      this.writeFile(p.rel, p.abs, p.content, "restore", traceId);
    }
    return { ok: true, ...(planned.length > 0 ? { file: planned[0].rel } : {}), ...(traceId ? { traceId } : {}) };
  }
}
