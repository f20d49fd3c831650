import * as fs from "node:fs";
import * as path from "node:path";
import { projectNavigator, ProjectNavigatorItem, routeMatches } from "../project/navigator";

/**
 * The scenario catalogue of a project: scenarios derived from its routes
 * (the route's loading and error files) and the scenarios it declares in
 * `plivar.scenarios.json`. A declaration file that cannot be read or has
 * invalid entries yields `manifestError`; the rest of the catalogue stands.
 */

export const SCENARIO_FILE = "plivar.scenarios.json";
/** Environment variables a declaration may read its passwords from. */
export const SCENARIO_ENV_PREFIX = "PLIVAR_SCENARIO_";

const FAMILIES = ["loading", "empty", "error", "auth", "modal", "seededData"];
const APPLY_MODES = ["fullLoad", "interactiveReplay"];

export interface ScenarioRecipeStep {
  id?: string;
  type: string;
  path?: string;
  selector?: string;
  labels?: string[];
  optionLabels?: string[];
  value?: string;
  email?: string;
  password?: string;
  timeoutSeconds?: number;
}

export interface ScenarioRecipe {
  initialPath?: string;
  steps: ScenarioRecipeStep[];
}

export interface ScenarioDefinition {
  id: string;
  title: string;
  family: string;
  source: "derived" | "declared";
  routePath?: string;
  applyMode: string;
  availability: "ready" | "unsupported" | "incompleteConfiguration";
  reason?: string;
  tags: string[];
  recipe?: ScenarioRecipe;
}

export interface RouteScenarioGroup {
  routeItemID?: string;
  routePath: string;
  routeTitle: string;
  scenarios: ScenarioDefinition[];
}

export interface ScenarioCatalogManifest {
  routeGroups: RouteScenarioGroup[];
  globalScenarios: ScenarioDefinition[];
  manifestError?: string;
}

interface RoutePage {
  id: string;
  urlPath: string;
  title: string;
  file: string;
}

function pagesOf(items: ProjectNavigatorItem[], out: RoutePage[] = []): RoutePage[] {
  for (const item of items) {
    // Every page, route templates included: a scenario declared for a
    // concrete path belongs to the template that serves it, although the
    // navigator opens a template only once its parameters are given.
    if (item.urlPath && item.file) out.push({ id: item.id, urlPath: item.urlPath, title: item.title, file: item.file });
    pagesOf(item.children, out);
  }
  return out;
}


// ------------------------------------------------------------ derived

/**
 * Loading and error states a route has files for. Next.js shows them only
 * while the page streams or after it throws, so they cannot be opened as they
 * are; they are listed with the reason and the way to make them replayable.
 */
function derivedScenarios(root: string, pages: RoutePage[]): Map<string, ScenarioDefinition[]> {
  const out = new Map<string, ScenarioDefinition[]>();
  for (const page of pages) {
    if (!page.id.startsWith("app:")) continue;
    const list: ScenarioDefinition[] = [];
    let dir = path.posix.dirname(page.file);
    const appRoot = page.file.startsWith("src/app/") ? "src/app" : "app";
    const found = { loading: false, error: false };
    for (;;) {
      for (const [kind, names] of [["loading", ["loading"]], ["error", ["error"]]] as const) {
        if (found[kind]) continue;
        if (names.some((n) => [".tsx", ".jsx", ".js", ".ts"].some((ext) => fs.existsSync(path.join(root, dir, n + ext))))) found[kind] = true;
      }
      if (dir === appRoot || dir === "." || !dir.startsWith(appRoot)) break;
      dir = path.posix.dirname(dir);
    }
    if (found.loading) {
      list.push({
        id: `derived:${page.urlPath}:loading`,
        title: "Loading state",
        family: "loading",
        source: "derived",
        routePath: page.urlPath,
        applyMode: "fullLoad",
        availability: "unsupported",
        reason: `Next.js shows the route's loading file only while ${page.urlPath} streams; declare a replay in ${SCENARIO_FILE} that holds the page in that state.`,
        tags: ["loading.tsx"],
      });
    }
    if (found.error) {
      list.push({
        id: `derived:${page.urlPath}:error`,
        title: "Error state",
        family: "error",
        source: "derived",
        routePath: page.urlPath,
        applyMode: "fullLoad",
        availability: "unsupported",
        reason: `Next.js shows the route's error file only after ${page.urlPath} throws; declare a scenario in ${SCENARIO_FILE} with a path that makes it fail.`,
        tags: ["error.tsx"],
      });
    }
    if (list.length > 0) out.set(page.urlPath, list);
  }
  return out;
}

// ------------------------------------------------------------ declared

class Invalid extends Error {}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Json = any;

function str(obj: Json, key: string, where: string, required: boolean): string | undefined {
  const v = obj[key];
  if (v === undefined || v === null) {
    if (required) throw new Invalid(`${where} needs "${key}" as a string`);
    return undefined;
  }
  if (typeof v !== "string") throw new Invalid(`${where}: "${key}" must be a string`);
  return v;
}

