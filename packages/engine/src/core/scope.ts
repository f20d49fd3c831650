import type { AstNode } from "./analyze";

/**
 * A small scope analysis of one parsed module: which names each scope
 * declares, and which declaration every identifier read in the file refers
 * to. Structural edits use it to tell what a piece of JSX needs from its
 * surroundings (imports that can travel with it, locals that cannot) and
 * which imports a file no longer uses after an edit.
 *
 * Types are not followed: TypeScript annotations, interfaces and type
 * aliases are skipped, so a name used only in a type never counts as read.
 */

export type BindingKind = "import" | "var" | "let" | "const" | "function" | "class" | "param" | "catch" | "enum";

export interface ImportInfo {
  /** The module specifier as written. */
  source: string;
  /** "default", "*" or the exported name. */
  imported: string;
  declaration: AstNode;
  specifier: AstNode;
  typeOnly: boolean;
}

export interface Binding {
  name: string;
  kind: BindingKind;
  scope: Scope;
  /** The identifier that declares the name. */
  id: AstNode;
  import?: ImportInfo;
}

export class Scope {
  readonly bindings = new Map<string, Binding>();
  readonly children: Scope[] = [];
  constructor(
    readonly node: AstNode,
    readonly parent: Scope | undefined,
    readonly isFunction: boolean,
  ) {
    parent?.children.push(this);
  }

  get start(): number {
    return this.node.start;
  }

  get end(): number {
    return this.node.end;
  }

  lookup(name: string): Binding | undefined {
    for (let s: Scope | undefined = this; s; s = s.parent) {
      const b = s.bindings.get(name);
      if (b) return b;
    }
    return undefined;
  }

  declare(name: string, kind: BindingKind, id: AstNode, info?: ImportInfo): void {
    // The first declaration wins; redeclarations (var, function overloads) add nothing.
    if (!this.bindings.has(name)) this.bindings.set(name, { name, kind, scope: this, id, import: info });
  }
}

export interface Reference {
  name: string;
  node: AstNode;
  scope: Scope;
  binding?: Binding;
}

export interface ScopeAnalysis {
  program: Scope;
  references: Reference[];
  /** The innermost scope whose node contains `pos`. */
  scopeAt(pos: number): Scope;
  /** What `name` would refer to if it were read at `pos`. */
  resolveAt(name: string, pos: number): Binding | undefined;
  /** Names read inside [start, end) whose declaration lies outside that range (globals included, without binding). */
  freeReferences(start: number, end: number): Reference[];
  /** References to `binding` anywhere in the file. */
  uses(binding: Binding): Reference[];
}

const SKIP_KEYS = new Set([
  "loc", "start", "end", "extra", "comments", "leadingComments", "trailingComments", "innerComments", "range", "errors", "tokens",
  "typeAnnotation", "returnType", "typeParameters", "typeArguments", "superTypeParameters", "implements", "predicate", "decorators",
]);

const FUNCTIONS = new Set(["FunctionDeclaration", "FunctionExpression", "ArrowFunctionExpression", "ObjectMethod", "ClassMethod", "ClassPrivateMethod"]);

const TYPE_ONLY = new Set(["TSInterfaceDeclaration", "TSTypeAliasDeclaration", "TSDeclareFunction", "TSModuleDeclaration", "TSDeclareMethod", "TSIndexSignature", "TSImportEqualsDeclaration", "TSExportAssignment", "TSNamespaceExportDeclaration"]);

const EXPRESSION_WRAPPERS = new Set(["TSAsExpression", "TSSatisfiesExpression", "TSNonNullExpression", "TSTypeAssertion", "TSInstantiationExpression"]);

function patternNames(pattern: AstNode, out: AstNode[] = []): AstNode[] {
  if (!pattern) return out;
  switch (pattern.type) {
    case "Identifier":
      out.push(pattern);
      break;
    case "ObjectPattern":
      for (const p of pattern.properties) patternNames(p.type === "RestElement" ? p.argument : p.value, out);
      break;
    case "ArrayPattern":
      for (const e of pattern.elements) if (e) patternNames(e, out);
      break;
    case "AssignmentPattern":
      patternNames(pattern.left, out);
      break;
    case "RestElement":
      patternNames(pattern.argument, out);
      break;
    case "TSParameterProperty":
      patternNames(pattern.parameter, out);
      break;
    default:
      break;
  }
  return out;
}

function unwrapExport(statement: AstNode): AstNode {
  if ((statement.type === "ExportNamedDeclaration" || statement.type === "ExportDefaultDeclaration") && statement.declaration) return statement.declaration;
  return statement;
}

