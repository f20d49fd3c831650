import { createHash, randomBytes } from "node:crypto";
import * as fs from "node:fs";
import * as http from "node:http";
import * as path from "node:path";
import { isUtf8 } from "node:buffer";
import { WebSocketServer, WebSocket } from "ws";
import { analyze, isInstrumentable } from "../core/analyze";
import { sourceVersion } from "../core/oid";
import { MovedRange, OidLineage, oidMapOfMove, oidMapOfSameShape, StaleOid } from "../core/oidLineage";
import { confine, folderLoops, isIgnoredRel, PathError, toPosix } from "../core/paths";
import { checkProjectRootPresent, commitFiles, FileRefusal, FilesChangedOutside, readRegularFile, readSourceText, recordRead, RecoveredChange, swapInTool, withReadsRecorded } from "../core/files";
import { ProjectModel } from "../project/ProjectModel";
import { ProjectWatcher } from "../project/ProjectWatcher";
import { projectNavigator } from "../project/navigator";
import { parseClasses } from "../tailwind/parseClasses";
import { ClassCompiler, compilableClasses } from "../tailwind/compileClasses";
import { ClassMerge, mergeHelperSpecifier, projectClassMerge } from "../tailwind/classMerge";
import { applyClassEdit, applyTextEdit, assertParses, ClassContext, classEditTarget, EditError, textEditTarget } from "../edit/sourceEdits";
import { ModuleResolver } from "../core/modules";
import { contentOrigin } from "../edit/contentOrigin";
import { ComponentGraph } from "../project/ComponentGraph";
import { definitionRecord, projectColorUsage, templateContext, tokenPromotions, UnsupportedReason } from "../project/templates";
import { LoadedFile, MoveRefusal, ParsedFileCache, planCopy, planDelete, planInsert, planMove, preflightMove, siteIn } from "../edit/structure";
import { iconEditTarget, imageEditTarget, lucideCatalog, swapIcon, swapImage, type ProjectModules } from "../edit/assets";
import { invalidTokenValue, projectScreens, ProjectScreens, projectThemeColors, readDesignSystem, rewriteDeclaration } from "../design/designSystem";
import { googleFontFamilies } from "../design/googleFonts";
import { rootLayout, runtimeVariable, wiredFamily, wireGoogleFont } from "../design/fontWiring";
import { scenarioCatalog } from "../scenarios/scenarioLab";
import { PerfTrace } from "./PerfTrace";
import { Outcome, RequestLedger } from "./RequestLedger";
import { InstrumentationMode } from "../devserver/nextProject";
import { engineDirOf, prepareEngineFolder, ProjectDevServer, writeEngineFile } from "../devserver/ProjectDevServer";
import { ANSWER_DEADLINE_MS, DEV_SERVER_HOST } from "../devserver/DevServer";
import { releaseEngineLock } from "../devserver/engineLock";
import { devServerLogTail, explanationOf } from "../devserver/devServerLog";
import { DevServerLogFollower, googleFontFallback } from "../devserver/devServerNotices";
import { RouteRecovery } from "../devserver/RouteRecovery";
import { assertSize, HttpError, MAX_CLASS_BYTES, MAX_TEXT_BYTES, optionalString, readJsonBody, refusal, requireObject, requireString, sendJson, unauthorized } from "./http";

export const API_PORTS = { first: 24242, last: 24251 };

/** How long a connection may take to send its request head. */
const HEADERS_TIMEOUT_MS = 5000;
/**
 * Connections that have not shown the token yet, at most; past it the oldest
 * go first. Many, because pushing out a stranger's idle connection early only
 * makes it connect again at once: the kernel's queue of connections not yet
 * accepted then stays full, and the app's next new connection waits there in
 * SYN retries for seconds. Held to their head deadline, a flood within the cap
 * costs descriptors and little else. Half of what the process may open beyond
 * a reserve for the project's files, the watcher and the app's connections.
 */
export function unprovenConnectionCap(openFilesLimit: number | undefined): number {
  if (openFilesLimit === undefined) return 8192;
  return Math.max(64, Math.min(8192, Math.floor((openFilesLimit - 1024) / 2)));
}

/** The soft limit of open files of this process, when /proc tells it ("unlimited" as undefined). */
function openFilesLimit(): number | undefined {
  try {
    const line = /^Max open files\s+(\d+)/m.exec(fs.readFileSync("/proc/self/limits", "utf8"));
    return line ? Number(line[1]) : undefined;
  } catch {
    return undefined;
  }
}

/** Room in the kernel's queue of connections not yet accepted (it caps this at net.core.somaxconn). */
const LISTEN_BACKLOG = 4096;
/** Connections that showed the token, at most: the app keeps a handful. Past it the oldest idle one goes. */
const MAX_PROVEN_CONNECTIONS = 64;
/**
 * How long a connection that showed the token may stay idle: longer than
 * any client keeps one, so that the client is always the one to close it.
 * A server that closes an idle connection races the request its client may
 * have just sent on it, and that request is lost with a reset connection.
 */
const PROVEN_IDLE_MS = 10 * 60 * 1000;

/**
 * The API port range named by PLIVAR_ENGINE_PORT_RANGE ("first-last", within
 * 1024-65535, first <= last), or undefined for the default. Test runs that
 * start more engines at once than the ten default ports widen it; the
 * application finds an engine by its port file either way.
 */
export function portRangeFromEnvironment(value: string | undefined): { first: number; last: number } | undefined {
  const match = /^\s*(\d{4,5})-(\d{4,5})\s*$/.exec(value ?? "");
  if (!match) return undefined;
  const first = Number(match[1]);
  const last = Number(match[2]);
  if (first < 1024 || last > 65535 || first > last) return undefined;
  return { first, last };
}

export interface EngineOptions {
  projectDir: string;
  /** Off in tests that exercise the API alone. */
  startDevServer?: boolean;
  ports?: { first: number; last: number };
  log?: (line: string) => void;
  /**
   * The secret every request must carry as `Authorization: Bearer`. The app
   * hands one over privately; an engine started alone makes its own. Either
   * way it is written to .plivar/engine/engine.token (0600) for tools of the
   * same user, and never logged.
   */
  secret?: string;
  /**
   * The project's dev server, already started with the engine's folder
   * prepared (`failure` when it could not start): the command line starts it
   * before loading the rest of the engine.
   */
  early?: { devServer: ProjectDevServer; failure?: string; recovered?: RecoveredChange[] };
}

const GET_PREFIXES = [
  "/api/resolve/",
  "/api/file/",
  "/api/class-edit-target/",
  "/api/text-edit-target/",
  "/api/template-context/",
  "/api/promotion-context/",
  "/api/image-edit-target/",
  "/api/icon-edit-target/",
  "/api/icon-catalog/",
];
const GET_EXACT = ["/api/syntax-issues", "/api/project-navigator", "/api/scenario-lab", "/api/design-system"];
const POST_EXACT = [
  "/api/parse-classes",
  "/api/compile-classes",
  "/api/known-classes",
  "/api/edit",
  "/api/edit-text",
  "/api/history/restore",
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
  "/api/request-outcome",
  "/api/dev-server/restart",
];

/** The requests that change files: each may carry an id and a deadline (see RequestLedger). */
/** How often a change is built again from files another program keeps saving before it is refused. */
const REBUILD_ATTEMPTS = 5;

const MUTATING = new Set([
  "/api/edit",
  "/api/edit-text",
  "/api/history/restore",
  "/api/design-system/token",
  "/api/move",
  "/api/swap-image",
  "/api/swap-icon",
  "/api/delete",
  "/api/insert",
  "/api/copy-paste",
]);

const REQUEST_ID = /^[A-Za-z0-9_.:-]{1,128}$/;

/** The client's id for a mutating request (`Plivar-Request-Id`), if it gave one. */
function requestIdOf(req: http.IncomingMessage): string | undefined {
  const id = req.headers["plivar-request-id"];
  if (id === undefined) return undefined;
  if (typeof id !== "string" || !REQUEST_ID.test(id)) throw new HttpError(400, "Plivar-Request-Id must be 1 to 128 letters, digits or _.:- characters.");
  return id;
}

/**
 * Refuses a mutating request whose client has stopped waiting for it
 * (`Plivar-Request-Deadline`, milliseconds since the epoch): a paused or busy
 * engine must not apply an edit the app has already reported as failed.
 */