function strList(obj: Json, key: string, where: string): string[] | undefined {
  const v = obj[key];
  if (v === undefined || v === null) return undefined;
  if (!Array.isArray(v) || v.some((x) => typeof x !== "string")) throw new Invalid(`${where}: "${key}" must be a list of strings`);
  return v;
}

interface StepOutcome {
  step: ScenarioRecipeStep;
  /** Environment variable named for the password but not set. */
  missingEnv?: string;
}

function readStep(raw: Json, where: string, env: NodeJS.ProcessEnv): StepOutcome {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) throw new Invalid(`${where} must be an object`);
  const step: ScenarioRecipeStep = { type: str(raw, "type", where, true)! };
  const id = str(raw, "id", where, false);
  if (id !== undefined) step.id = id;
  for (const key of ["path", "selector", "value", "email"] as const) {
    const v = str(raw, key, where, false);
    if (v !== undefined) step[key] = v;
  }
  for (const key of ["labels", "optionLabels"] as const) {
    const v = strList(raw, key, where);
    if (v !== undefined) step[key] = v;
  }
  if (raw.timeoutSeconds !== undefined && raw.timeoutSeconds !== null) {
    if (typeof raw.timeoutSeconds !== "number" || !Number.isFinite(raw.timeoutSeconds)) throw new Invalid(`${where}: "timeoutSeconds" must be a number`);
    step.timeoutSeconds = raw.timeoutSeconds;
  }
  let missingEnv: string | undefined;
  const pw = raw.password;
  if (typeof pw === "string") step.password = pw;
  else if (pw && typeof pw === "object" && !Array.isArray(pw) && typeof pw.env === "string" && Object.keys(pw).length === 1) {
    // Only our own prefix: a project file must not read arbitrary secrets of
    // the user's environment into a page the project controls.
    if (!pw.env.startsWith(SCENARIO_ENV_PREFIX) || !/^[A-Z0-9_]+$/.test(pw.env)) {
      throw new Invalid(`${where}: a password may only be read from an environment variable whose name starts with ${SCENARIO_ENV_PREFIX} (got ${pw.env})`);
    }
    const value = env[pw.env];
    if (value === undefined) missingEnv = pw.env;
    else step.password = value;
  } else if (pw !== undefined && pw !== null) {
    throw new Invalid(`${where}: "password" must be a string or {"env": "${SCENARIO_ENV_PREFIX}…"}`);
  }
  return { step, missingEnv };
}

function readScenario(raw: Json, index: number, env: NodeJS.ProcessEnv): ScenarioDefinition {
  const where0 = `scenarios[${index}]`;
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) throw new Invalid(`${where0} must be an object`);
  const id = str(raw, "id", where0, true)!;
  if (id.trim() === "") throw new Invalid(`${where0} has an empty "id"`);
  const where = `scenario "${id}"`;
  const family = str(raw, "family", where, true)!;
  if (!FAMILIES.includes(family)) throw new Invalid(`${where}: "family" must be one of ${FAMILIES.join(", ")} (got "${family}")`);
  const applyMode = str(raw, "applyMode", where, true)!;
  if (!APPLY_MODES.includes(applyMode)) throw new Invalid(`${where}: "applyMode" must be one of ${APPLY_MODES.join(", ")} (got "${applyMode}")`);
  const scenario: ScenarioDefinition = {
    id,
    title: str(raw, "title", where, true)!,
    family,
    source: "declared",
    applyMode,
    availability: "ready",
    tags: strList(raw, "tags", where) ?? [],
  };
  const routePath = str(raw, "routePath", where, false);
  if (routePath !== undefined) scenario.routePath = routePath;
  const missing: string[] = [];
  if (raw.recipe !== undefined && raw.recipe !== null) {
    const r = raw.recipe;
    if (typeof r !== "object" || Array.isArray(r)) throw new Invalid(`${where}: "recipe" must be an object`);
    if (!Array.isArray(r.steps)) throw new Invalid(`${where}: "recipe" needs "steps" as a list`);
    const recipe: ScenarioRecipe = { steps: [] };
    const initialPath = str(r, "initialPath", `${where} recipe`, false);
    if (initialPath !== undefined) recipe.initialPath = initialPath;
    r.steps.forEach((s: Json, i: number) => {
      const outcome = readStep(s, `${where} step ${i + 1}`, env);
      recipe.steps.push(outcome.step);
      if (outcome.missingEnv) missing.push(outcome.missingEnv);
    });
    scenario.recipe = recipe;
  }
  if (missing.length > 0) {
    scenario.availability = "incompleteConfiguration";
    scenario.reason = `Set the environment variable ${[...new Set(missing)].join(", ")} before starting Plivar; the sign-in step reads its password from it.`;
  } else if (applyMode === "interactiveReplay" && !scenario.recipe) {
    scenario.availability = "incompleteConfiguration";
    scenario.reason = `An interactive replay needs a "recipe" with its steps in ${SCENARIO_FILE}.`;
  } else if (!scenario.routePath && !scenario.recipe?.initialPath) {
    scenario.availability = "incompleteConfiguration";
    scenario.reason = `Give the scenario a "routePath" or a recipe "initialPath" in ${SCENARIO_FILE}.`;
  }
  return scenario;
}