/** `var` declarations anywhere in a function body, not inside nested functions. */
function hoistVars(node: AstNode, scope: Scope): void {
  if (!node || typeof node.type !== "string") return;
  if (FUNCTIONS.has(node.type) || node.type === "ClassBody") return;
  if (node.type === "VariableDeclaration" && node.kind === "var") {
    for (const d of node.declarations) for (const id of patternNames(d.id)) scope.declare(id.name, "var", id);
  }
  for (const key of Object.keys(node)) {
    if (SKIP_KEYS.has(key)) continue;
    const v = node[key];
    if (Array.isArray(v)) for (const c of v) hoistVars(c, scope);
    else if (v && typeof v.type === "string") hoistVars(v, scope);
  }
}

function hoistBlock(statements: AstNode[], scope: Scope, program: Scope): void {
  for (const raw of statements) {
    const s = unwrapExport(raw);
    if (s.type === "ImportDeclaration") {
      const typeOnly = s.importKind === "type" || s.importKind === "typeof";
      for (const spec of s.specifiers) {
        const imported = spec.type === "ImportDefaultSpecifier" ? "default" : spec.type === "ImportNamespaceSpecifier" ? "*" : spec.imported.type === "StringLiteral" ? spec.imported.value : spec.imported.name;
        program.declare(spec.local.name, "import", spec.local, {
          source: s.source.value,
          imported,
          declaration: s,
          specifier: spec,
          typeOnly: typeOnly || spec.importKind === "type" || spec.importKind === "typeof",
        });
      }
    } else if (s.type === "VariableDeclaration" && s.kind !== "var") {
      for (const d of s.declarations) for (const id of patternNames(d.id)) scope.declare(id.name, s.kind === "const" ? "const" : "let", id);
    } else if (s.type === "FunctionDeclaration" && s.id) {
      scope.declare(s.id.name, "function", s.id);
    } else if (s.type === "ClassDeclaration" && s.id) {
      scope.declare(s.id.name, "class", s.id);
    } else if (s.type === "TSEnumDeclaration" && s.id) {
      scope.declare(s.id.name, "enum", s.id);
    }
  }
}