function assertBeforeDeadline(req: http.IncomingMessage): void {
  const header = req.headers["plivar-request-deadline"];
  if (header === undefined) return;
  const deadline = typeof header === "string" && /^\d{1,15}$/.test(header) ? Number(header) : NaN;
  if (Number.isNaN(deadline)) throw new HttpError(400, "Plivar-Request-Deadline must be a time in milliseconds since 1970.");
  if (Date.now() > deadline) throw new HttpError(408, "The edit arrived after the app had stopped waiting for it (the engine was busy or paused), so it was not applied.");
}

/** One whole-file write of an edit. */
interface FileChange {
  rel: string;
  abs: string;
  content: string;
}

/** Edits that add, remove or move elements, or put back whole files. */
const SHAPE_CHANGING_ACTIONS = new Set(["move", "delete", "insert", "copy-paste", "restore"]);

function readTextOrUndefined(abs: string): string | undefined {
  try {
    return readRegularFile(abs).toString("utf8");
  } catch {
    return undefined;
  }
}

/** The parts of a move that name an element of the page. */
const ORIGIN_ROLES = ["element", "targetParent", "insertBefore"] as const;
type OriginRole = (typeof ORIGIN_ROLES)[number];
type Origin = { file: string; version: string };

/**
 * The versions of the files the page took a request's oids from:
 * `origins: [{ oid, file, version, role? }]`, optional. One oid can name two
 * elements of a move when the page shows two versions at once (a moved
 * element's stand-in beside a card already rendered anew): an origin with a
 * `role` ("element", "targetParent", "insertBefore") is that part's alone;
 * one without is taken for every part with its oid.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function originsOf(body: Record<string, any>): (role: OriginRole, oid: string | undefined) => Origin | undefined {
  const byRole = new Map<OriginRole, Origin & { oid: string }>();
  const byOid = new Map<string, Origin>();
  if (body.origins !== undefined) {
    if (!Array.isArray(body.origins)) throw new HttpError(400, 'The request needs "origins" as a list of { oid, file, version }.');
    for (const origin of body.origins) {
      if (!origin || typeof origin !== "object" || Array.isArray(origin)) throw new HttpError(400, 'Each of "origins" needs "oid", "file" and "version".');
      const oid = requireString(origin, "oid");
      const entry = { file: requireString(origin, "file"), version: requireString(origin, "version") };
      const role = optionalString(origin, "role");
      if (role === undefined) byOid.set(oid, entry);
      else if ((ORIGIN_ROLES as readonly string[]).includes(role)) byRole.set(role as OriginRole, { ...entry, oid });
      else throw new HttpError(400, `An origin's "role" is one of ${ORIGIN_ROLES.join(", ")}.`);
    }
  }
  return (role, oid) => {
    if (oid === undefined) return undefined;
    const named = byRole.get(role);
    if (named && named.oid === oid) return { file: named.file, version: named.version };
    return byOid.get(oid);
  };
}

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
  readonly resolver: ModuleResolver;
  readonly graph: ComponentGraph;
  port = 0;
  private server?: http.Server;
  private wss?: WebSocketServer;
  private watcher?: ProjectWatcher;
  private readonly dev: ProjectDevServer;
  private readonly known = new Map<string, string>();
  /** The watcher's events held while a commit writes (see commit). */
  private fileEventsHeld: Set<string> | undefined;
  /** The end of the change last taken: changes are made one at a time. */
  private changeQueue: Promise<unknown> = Promise.resolve();
  private readyPayload?: { devServerUrl: string; enginePort: number };
  /** The last failure, repeated to clients that connect later (the app connects late). */
  private lastError?: { message: string; kind?: string; logTail?: string[]; logPath?: string };
  private readiness = { cancelled: false };
  /** Pages the dev server could not render, asked for again after its next compiles. */
  private routeRecovery?: RouteRecovery;
  /**
   * What the start-up recovery did with changes a killed engine left half
   * applied: told to the first client that connects (the app shows it once).
   */
  private notices: string[] = [];
  /** Google fonts the dev server could not download, in the order it said so; the page shows a fallback for each. */
  private readonly fontFallbacks: string[] = [];
  private logFollower?: DevServerLogFollower;
  private stopped = false;
  /** Colour-utility counts per token name, valid for one index generation. */
  private colorUsage: { generation: number; counts: Map<string, number> } = { generation: -1, counts: new Map() };
  /** Read again after any file changes (a stylesheet may move a breakpoint). */
  private screens?: ProjectScreens;
  private readonly log: (line: string) => void;
  readonly secret: string;
  private readonly ledger = new RequestLedger();
  private readonly parsedFiles = new ParsedFileCache();
  /** How the oids of each file moved with the versions it went through. */
  private readonly lineage = new OidLineage();
  private readonly classCompiler: ClassCompiler;

  constructor(private readonly options: EngineOptions) {
    this.secret = options.secret || randomBytes(32).toString("base64url");
    this.root = fs.realpathSync(options.projectDir);
    this.model = new ProjectModel(this.root);
    this.resolver = new ModuleResolver(this.root);
    this.graph = new ComponentGraph(this.root, this.model, this.resolver);
    this.classCompiler = new ClassCompiler(this.root);
    this.log = options.log ?? ((line) => console.log(line));
    this.dev = options.early?.devServer ?? new ProjectDevServer(this.root, this.log);
    this.dev.onUnexpectedExit = (description) => {
      this.readyPayload = undefined;
      this.routeRecovery?.stop();
      // The reason is in the log's last lines; the app shows them and the most telling one.
      const logPath = path.join(engineDirOf(this.root), "dev-server.log");
      const logTail = devServerLogTail(logPath);
      // Its own words come first: they name the cause (a missing variable, a broken config).
      const explanation = explanationOf(devServerLogTail(logPath, Number.POSITIVE_INFINITY));
      const reason = explanation.length ? `The development server stopped: ${explanation.join("\n")}\n\n` : "";
      this.fail(`${reason}${description} See .plivar/engine/dev-server.log.`, "dev-server-exited", { logTail, logPath });
    };
  }

  get devPort(): number {
    return this.dev.devPort;
  }

  get mode(): InstrumentationMode | undefined {
    return this.dev.mode;
  }

  private get engineDir(): string {
    return engineDirOf(this.root);
  }

  /** Whether this engine took the project's lock itself (the command line takes it before an engine exists). */
  private holdsLock = false;
  /** Set once another window takes the project over: no further change is accepted. */
  private yielding = false;
  private changesInFlight = 0;
  private changesSettled: (() => void)[] = [];

  async start(): Promise<void> {
    let devServerStarted: boolean;
    if (this.options.early) {
      const { failure, recovered = [] } = this.options.early;
      this.notices = recovered.map((c) => c.message);
      devServerStarted = failure === undefined;
      if (failure !== undefined) this.fail(failure);
    } else {
      this.notices = (await prepareEngineFolder(this.root, this.log)).map((c) => c.message);
      this.holdsLock = true;
      // The development server's first compile is the longest wait of an open:
      // it starts before the project is indexed, which it does not need.
      devServerStarted = this.options.startDevServer !== false && (await this.spawnDevServer());
    }

    this.model.scan();
    for (const rel of this.model.listSources()) {
      try {
        this.known.set(rel, hashOf(readRegularFile(path.join(this.root, rel), false)));
      } catch {
        // vanished
      }
    }
    this.log(`Indexed ${this.model.elementCount} elements in ${this.model.listSources().length} source files.`);
    if (swapInTool() === undefined) this.log("No swap-in tool (PLIVAR_SWAP_IN_TOOL): each written source file is absent for a moment, and the development server may answer 404 for its page then.");

    await this.listen();
    // The token first: whoever sees the port file can already read it.
    writeEngineFile(this.root, "engine.token", this.secret, 0o600);
    writeEngineFile(this.root, "engine.port", String(this.port), 0o644);
    this.log(`Engine listening on http://127.0.0.1:${this.port}`);

    this.watcher = new ProjectWatcher(this.root, (rel) => this.onFileEvent(rel));
    this.watcher.start();

    if (devServerStarted) {
      this.followDevServerLog();
      await this.announceDevServerWhenReady();
    }
  }

  /** What the dev server says only in its log but the user must know: a Google font it had to replace. */
  private followDevServerLog(): void {
    if (this.logFollower) return;
    this.logFollower = new DevServerLogFollower(path.join(this.engineDir, "dev-server.log"), (line) => {
      const font = googleFontFallback(line);
      if (font === undefined || this.fontFallbacks.includes(font)) return;
      this.fontFallbacks.push(font);
      this.log(`Google font not downloaded: ${font}`);
      this.broadcast("engine:notice", this.fontFallbackNotice());
    });
    this.logFollower.start();
  }

  /** One notice for every font replaced so far, so that the latest says it all. */
  private fontFallbackNotice(): Record<string, unknown> {
    const fonts = this.fontFallbacks;
    const names = fonts.length === 1 ? fonts[0] : `${fonts.slice(0, -1).join(", ")} and ${fonts.at(-1)}`;
    const message =
      `The Google font${fonts.length === 1 ? "" : "s"} ${names} could not be downloaded, so the page uses a fallback font ` +
      `until ${fonts.length === 1 ? "it" : "they"} can be. Check the network connection (or the proxy settings) and reload the page.`;
    return { kind: "font-fallback", fonts: [...fonts], message };
  }

  private listen(): Promise<void> {
    const range = this.options.ports ?? API_PORTS;
    // Any local user can connect: one who opens connections and sends
    // nothing must not use up the engine's file descriptors. A new
    // connection gets a few seconds for its request head (then a 408), and
    // one that shows no token is closed after its answer. Past the cap, a new
    // connection pushes out the oldest one that has not yet shown the token;
    // those that showed it have a cap of their own, so the app's connections
    // are always served. The server's own head deadline is off: it counts
    // from the accept and is checked before waiting data is read, so a head
    // that arrived while the engine was busy would get its 408.
    const server = http.createServer({ headersTimeout: 0, requestTimeout: 120000, connectionsCheckingInterval: 1000 });
    server.keepAliveTimeout = PROVEN_IDLE_MS;
    type Socket = import("node:net").Socket;
    const unproven = new Set<Socket>();
    const proven = new Set<Socket>();
    const busy = new Set<Socket>();
    const maxUnproven = unprovenConnectionCap(openFilesLimit());
    const headDeadlines = new Map<Socket, NodeJS.Timeout>();
    const headArrived = (socket: Socket): void => {
      clearTimeout(headDeadlines.get(socket));
      headDeadlines.delete(socket);
    };
    server.on("connection", (socket: Socket) => {
      unproven.add(socket);
      socket.on("close", () => {
        unproven.delete(socket);
        proven.delete(socket);
        busy.delete(socket);
        headArrived(socket);
      });
      const deadline = setTimeout(() => {
        // Timers run before waiting data is read; the check after that read
        // sees a head that arrived while the engine was busy.
        setImmediate(() => {
          if (!headDeadlines.has(socket)) return;
          headDeadlines.delete(socket);
          socket.end("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
          socket.destroySoon();
        });
      }, HEADERS_TIMEOUT_MS);
      headDeadlines.set(socket, deadline);
      while (unproven.size > maxUnproven) {
        const oldest = unproven.values().next().value!;
        unproven.delete(oldest);
        oldest.destroy();
      }
    });
    server.on("request", (req: http.IncomingMessage, res: http.ServerResponse) => {
      const socket = req.socket;
      headArrived(socket);
      if (unauthorized(req, this.secret)) return;
      busy.add(socket);
      res.once("close", () => busy.delete(socket));
      if (proven.has(socket)) return;
      unproven.delete(socket);
      proven.add(socket);
      for (const other of proven) {
        if (proven.size <= MAX_PROVEN_CONNECTIONS) break;
        if (busy.has(other)) continue;
        proven.delete(other);
        other.destroy();
      }
    });
    server.on("request", (req, res) => void this.handle(req, res));
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });
    server.on("upgrade", (req, socket, head) => {
      headArrived(socket as Socket);
      const url = (req.url ?? "").split("?")[0];
      const refused = refusal(req, this.port) ?? unauthorized(req, this.secret);
      if (url !== "/ws" || refused) {
        const status = !refused ? "404 Not Found" : refused.status === 401 ? "401 Unauthorized" : "403 Forbidden";
        socket.write(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
        socket.destroy();
        return;
      }
      // A WebSocket that showed the token is the app's: no flood pushes it out, however long it idles.
      unproven.delete(socket as Socket);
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
        // A failed attempt leaves no listener behind: the next one adds its own.
        const listening = (): void => {
          server.removeListener("error", failed);
          server.on("error", (e) => this.log(`HTTP server error: ${e.message}`));
          this.port = port;
          resolve();
        };
        const failed = (e: NodeJS.ErrnoException): void => {
          server.removeListener("listening", listening);
          if (e.code === "EADDRINUSE" || e.code === "EACCES") {
            port++;
            tryNext();
          } else reject(e);
        };
        server.once("error", failed);
        server.once("listening", listening);
        server.listen(port, "127.0.0.1", LISTEN_BACKLOG);
      };
      tryNext();
    });
  }

  /** Starts the project's `next dev`; false when it cannot be started. */
  private async spawnDevServer(): Promise<boolean> {
    const failure = await this.dev.start();
    if (failure !== undefined) this.fail(failure);
    return failure === undefined;
  }

  private async announceDevServerWhenReady(): Promise<void> {
    const devServer = this.dev.running;
    if (!devServer) return;
    const readiness = this.readiness;
    const deadline = Number(process.env.PLIVAR_ENGINE_TEST_ANSWER_DEADLINE_MS) || undefined;
    const outcome = await devServer.waitUntilAnswering(readiness, deadline);
    if (outcome === "silent" && !readiness.cancelled) await this.giveUpOnSilentDevServer(deadline ?? ANSWER_DEADLINE_MS);
    if (outcome === "answering") {
      // The canvas opens "/" first: its compile starts now rather than when
      // the application has connected and its page asks for it. Once it is
      // rendered, the class compiler is loaded (a second or two of this
      // thread on a busy machine), so that neither the first selection's
      // lookups nor the first edit wait for it.
      const logPath = path.join(engineDirOf(this.root), "dev-server.log");
      const recovery = new RouteRecovery({
        logPath,
        request: (pathname) => new Promise((resolve) => devServer.requestInBackground(pathname, resolve)),
        rescan: () => this.dev.rescanRoutes(),
        recovered: (pathname) => {
          this.log(`The development server now renders ${pathname}, which it could not before.`);
          this.broadcast("route:recovered", { path: pathname });
        },
      });
      this.routeRecovery?.stop();
      this.routeRecovery = recovery;
      recovery.start();
      devServer.requestInBackground("/", (status) => {
        recovery.answered("/", status);
        setImmediate(() => this.classCompiler.warm());
      });
      this.readyPayload = { devServerUrl: `http://${DEV_SERVER_HOST}:${this.devPort}`, enginePort: this.port };
      this.log(`engine:ready ${this.readyPayload.devServerUrl}`);
      this.broadcast("engine:ready", this.readyPayload);
    }
  }

  /**
   * The dev server takes connections but answers none: it is stopped (it
   * may be walking a folder loop, a core busy without end) and the user is
   * told so, with its log's last lines and the loop when the project has one.
   */
  private async giveUpOnSilentDevServer(deadlineMs: number): Promise<void> {
    const logPath = path.join(this.engineDir, "dev-server.log");
    const seconds = Math.round(deadlineMs / 1000);
    let message = `The development server started but answered nothing within ${seconds} seconds, so the preview cannot load.`;
    const loop = folderLoops(this.root)[0];
    if (loop) {
      const where = loop.target === undefined ? "links to itself" : `links back to ${loop.target === "." ? "the project folder" : loop.target}, which holds it`;
      message += ` The folder link ${loop.link} ${where}: the development server follows such a loop without end. Remove the link (or point it elsewhere) and try again.`;
    } else message += " Its log's last lines may say why.";
    await this.dev.stop();
    if (this.stopped) return;
    this.fail(`${message} See .plivar/engine/dev-server.log.`, "dev-server-exited", { logTail: devServerLogTail(logPath), logPath });
  }

  /** `kind` "dev-server-exited": the dev server is gone and can be restarted (POST /api/dev-server/restart). */
  private fail(message: string, kind?: string, log?: { logTail: string[]; logPath: string }): void {
    this.lastError = { message, ...(kind ? { kind } : {}), ...(log ?? {}) };
    this.log(`Error: ${message}`);
    this.broadcast("engine:error", this.lastError);
  }

  /** Stops the dev server (if it still runs) and starts a new one; engine:ready follows as at start. */
  private restartDevServer(): unknown {
    if (this.options.startDevServer === false || this.stopped) throw new HttpError(409, "This engine runs no development server.");
    this.readiness.cancelled = true;
    this.readiness = { cancelled: false };
    this.routeRecovery?.stop();
    this.lastError = undefined;
    this.readyPayload = undefined;
    const stopping = this.dev.stop();
    const restart = async (): Promise<void> => {
      await stopping;
      if (!this.stopped && (await this.spawnDevServer())) await this.announceDevServerWhenReady();
    };
    restart().catch((e) => this.fail(`The development server could not be restarted: ${(e as Error).message}`, "dev-server-exited"));
    return { ok: true };
  }

  async stop(): Promise<void> {
    if (this.stopped) return;
    this.stopped = true;
    this.readiness.cancelled = true;
    this.routeRecovery?.stop();
    this.watcher?.close();
    this.logFollower?.stop();
    await this.dev.stop();
    for (const client of this.wss?.clients ?? []) client.terminate();
    this.wss?.close();
    await new Promise<void>((resolve) => {
      if (!this.server) return resolve();
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
    // Everything of this engine has stopped: another may have the project now.
    if (this.holdsLock) releaseEngineLock(this.root);
    for (const [name, value] of [["engine.port", this.port], ["dev-server.port", this.devPort], ["engine.token", this.secret]] as const) {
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
    this.dev.killNow();
  }

  // ------------------------------------------------------------ events

  private onClient(ws: WebSocket): void {
    ws.on("error", () => ws.terminate());
    // The app connects after the dev server may already be up.
    if (this.readyPayload) ws.send(JSON.stringify({ type: "engine:ready", payload: this.readyPayload }));
    if (this.lastError) ws.send(JSON.stringify({ type: "engine:error", payload: this.lastError }));
    for (const message of this.notices.splice(0)) ws.send(JSON.stringify({ type: "engine:notice", payload: { message } }));
    if (this.fontFallbacks.length > 0) ws.send(JSON.stringify({ type: "engine:notice", payload: this.fontFallbackNotice() }));
    const companions = this.dev.companions;
    if (companions.scripts.length + companions.commands.length > 0) {
      const names = [...companions.scripts, ...companions.commands];
      const message = `The dev script also runs ${names.join(", ")} beside next dev; the engine starts only next dev.`;
      ws.send(JSON.stringify({ type: "engine:notice", payload: { kind: "dev-companions", scripts: companions.scripts, commands: companions.commands, message } }));
    }
  }

  broadcast(type: string, payload: Record<string, unknown>): void {
    const text = JSON.stringify({ type, payload });
    for (const client of this.wss?.clients ?? []) if (client.readyState === WebSocket.OPEN) client.send(text);
  }

  /** Module resolution and the component graph depend on every file (barrels, tsconfig, assets). */
  private filesChanged(): void {
    this.resolver.reset();
    this.model.generation++;
    this.routeRecovery?.filesChanged();
  }

  private onFileEvent(rel: string): void {
    if (isIgnoredRel(rel)) return;
    // Told once the commit under way knows what it wrote (see commit).
    if (this.fileEventsHeld !== undefined) {
      this.fileEventsHeld.add(rel);
      return;
    }
    this.filesChanged();
    this.screens = undefined;
    const abs = path.join(this.root, rel);
    let content: Buffer | undefined;
    try {
      // Only regular files count, as at start-up: a link may lead outside the project.
      content = readRegularFile(abs, false);
    } catch {
      content = undefined;
    }
    if (content === undefined) {
      // A folder (or a link to one) that went away takes the entries below it along.
      const below = [...new Set([...this.known.keys(), ...this.model.indexedFiles()])].filter((f) => f.startsWith(`${rel}/`));
      for (const file of below) this.onFileEvent(file);
      if (!this.known.has(rel) && !isInstrumentable(rel)) {
        this.broadcast("file:changed", { file: rel, action: "external" });
        return;
      }
      this.known.delete(rel);
      this.model.remove(rel);
      this.dev.sync(rel);
      this.broadcast("file:changed", { file: rel, action: "external" });
      if (isInstrumentable(rel)) this.broadcast("index:updated", { file: rel });
      return;
    }
    const hash = hashOf(content);
    if (this.known.get(rel) === hash) return;
    this.known.set(rel, hash);
    if (!isInstrumentable(rel)) {
      this.dev.sync(rel);
      this.broadcast("file:changed", { file: rel, action: "external" });
      return;
    }
    const outcome = this.model.update(rel, content.toString("utf8"));
    // Another program wrote the file: oids the page took from earlier
    // versions can no longer be followed to this one.
    this.recordLineage(rel, undefined, content.toString("utf8"));
    if (outcome.kind === "syntax-error") {
      this.broadcast("file:changed", { file: rel, action: "syntax-error", message: outcome.error.message, line: outcome.error.line, col: outcome.error.col });
      return;
    }
    this.dev.sync(rel);
    this.broadcast("file:changed", { file: rel, action: outcome.kind === "syntax-fixed" ? "syntax-fixed" : "external" });
    this.broadcast("index:updated", { file: rel });
  }

  /**
   * Notes what a written change did to the file's oids. A move within one
   * file is followed element by element; an edit that keeps the shape
   * (`keepsShape`: classes, text, swaps) leaves every oid where it was; a
   * restore is followed only where it takes back or repeats a change seen
   * before. Oids name places, so a restore that swaps two like elements
   * looks the same as one that changes nothing: its shape proves nothing.
   */
  private recordLineage(rel: string, before: string | undefined, after: string, moved?: MovedRange, keepsShape = false): void {
    if (!isInstrumentable(rel)) return;
    const from = before === undefined ? null : sourceVersion(rel, before);
    const to = sourceVersion(rel, after);
    let map = null;
    if (moved || keepsShape) {
      const old = before === undefined ? undefined : analyze(before, rel);
      const now = analyze(after, rel);
      if (old?.ok && now.ok) map = moved ? oidMapOfMove(old.elements, now.elements, moved) : oidMapOfSameShape(old.elements, now.elements);
    }
    this.lineage.record(rel, from, to, map);
  }

  /**
   * The oid an element the page named has in its file now. The page names
   * elements by the oids of the version it was compiled from (`version`),
   * which may be older than the file after the engine's latest writes.
   */
  private currentOid(oid: string, origin: { file: string; version: string } | undefined): string {
    if (!origin) return oid;
    const { file } = this.loadSource(origin.file);
    try {
      return this.lineage.translate(file.rel, origin.version, oid, sourceVersion(file.rel, file.code));
    } catch (e) {
      if (e instanceof StaleOid) throw new HttpError(409, `${e.message} Drag it again.`);
      throw e;
    }
  }

  /** Writes a whole file for an edit or a restore and tells the clients. */
  private async writeFile(rel: string, abs: string, content: string, action: string, traceId?: string): Promise<void> {
    await this.commit([{ rel, abs, content }], action, traceId);
  }

  /**
   * Writes the files of one edit all or nothing (see commitFiles). Every JSX
   * file is parsed again first (an edit never leaves a file that does not
   * parse). Then the index is updated and the clients are told, file by file.
   */
  private async commit(changes: FileChange[], action: string, traceId?: string, trace?: PerfTrace, moved?: { rel: string; range: MovedRange }): Promise<void> {
    for (const c of changes) if (isInstrumentable(c.rel) && action !== "restore") assertParses(c.content, c.rel);
    const befores = changes.map((c) => (isInstrumentable(c.rel) ? readTextOrUndefined(c.abs) : undefined));
    const writeStart = Date.now();
    // The watcher reports our own write while it is under way: held until
    // the files are known to hold what this change wrote, it is recognised
    // as ours instead of looking like another program's save.
    const held = new Set<string>();
    this.fileEventsHeld = held;
    try {
      await commitFiles(changes, undefined, this.root);
    } finally {
      this.fileEventsHeld = undefined;
      // After the rest of this commit, which runs without a pause.
      setImmediate(() => {
        for (const rel of held) this.onFileEvent(rel);
      });
    }
    trace?.stage("engine.files.written", writeStart, changes.map((c) => c.rel).join(", "));
    const keepsShape = !SHAPE_CHANGING_ACTIONS.has(action);
    changes.forEach((c, i) => this.recordLineage(c.rel, befores[i], c.content, moved?.rel === c.rel ? moved.range : undefined, keepsShape));
    this.filesChanged();
    const tag = traceId ? { traceId } : {};
    for (const { rel, content } of changes) {
      this.known.set(rel, hashOf(Buffer.from(content)));
      const indexStart = Date.now();
      const outcome = isInstrumentable(rel) ? this.model.update(rel, content) : undefined;
      if (outcome) trace?.stage("engine.index.updated", indexStart, rel);
      if (this.dev.shadowed) {
        const shadowStart = Date.now();
        this.dev.sync(rel);
        trace?.stage("engine.shadowUpdate.completed", shadowStart, rel);
      }
      if (outcome?.kind === "syntax-error") {
        this.broadcast("file:changed", { file: rel, action: "syntax-error", message: outcome.error.message, line: outcome.error.line, col: outcome.error.col, ...tag });
        continue;
      }
      this.broadcast("file:changed", { file: rel, action, ...tag });
      if (outcome) {
        this.broadcast("index:updated", { file: rel, ...tag });
        trace?.stage("engine.ws.indexUpdated.broadcast", undefined, rel);
      }
    }
  }

  // ------------------------------------------------------------ HTTP

  private async handle(req: http.IncomingMessage, res: http.ServerResponse): Promise<void> {
    let outcome: Outcome;
    const stranger = unauthorized(req, this.secret);
    try {
      const refused = refusal(req, this.port) ?? stranger;
      if (refused) throw refused;
      const url = (req.url ?? "/").split("?")[0];
      const method = req.method ?? "GET";
      const id = method === "POST" && MUTATING.has(url) ? requestIdOf(req) : undefined;
      outcome = id === undefined ? await this.answer(method, url, req) : await this.ledger.run(id, () => this.answer(method, url, req));
    } catch (e) {
      outcome = this.failure(e);
    }
    // A repeated request is answered from the ledger without reading its body.
    req.resume();
    // A client without the token gets its answer and no more of our time.
    if (stranger) res.shouldKeepAlive = false;
    sendJson(res, outcome.status, outcome.body);
  }

  private async answer(method: string, url: string, req: http.IncomingMessage): Promise<Outcome> {
    const change = method === "POST" && MUTATING.has(url);
    try {
      // Another window has the project now: what this one still sends goes nowhere.
      if (change && this.yielding) throw new HttpError(409, "This project was opened in another Plivar window, which took it over; this window no longer saves edits to it.");
      // An edit of a project that has gone away must not read or write what is at its old path now.
      if (change) checkProjectRootPresent(this.root);
      if (change) this.changesInFlight++;
      try {
        const result = await this.route(method, url, req);
        return { status: result.status ?? 200, body: result.body };
      } finally {
        if (change && --this.changesInFlight === 0) for (const settled of this.changesSettled.splice(0)) settled();
      }
    } catch (e) {
      return this.failure(e);
    }
  }

  /**
   * Gives the project up to another window: no change is taken from now on,
   * and this resolves once every change already under way is written whole
   * (or refused) and the app was told, so that the engine can stop without
   * leaving a change half applied.
   */
  async yieldProject(): Promise<void> {
    this.yielding = true;
    while (this.changesInFlight > 0) await new Promise<void>((resolve) => this.changesSettled.push(resolve));
    this.broadcast("project:taken-over", {});
  }

  /** Asks the app to bring its window forward; false when no app listens yet. */
  requestWindowRaise(): boolean {
    const listening = [...(this.wss?.clients ?? [])].some((client) => client.readyState === WebSocket.OPEN);
    if (listening) this.broadcast("window:raise", {});
    return listening;
  }

  private failure(e: unknown): Outcome {
    if (e instanceof FilesChangedOutside) return { status: e.status, body: { error: e.message, changedOutside: e.files } };
    if (e instanceof HttpError || e instanceof EditError || e instanceof PathError || e instanceof FileRefusal) return { status: e.status, body: { error: e.message } };
    this.log(`Internal error: ${(e as Error)?.stack ?? e}`);
    return { status: 500, body: { error: `The engine failed: ${(e as Error)?.message ?? String(e)}` } };
  }

  /** What became of a mutating request the client lost the answer to (see RequestLedger). */
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async requestOutcome(body: Record<string, any>): Promise<unknown> {
    const id = requireString(body, "requestId");
    if (!REQUEST_ID.test(id)) throw new HttpError(400, '"requestId" must be 1 to 128 letters, digits or _.:- characters.');
    const settled = await this.ledger.settle(id);
    return settled.state === "completed" ? { requestId: id, state: "completed", status: settled.outcome.status, body: settled.outcome.body } : { requestId: id, state: "abandoned" };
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
      if ((arg = tail("/api/class-edit-target/")) !== undefined) return { body: this.classTarget(arg, new URL(req.url ?? "/", "http://engine").searchParams.get("rendered") ?? undefined) };
      if ((arg = tail("/api/text-edit-target/")) !== undefined) return { body: this.textTarget(arg, new URL(req.url ?? "/", "http://engine").searchParams.get("route") ?? undefined) };
      if ((arg = tail("/api/template-context/")) !== undefined) return { body: this.templateContextOf(arg) };
      if ((arg = tail("/api/promotion-context/")) !== undefined) return { body: this.promotionContextOf(arg, new URL(req.url ?? "/", "http://engine").searchParams.get("rendered") ?? undefined) };
      if ((arg = tail("/api/image-edit-target/")) !== undefined) return { body: this.imageTarget(arg) };
      if ((arg = tail("/api/icon-edit-target/")) !== undefined) return { body: this.iconTarget(arg) };
      if ((arg = tail("/api/icon-catalog/")) !== undefined) return { body: this.iconCatalog(arg) };
      if (url === "/api/syntax-issues") return { body: this.model.syntaxIssues() };
      if (url === "/api/project-navigator") return { body: projectNavigator(this.root) };
      if (url === "/api/scenario-lab") return { body: scenarioCatalog(this.root) };
      if (url === "/api/design-system") {
        const manifest = readDesignSystem(this.root).manifest;
        const themeColors = projectThemeColors(this.root);
        return { body: themeColors ? { ...manifest, themeColors } : manifest };
      }
    } else if (method === "POST" && POST_EXACT.includes(url)) {
      const body = requireObject(await readJsonBody(req));
      if (!MUTATING.has(url)) return this.post(url, body);
      // One change at a time: each is built from the files as the one before left them.
      return this.oneAtATime(() => {
        assertBeforeDeadline(req);
        // A restore writes what the user chose to get back, checked against the files by the app: never rebuilt.
        return this.builtFromCurrentFiles(() => this.post(url, body), url !== "/api/history/restore");
      });
    }
    if (this.isKnownPath(url)) throw new HttpError(405, `${method} is not allowed for ${url}.`);
    throw new HttpError(404, `There is no endpoint ${url}.`);
  }

  /** Runs `change` once every change taken before it has ended. */
  private oneAtATime<T>(change: () => Promise<T>): Promise<T> {
    const run = this.changeQueue.then(change, change);
    this.changeQueue = run.catch(() => undefined);
    return run;
  }

  /**
   * Runs a change that reads the files it rewrites. When another program
   * saved one of them between the read and the write, nothing was written;
   * the change is then built again from what the files hold now (`rebuild`),
   * and refused, naming the files, when it no longer applies there.
   */
  private async builtFromCurrentFiles<T>(change: () => Promise<T>, rebuild: boolean): Promise<T> {
    let conflict: FilesChangedOutside | undefined;
    for (let attempt = 0; attempt < (rebuild ? REBUILD_ATTEMPTS : 1); attempt++) {
      try {
        return await withReadsRecorded(change);
      } catch (e) {
        if (e instanceof FilesChangedOutside) conflict = e;
        else if (conflict && (e instanceof EditError || e instanceof PathError || (e instanceof HttpError && e.status === 404))) throw new FilesChangedOutside(conflict.files, e.message);
        else throw e;
      }
    }
    throw conflict;
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async post(url: string, body: Record<string, any>): Promise<{ status?: number; body: unknown }> {
    switch (url) {
      case "/api/request-outcome":
        return { body: await this.requestOutcome(body) };
      case "/api/dev-server/restart":
        return { body: this.restartDevServer() };
      case "/api/parse-classes":
        return { body: this.parsedClasses(body) };
      case "/api/compile-classes":
        return { body: { css: (await this.classCompiler.compile(compilableClasses(body.classes))) ?? null } };
      case "/api/known-classes":
        return { body: { known: (await this.classCompiler.known(compilableClasses(body.classes))) ?? null } };
      case "/api/edit":
        return { body: await this.editClass(body) };
      case "/api/edit-text":
        return { body: await this.editText(body) };
      case "/api/history/restore":
        return { body: await this.restore(body) };
      case "/api/template-scopes":
        return { body: this.templateScopes(body) };
      case "/api/swap-image":
        return { body: await this.swapImageOf(body) };
      case "/api/swap-icon":
        return { body: await this.swapIconOf(body) };
      case "/api/delete":
        return { body: await this.deleteElement(body) };
      case "/api/insert":
        return { body: await this.insertElement(body) };
      case "/api/copy-paste":
        return { body: await this.copyPaste(body) };
      case "/api/move-preflight":
        return { body: this.movePreflight(body) };
      case "/api/move":
        return { body: await this.move(body) };
      case "/api/design-system/token":
        return { body: await this.updateToken(body) };
      case "/api/design-system/google-fonts":
        return { body: this.googleFonts(body) };
    }
    throw new HttpError(404, `There is no endpoint ${url}.`);
  }

  private isKnownPath(url: string): boolean {
    return GET_EXACT.includes(url) || POST_EXACT.includes(url) || GET_PREFIXES.some((p) => url.startsWith(p));
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private parsedClasses(body: Record<string, any>): unknown {
    const className = requireString(body, "className");
    assertSize(className, MAX_CLASS_BYTES, "class list");
    const width = body.viewportWidth;
    if (width === undefined) return parseClasses(className);
    if (typeof width !== "number" || !Number.isFinite(width) || width < 0) throw new HttpError(400, '"viewportWidth" must be a number of CSS pixels of 0 or more.');
    const scheme = body.colorScheme ?? "light";
    if (scheme !== "light" && scheme !== "dark") throw new HttpError(400, '"colorScheme" must be "light" or "dark".');
    const holding = body.holdingVariants ?? [];
    if (!Array.isArray(holding) || holding.length > 256 || holding.some((v) => typeof v !== "string" || v.length > 512)) throw new HttpError(400, '"holdingVariants" must be a list of variants, each with its colon.');
    this.screens ??= projectScreens(this.root);
    return parseClasses(className, { viewportWidth: width, dark: scheme === "dark", ...this.screens, holding });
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
  private siteOf(oid: string): { rel: string; abs: string; source: string; site: ReturnType<typeof siteIn> } {
    const entry = this.model.resolve(oid);
    if (!entry) throw new HttpError(404, `No element with oid ${oid} is known; reload the page and select it again.`);
    const { abs, rel } = confine(this.root, entry.file);
    const source = readSourceText(abs, rel);
    return { rel, abs, source, site: siteIn(this.parsedFiles.get(rel, source), oid) };
  }

  /**
   * What a class edit of the element at `rel` may read: its classes on the
   * page (`rendered`, when the client sent them) and the project modules its
   * file imports.
   */
  private classContext(rel: string, rendered: string | undefined): ClassContext {
    if (rendered !== undefined) assertSize(rendered, MAX_CLASS_BYTES, "rendered class list");
    return {
      rendered: rendered === undefined ? undefined : new Set(rendered.split(/\s+/).filter((t) => t.length > 0)),
      merge: this.classMergeFor(rel),
      resolveModule: (specifier) => {
        const found = this.resolver.resolve(rel, specifier);
        if (found.kind !== "file" || !/\.[cm]?[jt]sx?$/.test(found.rel)) return undefined;
        const { abs, rel: confined } = confine(this.root, found.rel);
        return { rel: confined, source: readSourceText(abs, confined) };
      },
    };
  }

  /**
   * The merge the element's file runs: the project's own `cn` when the file
   * imports it from the project, else the project's tailwind-merge.
   */
  private classMergeFor(rel: string): ClassMerge | undefined {
    const projectFile = (fromRel: string, specifier: string): string | undefined => {
      const found = this.resolver.resolve(fromRel, specifier);
      return found.kind === "file" ? confine(this.root, found.rel).abs : undefined;
    };
    let helper: string | undefined;
    try {
      const { abs } = confine(this.root, rel);
      const { ast } = this.parsedFiles.get(rel, readSourceText(abs, rel));
      const specifier = mergeHelperSpecifier(ast.program ?? ast);
      if (specifier) helper = projectFile(rel, specifier);
    } catch {
      // Without the file's imports the project's tailwind-merge is the merge.
    }
    return projectClassMerge(this.root, helper, (fromFile, specifier) => projectFile(toPosix(path.relative(this.root, fromFile)), specifier));
  }

  private classTarget(oid: string, rendered: string | undefined): unknown {
    // Someone is about to edit classes: have the compiler for their styles
    // ready before the first edit, after this answer has gone out.
    setImmediate(() => this.classCompiler.warm());
    try {
      const { rel, site } = this.siteOf(oid);
      return classEditTarget(site, this.classContext(rel, rendered));
    } catch (e) {
      if (e instanceof EditError || e instanceof FileRefusal) return { editable: false, reason: e.message };
      throw e;
    }
  }

  private textTarget(oid: string, route: string | undefined): unknown {
    try {
      const { rel, source, site } = this.siteOf(oid);
      const origin = contentOrigin(this.root, this.parsedFiles.get(rel, source).ast, site, route, this.resolver);
      if (origin) {
        const where = origin.file ? `; edit it in ${origin.file}` : "; edit it in the file it comes from";
        return { editable: false, reason: `The text here is ${origin.description}, not written in <${site.tag}> at ${rel}:${site.line}${where}.`, ...(origin.file ? { contentFile: origin.file } : {}) };
      }
      return textEditTarget(site);
    } catch (e) {
      if (e instanceof EditError || e instanceof FileRefusal) return { editable: false, reason: e.message };
      throw e;
    }
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async editClass(body: Record<string, any>): Promise<unknown> {
    const oid = requireString(body, "oid");
    const className = requireString(body, "className");
    assertSize(className, MAX_CLASS_BYTES, "class list");
    const traceId = optionalString(body, "traceId");
    const rendered = optionalString(body, "renderedClassName");
    const { rel, abs, source, site } = this.siteOf(oid);
    const result = applyClassEdit(source, site, className, this.classContext(rel, rendered));
    const answer = { ok: true, file: rel, oldClassName: result.oldValue, newClassName: className, noop: result.noop, ...(traceId ? { traceId } : {}), ...(result.note ? { note: result.note } : {}) };
    if (result.noop) return answer;
    const changes = [...(result.code === source ? [] : [{ rel, abs, content: result.code }]), ...(result.otherFiles ?? []).map((f) => ({ rel: f.rel, abs: confine(this.root, f.rel).abs, content: f.code }))];
    // Files change all or nothing; each is parsed again before any is written.
    await this.commit(changes, "edit", traceId);
    return answer;
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async editText(body: Record<string, any>): Promise<unknown> {
    const oid = requireString(body, "oid");
    const text = requireString(body, "text");
    assertSize(text, MAX_TEXT_BYTES, "text");
    const traceId = optionalString(body, "traceId");
    const { rel, abs, source, site } = this.siteOf(oid);
    const result = applyTextEdit(source, site, text);
    const answer = { ok: true, file: rel, noop: result.noop, ...(traceId ? { traceId } : {}) };
    if (result.noop) return answer;
    assertParses(result.code, rel);
    await this.writeFile(rel, abs, result.code, "edit-text", traceId);
    return answer;
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async restore(body: Record<string, any>): Promise<unknown> {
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
    // One commit for all files: a restore is applied whole or not at all.
    const changed = planned.filter((p: FileChange) => {
      let current: Buffer;
      try {
        current = readRegularFile(p.abs);
      } catch {
        return true;
      }
      recordRead(p.abs, current);
      if (!isUtf8(current)) throw new FileRefusal(`${p.rel} is no longer UTF-8 text, so restoring it would lose bytes Plivar never saw; no file was changed.`, 409);
      return current.toString("utf8") !== p.content;
    });
    if (changed.length > 0) await this.commit(changed, "restore", traceId);
    return { ok: true, ...(planned.length > 0 ? { file: planned[0].rel } : {}), ...(traceId ? { traceId } : {}) };
  }

  // ------------------------------------------------------------ templates, promotion, images, icons

  private recordOf(oid: string) {
    const record = this.model.resolve(oid);
    if (!record) throw new HttpError(404, `No element with oid ${oid} is known; reload the page and select it again.`);
    return record;
  }

  /** A project file read and parsed for an edit; the path is confined to the project. */
  private loadSource(rel: string): { file: LoadedFile; abs: string } {
    const target = confine(this.root, rel);
    if (isIgnoredRel(target.rel)) throw new PathError(`${target.rel} is not part of the project's sources.`);
    let code: string;
    try {
      code = readSourceText(target.abs, target.rel);
    } catch (e) {
      if (e instanceof FileRefusal) throw e;
      throw new EditError(`${target.rel} can no longer be read; reload the page.`, 409);
    }
    return { file: this.parsedFiles.get(target.rel, code), abs: target.abs };
  }

  private loadElement(oid: string, role = "element"): { file: LoadedFile; abs: string; site: ReturnType<typeof siteIn> } {
    const record = this.recordOf(oid);
    const { file, abs } = this.loadSource(record.file);
    return { file, abs, site: siteIn(file, oid, role) };
  }

  private templateContextOf(oid: string): unknown {
    const record = this.model.resolve(oid);
    // No record is an answer the app reads as "no context".
    if (!record) throw new HttpError(404, `No element with oid ${oid} is known.`);
    return templateContext(record, this.graph);
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private templateScopes(body: Record<string, any>): unknown {
    const oids = body.oids;
    if (!Array.isArray(oids) || oids.some((o) => typeof o !== "string")) throw new HttpError(400, 'The request needs "oids" as a list of strings.');
    const out: Array<{ oid: string; kind: string }> = [];
    for (const oid of oids as string[]) {
      const record = this.model.resolve(oid);
      if (record) out.push({ oid, kind: this.graph.repetitionOf(record).kind });
    }
    return out;
  }

  /**
   * What the scope bar and the colour rows may offer for `oid`. `rendered`,
   * the element's classes on the page, are also its definition root's: they
   * decide a root class call made only of conditionals, which without them
   * has no string of classes known to apply.
   */
  private promotionContextOf(oid: string, rendered: string | undefined): unknown {
    const record = this.model.resolve(oid);
    if (!record) throw new HttpError(404, `No element with oid ${oid} is known.`);
    const context: Record<string, unknown> = { oid };
    const unsupported: UnsupportedReason[] = [];
    const target = this.graph.definitionOf(record);
    if (target?.kind === "local" && target.component.root) {
      const def = definitionRecord(record, target);
      context.definitionOpportunity = { symbolName: def.symbolName, file: target.file, rootOid: target.component.root.oid, resolution: target.resolution, projectUsageCount: this.graph.usageCount(target.key) };
      try {
        const root = this.loadElement(target.component.root.oid, "definition root");
        const cls = classEditTarget(root.site, this.classContext(root.file.rel, rendered));
        if (!cls.editable) unsupported.push({ id: "definition.root-class", title: "Definition Styling", detail: cls.reason ?? `The class list of ${def.symbolName}'s root element is computed.`, tone: "readOnly" });
      } catch (e) {
        if (!(e instanceof EditError || e instanceof HttpError)) throw e;
        unsupported.push({ id: "definition.root-stale", title: "Definition Root", detail: `The root element of ${def.symbolName} could not be read: ${(e as Error).message}`, tone: "unsupported" });
      }
    }
    let tokenOpportunities: unknown[] = [];
    try {
      const { file, site } = this.loadElement(oid);
      const cls = classEditTarget(site, this.classContext(file.rel, rendered));
      if (cls.editable && cls.value) {
        const tokens = readDesignSystem(this.root).tokens;
        if (this.colorUsage.generation !== this.model.generation) this.colorUsage = { generation: this.model.generation, counts: new Map() };
        const counts = this.colorUsage.counts;
        const usage = (name: string): number => {
          if (!counts.has(name)) counts.set(name, projectColorUsage(this.root, this.model.indexedFiles(), name));
          return counts.get(name)!;
        };
        const found = tokenPromotions(cls.value, tokens, usage);
        tokenOpportunities = found.opportunities;
        unsupported.push(...found.reasons);
      } else if (!cls.editable) {
        unsupported.push({ id: "token.class-computed", title: "Token Promotion", detail: cls.reason ?? "The class list is computed, so its colours cannot be matched to tokens.", tone: "unsupported" });
      }
    } catch (e) {
      if (!(e instanceof EditError)) throw e;
    }
    context.tokenOpportunities = tokenOpportunities;
    context.unsupportedReasons = unsupported;
    return context;
  }

  private imageTarget(oid: string): unknown {
    const { file, site } = this.loadElement(oid);
    return imageEditTarget(file, site, this.resolver);
  }

  private iconTarget(oid: string): unknown {
    const { file, site } = this.loadElement(oid);
    return iconEditTarget(file, site, this.projectModules());
  }

  /** Project modules as icon lookups read them: a file that cannot be read is no answer, not a failure. */
  private projectModules(): ProjectModules {
    return {
      resolver: this.resolver,
      load: (rel) => {
        try {
          return this.loadSource(rel).file;
        } catch {
          return undefined;
        }
      },
    };
  }

  private iconCatalog(provider: string): unknown {
    if (provider !== "lucide-react") throw new HttpError(404, `There is no icon catalogue for "${provider}"; only lucide-react is supported.`);
    return { provider, icons: lucideCatalog(this.root).icons };
  }

  // ------------------------------------------------------------ structural edits and swaps

  private editResult(file: string, traceId: string | undefined, extra: Record<string, unknown> = {}): Record<string, unknown> {
    return { ok: true, file, ...(traceId ? { traceId } : {}), ...extra };
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async swapImageOf(body: Record<string, any>): Promise<unknown> {
    const oid = requireString(body, "oid");
    const assetPath = requireString(body, "projectAssetPath");
    const asset = confine(this.root, assetPath);
    if (isIgnoredRel(asset.rel)) throw new PathError(`${asset.rel} is not part of the project.`);
    const { file, abs, site } = this.loadElement(oid);
    const result = swapImage(file, site, asset.rel, this.resolver, this.root);
    if (!result.noop) await this.commit([{ rel: file.rel, abs, content: result.code }], "swap-image");
    return this.editResult(file.rel, undefined, { noop: result.noop });
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async swapIconOf(body: Record<string, any>): Promise<unknown> {
    const oid = requireString(body, "oid");
    const iconName = requireString(body, "iconName");
    if (!lucideCatalog(this.root).all.has(iconName)) throw new HttpError(422, `lucide-react has no icon named "${iconName}".`);
    const { file, abs, site } = this.loadElement(oid);
    const result = swapIcon(file, site, iconName, this.projectModules());
    if (!result.noop) await this.commit([{ rel: file.rel, abs, content: result.code }], "swap-icon");
    return this.editResult(file.rel, undefined, { noop: result.noop });
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async deleteElement(body: Record<string, any>): Promise<unknown> {
    const oid = requireString(body, "oid");
    const { file, abs } = this.loadElement(oid);
    await this.commit([{ rel: file.rel, abs, content: planDelete(file, oid) }], "delete");
    return this.editResult(file.rel, undefined);
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async insertElement(body: Record<string, any>): Promise<unknown> {
    const parentOid = requireString(body, "targetParentOid");
    const beforeOid = optionalString(body, "insertBeforeOid");
    const tagName = requireString(body, "tagName");
    const className = optionalString(body, "className");
    assertSize(className, MAX_CLASS_BYTES, "class list");
    const { file, abs } = this.loadElement(parentOid, "target parent");
    this.sameFileOrRefuse(file.rel, beforeOid);
    await this.commit([{ rel: file.rel, abs, content: planInsert(file, parentOid, beforeOid, tagName, className) }], "insert");
    return this.editResult(file.rel, undefined);
  }

  /** An insert-before sibling must be written in the target parent's file. */
  private sameFileOrRefuse(rel: string, beforeOid: string | undefined): void {
    if (beforeOid === undefined) return;
    const before = this.recordOf(beforeOid);
    if (before.file !== rel) throw new EditError(`The sibling ${beforeOid} is written in ${before.file}, not in ${rel} with the target parent.`, 422);
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async copyPaste(body: Record<string, any>): Promise<unknown> {
    const sourceOid = requireString(body, "sourceOid");
    const targetParentOid = requireString(body, "targetParentOid");
    const insertBeforeOid = optionalString(body, "insertBeforeOid");
    const fallbackTagName = requireString(body, "fallbackTagName");
    const fallbackClassName = optionalString(body, "fallbackClassName");
    const fallbackTextContent = optionalString(body, "fallbackTextContent");
    assertSize(fallbackClassName, MAX_CLASS_BYTES, "class list");
    assertSize(fallbackTextContent, MAX_TEXT_BYTES, "text");
    const src = this.loadElement(sourceOid, "copied element");
    const targetRecord = this.recordOf(targetParentOid);
    const dst = targetRecord.file === src.file.rel ? src : this.loadSource(targetRecord.file);
    this.sameFileOrRefuse(dst.file.rel, insertBeforeOid);
    const plan = planCopy(src.file, dst.file, { sourceOid, targetParentOid, insertBeforeOid, fallbackTagName, fallbackClassName, fallbackTextContent }, this.resolver);
    await this.commit([{ rel: dst.file.rel, abs: dst.abs, content: plan.code }], "copy-paste");
    const extra: Record<string, unknown> = { copyMode: plan.mode, targetLine: plan.targetLine, sourceFile: src.file.rel, sourceLine: plan.sourceLine };
    if (plan.mode === "source") extra.transferredImports = plan.transferredImports;
    else {
      extra.fallbackReason = plan.fallbackReason;
      extra.unresolvedReferences = plan.unresolvedReferences;
    }
    return this.editResult(dst.file.rel, undefined, extra);
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private moveFiles(body: Record<string, any>) {
    const originOf = originsOf(body);
    const pageOid = requireString(body, "oid");
    const pageParentOid = requireString(body, "targetParentOid");
    const pageBeforeOid = optionalString(body, "insertBeforeOid");
    const oid = this.currentOid(pageOid, originOf("element", pageOid));
    const targetParentOid = this.currentOid(pageParentOid, originOf("targetParent", pageParentOid));
    const insertBeforeOid = pageBeforeOid === undefined ? undefined : this.currentOid(pageBeforeOid, originOf("insertBefore", pageBeforeOid));
    const src = this.loadElement(oid);
    const targetRecord = this.recordOf(targetParentOid);
    const dst = targetRecord.file === src.file.rel ? src : this.loadSource(targetRecord.file);
    this.sameFileOrRefuse(dst.file.rel, insertBeforeOid);
    return { src, dst, request: { oid, targetParentOid, insertBeforeOid } };
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private movePreflight(body: Record<string, any>): unknown {
    const { src, dst, request } = this.moveFiles(body);
    return preflightMove(src.file, dst.file, request, this.resolver);
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async move(body: Record<string, any>): Promise<unknown> {
    const traceId = optionalString(body, "traceId");
    const trace = traceId ? new PerfTrace(traceId, "move") : undefined;
    trace?.stage("engine.move.request.received");
    const planStart = Date.now();
    let targetFile: string | undefined;
    try {
      const { src, dst, request } = this.moveFiles(body);
      targetFile = dst.file.rel;
      const plan = planMove(src.file, dst.file, request, this.resolver);
      trace?.stage("engine.move.planned", planStart, `${src.file.rel} -> ${dst.file.rel}`);
      const abs = (rel: string): string => (rel === dst.file.rel ? dst.abs : src.abs);
      const before = (rel: string): string => (rel === dst.file.rel ? dst.file.code : src.file.code);
      const changed = plan.files.filter((f) => f.code !== before(f.rel));
      const moved = plan.moved ? { rel: src.file.rel, range: plan.moved } : undefined;
      if (changed.length > 0) await this.commit(changed.map((f) => ({ rel: f.rel, abs: abs(f.rel), content: f.code })), "move", traceId, trace, moved);
      else if (traceId) {
        // Nothing to write, but a traced move still ends with the index event
        // the app waits for before it reads the page again.
        this.broadcast("index:updated", { file: dst.file.rel, traceId });
        trace?.stage("engine.ws.indexUpdated.broadcast", undefined, dst.file.rel);
      }
      trace?.stage("engine.move.completed");
      return this.editResult(dst.file.rel, traceId, {
        noop: changed.length === 0,
        sourceFile: src.file.rel,
        transferredImports: plan.transferredImports,
        targetLine: plan.targetLine,
        sourceLine: plan.sourceLine,
      });
    } catch (e) {
      trace?.stage("engine.move.refused", undefined, (e as Error).message);
      if (e instanceof MoveRefusal) throw new HttpError(422, e.message);
      throw e;
    } finally {
      if (trace) this.broadcast("perf:trace", trace.payload(targetFile));
    }
  }

  // ------------------------------------------------------------ design system

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private async updateToken(body: Record<string, any>): Promise<unknown> {
    const tokenId = requireString(body, "tokenId");
    const value = requireString(body, "value").trim();
    const ds = readDesignSystem(this.root);
    const site = ds.sites.get(tokenId);
    if (!site) throw new HttpError(404, `No design token ${tokenId} is known; reload the design system.`);
    const token = site.token;
    if (!token.editable) throw new HttpError(422, `--${token.name} only refers to --${token.linkedVariableName}; edit that token instead.`);
    const invalid = invalidTokenValue(value);
    if (invalid) throw new HttpError(400, `${invalid} --${token.name} was not changed.`);
    const css = confine(this.root, token.sourceFile);
    const cssBefore = readSourceText(css.abs, css.rel);
    const changes: Array<FileChange & { before: string }> = [];
    let written = value;
    if (token.kind === "fontFamily") {
      const family = value.replace(/^(["'])(.*)\1$/, "$2");
      const font = !/[,(]/.test(value) ? googleFontFamiliesOrEmpty(this.root).find((f) => f.family === family) : undefined;
      if (font) {
        const layoutRel = rootLayout(this.root);
        if (!layoutRel) throw new HttpError(422, "The project has no root layout (app/layout.tsx) to load the Google font in.");
        const layout = confine(this.root, layoutRel);
        const layoutBefore = readSourceText(layout.abs, layout.rel);
        const layoutAfter = wireGoogleFont(layoutBefore, layout.rel, token.name, font);
        written = `var(${runtimeVariable(token.name)})`;
        if (layoutAfter !== layoutBefore) changes.push({ rel: layout.rel, abs: layout.abs, content: layoutAfter, before: layoutBefore });
      }
    }
    if (written !== token.value) {
      changes.unshift({ rel: css.rel, abs: css.abs, content: rewriteDeclaration(cssBefore, site.declaration, written), before: cssBefore });
    }
    if (changes.length > 0) await this.commit(changes, "design-token");
    return {
      tokenId,
      file: token.sourceFile,
      ...(token.line !== undefined ? { line: token.line } : {}),
      value: written,
      changedFiles: changes.map((c) => ({ file: c.rel, beforeContent: c.before, afterContent: c.content })),
    };
  }

  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  private googleFonts(body: Record<string, any>): unknown {
    const tokenId = requireString(body, "tokenId");
    const token = readDesignSystem(this.root).sites.get(tokenId)?.token;
    if (!token) throw new HttpError(404, `No design token ${tokenId} is known; reload the design system.`);
    if (token.kind !== "fontFamily") throw new HttpError(422, `--${token.name} is not a font-family token.`);
    let families;
    try {
      families = googleFontFamilies(this.root);
    } catch (e) {
      throw new HttpError(422, (e as Error).message);
    }
    // The family the token uses now: the one wired into the layout for the
    // variable it reads, or a catalogue family named first in its stack.
    let current: string | undefined;
    const alias = /^var\(\s*(--[\w-]+)\s*(?:,[^)]*)?\)$/.exec(token.value)?.[1];
    const layoutRel = rootLayout(this.root);
    if (alias && layoutRel) {
      try {
        current = wiredFamily(fs.readFileSync(path.join(this.root, layoutRel), "utf8"), layoutRel, alias);
      } catch {
        current = undefined;
      }
    } else if (!alias) {
      const first = token.value.split(",")[0].trim().replace(/^(["'])(.*)\1$/, "$2");
      if (families.some((f) => f.family === first)) current = first;
    }
    return { tokenId, ...(current ? { currentFamily: current } : {}), currentValue: token.value, fonts: families.map((f) => ({ family: f.family, exportName: f.exportName })) };
  }
}

function googleFontFamiliesOrEmpty(root: string): ReturnType<typeof googleFontFamilies> {
  try {
    return googleFontFamilies(root);
  } catch {
    return [];
  }
}