export function readDeclaredScenarios(text: string, env: NodeJS.ProcessEnv): { scenarios: ScenarioDefinition[]; errors: string[] } {
  let json: Json;
  try {
    json = JSON.parse(text);
  } catch (e) {
    return { scenarios: [], errors: [`${SCENARIO_FILE} is not valid JSON: ${(e as Error).message}`] };
  }
  if (!json || typeof json !== "object" || Array.isArray(json)) return { scenarios: [], errors: [`${SCENARIO_FILE} must hold an object with "version" and "scenarios".`] };
  if (json.version !== 1) return { scenarios: [], errors: [`${SCENARIO_FILE} has version ${JSON.stringify(json.version)}; this engine reads version 1.`] };
  if (!Array.isArray(json.scenarios)) return { scenarios: [], errors: [`${SCENARIO_FILE} needs "scenarios" as a list.`] };
  const scenarios: ScenarioDefinition[] = [];
  const errors: string[] = [];
  const ids = new Set<string>();
  json.scenarios.forEach((raw: Json, i: number) => {
    try {
      const s = readScenario(raw, i, env);
      if (ids.has(s.id)) throw new Invalid(`scenario "${s.id}" is declared twice; the first one is used`);
      ids.add(s.id);
      scenarios.push(s);
    } catch (e) {
      if (!(e instanceof Invalid)) throw e;
      errors.push(e.message);
    }
  });
  return { scenarios, errors };
}

export function scenarioCatalog(root: string, env: NodeJS.ProcessEnv = process.env): ScenarioCatalogManifest {
  const pages = pagesOf(projectNavigator(root).items);
  const groups = new Map<string, RouteScenarioGroup>();
  const groupFor = (routePath: string): RouteScenarioGroup => {
    let g = groups.get(routePath);
    if (!g) {
      const page = pages.find((p) => p.urlPath === routePath) ?? pages.find((p) => routeMatches(p.urlPath, routePath));
      g = { routePath, routeTitle: page?.title ?? routePath, scenarios: [] };
      if (page) g.routeItemID = page.id;
      groups.set(routePath, g);
    }
    return g;
  };
  for (const [routePath, list] of derivedScenarios(root, pages)) groupFor(routePath).scenarios.push(...list);

  const manifest: ScenarioCatalogManifest = { routeGroups: [], globalScenarios: [] };
  let text: string | undefined;
  try {
    text = fs.readFileSync(path.join(root, SCENARIO_FILE), "utf8");
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code !== "ENOENT") manifest.manifestError = `${SCENARIO_FILE} could not be read: ${(e as Error).message}`;
  }
  if (text !== undefined) {
    const declared = readDeclaredScenarios(text, env);
    const taken = new Set([...groups.values()].flatMap((g) => g.scenarios.map((s) => s.id)));
    for (const s of declared.scenarios) {
      if (taken.has(s.id)) {
        declared.errors.push(`scenario "${s.id}" uses an id the engine gives a derived scenario; choose another id`);
        continue;
      }
      if (s.routePath) groupFor(s.routePath).scenarios.push(s);
      else manifest.globalScenarios.push(s);
    }
    if (declared.errors.length > 0) manifest.manifestError = `${SCENARIO_FILE}: ${declared.errors.join("; ")}.`;
  }
  // Route order of the navigator, then routes it does not list.
  const order = (g: RouteScenarioGroup): number => {
    const i = pages.findIndex((p) => p.id === g.routeItemID);
    return i < 0 ? pages.length : i;
  };
  manifest.routeGroups = [...groups.values()].sort((a, b) => order(a) - order(b) || a.routePath.localeCompare(b.routePath));
  return inRecordOrder(manifest);
}

/** The same records with their keys in the order the records list them. */
function pick<T extends object>(obj: T, keys: Array<keyof T>): T {
  const out = {} as T;
  for (const k of keys) if (obj[k] !== undefined) out[k] = obj[k];
  return out;
}

function inRecordOrder(m: ScenarioCatalogManifest): ScenarioCatalogManifest {
  const scenario = (s: ScenarioDefinition): ScenarioDefinition => {
    const out = pick(s, ["id", "title", "family", "source", "routePath", "applyMode", "availability", "reason", "tags", "recipe"]);
    if (s.recipe) {
      out.recipe = pick(s.recipe, ["initialPath", "steps"]);
      out.recipe.steps = s.recipe.steps.map((st) => pick(st, ["id", "type", "path", "selector", "labels", "optionLabels", "value", "email", "password", "timeoutSeconds"]));
    }
    return out;
  };
  return pick(
    {
      routeGroups: m.routeGroups.map((g) => ({ ...pick(g, ["routeItemID", "routePath", "routeTitle"]), scenarios: g.scenarios.map(scenario) })),
      globalScenarios: m.globalScenarios.map(scenario),
      manifestError: m.manifestError,
    },
    ["routeGroups", "globalScenarios", "manifestError"],
  );
}