export function analyzeScopes(ast: AstNode): ScopeAnalysis {
  const programNode = ast.program ?? ast;
  const program = new Scope(programNode, undefined, true);
  const references: Reference[] = [];

  const ref = (node: AstNode, name: string, scope: Scope): void => {
    references.push({ name, node, scope });
  };

  const visitPatternDefaults = (pattern: AstNode, scope: Scope): void => {
    if (!pattern) return;
    switch (pattern.type) {
      case "ObjectPattern":
        for (const p of pattern.properties) {
          if (p.type === "RestElement") visitPatternDefaults(p.argument, scope);
          else {
            if (p.computed) visit(p.key, scope);
            visitPatternDefaults(p.value, scope);
          }
        }
        break;
      case "ArrayPattern":
        for (const e of pattern.elements) if (e) visitPatternDefaults(e, scope);
        break;
      case "AssignmentPattern":
        visitPatternDefaults(pattern.left, scope);
        visit(pattern.right, scope);
        break;
      case "RestElement":
        visitPatternDefaults(pattern.argument, scope);
        break;
      case "TSParameterProperty":
        visitPatternDefaults(pattern.parameter, scope);
        break;
      case "MemberExpression":
        // Assignment targets such as `[a.b] = x` read `a`.
        visit(pattern, scope);
        break;
      default:
        break;
    }
  };

  const visitStatements = (statements: AstNode[], scope: Scope): void => {
    for (const s of statements) visit(s, scope);
  };

  const visitFunction = (node: AstNode, scope: Scope): void => {
    if ((node.type === "ObjectMethod" || node.type === "ClassMethod" || node.type === "ClassPrivateMethod") && node.computed) visit(node.key, scope);
    const fnScope = new Scope(node, scope, true);
    if (node.type === "FunctionExpression" && node.id) fnScope.declare(node.id.name, "function", node.id);
    for (const param of node.params ?? []) for (const id of patternNames(param)) fnScope.declare(id.name, "param", id);
    for (const param of node.params ?? []) visitPatternDefaults(param, fnScope);
    const body = node.body;
    if (!body) return;
    if (body.type === "BlockStatement") {
      hoistVars(body, fnScope);
      hoistBlock(body.body, fnScope, program);
      visitStatements(body.body, fnScope);
    } else {
      visit(body, fnScope);
    }
  };

  const visitChildren = (node: AstNode, scope: Scope): void => {
    for (const key of Object.keys(node)) {
      if (SKIP_KEYS.has(key)) continue;
      const v = node[key];
      if (Array.isArray(v)) {
        for (const c of v) if (c && typeof c.type === "string") visit(c, scope);
      } else if (v && typeof v.type === "string") {
        visit(v, scope);
      }
    }
  };

  const visit = (node: AstNode, scope: Scope): void => {
    if (!node || typeof node.type !== "string") return;
    if (TYPE_ONLY.has(node.type) || node.type.startsWith("TSType") || node.type === "TSEnumDeclaration") return;
    if (FUNCTIONS.has(node.type)) {
      visitFunction(node, scope);
      return;
    }
    if (EXPRESSION_WRAPPERS.has(node.type)) {
      visit(node.expression, scope);
      return;
    }
    switch (node.type) {
      case "Identifier":
        ref(node, node.name, scope);
        return;
      case "BlockStatement":
      case "StaticBlock": {
        const block = new Scope(node, scope, false);
        hoistBlock(node.body, block, program);
        visitStatements(node.body, block);
        return;
      }
      case "ForStatement":
      case "ForInStatement":
      case "ForOfStatement": {
        const loop = new Scope(node, scope, false);
        const decl = node.type === "ForStatement" ? node.init : node.left;
        if (decl?.type === "VariableDeclaration" && decl.kind !== "var") {
          for (const d of decl.declarations) for (const id of patternNames(d.id)) loop.declare(id.name, decl.kind === "const" ? "const" : "let", id);
        }
        for (const key of ["init", "left", "test", "update", "right", "body"]) if (node[key]) visit(node[key], loop);
        return;
      }
      case "SwitchStatement": {
        visit(node.discriminant, scope);
        const block = new Scope(node, scope, false);
        hoistBlock(node.cases.flatMap((c: AstNode) => c.consequent), block, program);
        for (const c of node.cases) {
          if (c.test) visit(c.test, block);
          visitStatements(c.consequent, block);
        }
        return;
      }
      case "CatchClause": {
        const c = new Scope(node, scope, false);
        for (const id of patternNames(node.param)) c.declare(id.name, "catch", id);
        visitPatternDefaults(node.param, c);
        visit(node.body, c);
        return;
      }
      case "ClassDeclaration":
      case "ClassExpression": {
        let inner = scope;
        if (node.type === "ClassExpression" && node.id) {
          inner = new Scope(node, scope, false);
          inner.declare(node.id.name, "class", node.id);
        }
        if (node.superClass) visit(node.superClass, inner);
        visit(node.body, inner);
        return;
      }
      case "ClassProperty":
      case "ClassPrivateProperty":
      case "ClassAccessorProperty":
        if (node.computed) visit(node.key, scope);
        if (node.value) visit(node.value, scope);
        return;
      case "VariableDeclaration":
        for (const d of node.declarations) {
          visitPatternDefaults(d.id, scope);
          if (d.init) visit(d.init, scope);
        }
        return;
      case "ImportDeclaration":
      case "ExportAllDeclaration":
        return;
      case "ExportNamedDeclaration":
        if (node.declaration) visit(node.declaration, scope);
        else if (!node.source) for (const s of node.specifiers) if (s.local?.type === "Identifier") ref(s.local, s.local.name, scope);
        return;
      case "ExportDefaultDeclaration":
        visit(node.declaration, scope);
        return;
      case "MemberExpression":
      case "OptionalMemberExpression":
        visit(node.object, scope);
        if (node.computed) visit(node.property, scope);
        return;
      case "ObjectProperty":
        if (node.computed) visit(node.key, scope);
        visit(node.value, scope);
        return;
      case "LabeledStatement":
        visit(node.body, scope);
        return;
      case "BreakStatement":
      case "ContinueStatement":
      case "MetaProperty":
      case "JSXText":
      case "JSXEmptyExpression":
      case "JSXClosingElement":
      case "JSXClosingFragment":
      case "JSXOpeningFragment":
        return;
      case "JSXOpeningElement": {
        const name = node.name;
        if (name.type === "JSXIdentifier" && !/^[a-z]/.test(name.name) && name.name !== "this") ref(name, name.name, scope);
        else if (name.type === "JSXMemberExpression") {
          let root = name;
          while (root.type === "JSXMemberExpression") root = root.object;
          if (root.type === "JSXIdentifier" && root.name !== "this") ref(root, root.name, scope);
        }
        for (const a of node.attributes) {
          if (a.type === "JSXSpreadAttribute") visit(a.argument, scope);
          else if (a.value) visit(a.value, scope);
        }
        return;
      }
      default:
        visitChildren(node, scope);
    }
  };

  hoistVars(programNode, program);
  hoistBlock(programNode.body ?? [], program, program);
  visitStatements(programNode.body ?? [], program);
  for (const r of references) r.binding = r.scope.lookup(r.name);

  const scopeAt = (pos: number): Scope => {
    let s = program;
    for (;;) {
      const inner = s.children.find((c) => c.start <= pos && pos < c.end);
      if (!inner) return s;
      s = inner;
    }
  };

  return {
    program,
    references,
    scopeAt,
    resolveAt: (name, pos) => scopeAt(pos).lookup(name),
    freeReferences: (start, end) =>
      references.filter((r) => r.node.start >= start && r.node.end <= end && !(r.binding && r.binding.id.start >= start && r.binding.id.end <= end)),
    uses: (binding) => references.filter((r) => r.binding === binding),
  };
}
