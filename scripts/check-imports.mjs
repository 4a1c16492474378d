#!/usr/bin/env node
// Finds import circles among the front end's modules.
//
//   node scripts/check-imports.mjs [folder]     (default: frontend/src)
//
// The graph holds the .js, .jsx and .mjs files under the folder; its edges are static imports and
// re-exports (`import ... from`, `import "..."`, `export ... from`) of relative paths, resolved the
// way the bundler does (exact name, then the three endings, then an index file). Packages and
// dynamic `import()` are left out. Every group of files that import each other round in a circle is
// printed as one chain of paths that runs through all of them and back to where it started.
// Exit status: 0 when there is no circle, 1 when there is one or more, 2 when the folder cannot be read.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, isAbsolute, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const ENDINGS = [".js", ".jsx", ".mjs"];
const isModule = (path) => ENDINGS.some((e) => path.endsWith(e));

function listModules(folder) {
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    if (entry.name === "node_modules" || entry.name.startsWith(".")) continue;
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...listModules(path));
    else if (entry.isFile() && isModule(entry.name)) found.push(path);
  }
  return found;
}

// Words after which a `/` starts a regular expression rather than a division.
const BEFORE_REGEX = new Set(["return", "typeof", "instanceof", "in", "of", "new", "delete", "void", "throw", "case", "do", "else", "yield", "await"]);

/**
 * Splits source text into the tokens the import forms need: words, strings (with their value) and
 * single punctuation marks. Comments, template texts and regular expressions are skipped, so an
 * import written inside one of them is not taken for a real one. A quote left open at the end of a
 * line (an apostrophe in markup text) ends there.
 */
function tokenize(text) {
  const tokens = [];
  const braces = []; // for each open `{`: whether it opened a template's `${`
  let i = 0;
  const n = text.length;
  const last = () => tokens[tokens.length - 1];
  const regexMayStart = () => {
    const t = last();
    if (!t) return true;
    if (t.type === "word") return BEFORE_REGEX.has(t.value);
    if (t.type === "string") return false;
    return !(t.value === ")" || t.value === "]" || t.value === "}");
  };
  // Skips a template text from just after its opening backtick (or the `}` closing a `${`).
  const skipTemplate = () => {
    while (i < n) {
      const ch = text[i];
      if (ch === "\\") i += 2;
      else if (ch === "`") {
        i++;
        tokens.push({ type: "string", value: null });
        return;
      } else if (ch === "$" && text[i + 1] === "{") {
        i += 2;
        braces.push(true);
        tokens.push({ type: "punct", value: "(" });
        return;
      } else i++;
    }
  };
  while (i < n) {
    const ch = text[i];
    if (/\s/.test(ch)) {
      i++;
    } else if (ch === "/" && text[i + 1] === "/") {
      while (i < n && text[i] !== "\n") i++;
    } else if (ch === "/" && text[i + 1] === "*") {
      const end = text.indexOf("*/", i + 2);
      i = end < 0 ? n : end + 2;
    } else if (ch === "/" && last()?.value === "<") {
      tokens.push({ type: "punct", value: ch }); // a closing tag
      i++;
    } else if (ch === "/" && regexMayStart()) {
      let inClass = false;
      i++;
      while (i < n && text[i] !== "\n") {
        const c = text[i];
        if (c === "\\") i++;
        else if (c === "[") inClass = true;
        else if (c === "]") inClass = false;
        else if (c === "/" && !inClass) break;
        i++;
      }
      i++;
      while (i < n && /[A-Za-z]/.test(text[i])) i++;
      tokens.push({ type: "string", value: null });
    } else if (ch === '"' || ch === "'") {
      let value = "";
      i++;
      while (i < n && text[i] !== ch && text[i] !== "\n") {
        if (text[i] === "\\") {
          value += text[i + 1] ?? "";
          i += 2;
        } else value += text[i++];
      }
      i++;
      tokens.push({ type: "string", value });
    } else if (ch === "`") {
      i++;
      skipTemplate();
    } else if (/[A-Za-z_$]/.test(ch)) {
      const start = i;
      while (i < n && /[\w$]/.test(text[i])) i++;
      tokens.push({ type: "word", value: text.slice(start, i) });
    } else if (/[0-9]/.test(ch)) {
      while (i < n && /[\w.]/.test(text[i])) i++;
      tokens.push({ type: "word", value: "0" });
    } else if (ch === "{") {
      braces.push(false);
      tokens.push({ type: "punct", value: ch });
      i++;
    } else if (ch === "}") {
      i++;
      if (braces.pop()) {
        tokens.push({ type: "punct", value: ")" });
        skipTemplate();
      } else tokens.push({ type: "punct", value: ch });
    } else {
      tokens.push({ type: "punct", value: ch });
      i++;
    }
  }
  return tokens;
}

// Tokens that may stand between `import`/`export` and `from`: names, braces, commas, `*` and `as`.
const isClauseToken = (t) => t.type === "word" || (t.type === "punct" && "{},*".includes(t.value));

/** The paths a module imports from or re-exports, in the order written. */
export function importedPaths(text) {
  const tokens = tokenize(text);
  const paths = [];
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    if (t.type !== "word" || (t.value !== "import" && t.value !== "export")) continue;
    const before = tokens[k - 1];
    if (before && before.type === "punct" && before.value === ".") continue;
    const next = tokens[k + 1];
    if (!next) continue;
    if (t.value === "import" && next.type === "string") {
      if (next.value !== null) paths.push(next.value);
      continue;
    }
    // `export` only re-exports when a brace list or `*` follows it.
    if (t.value === "export" && !(next.type === "punct" && (next.value === "{" || next.value === "*"))) continue;
    let j = k + 1;
    while (j < tokens.length && isClauseToken(tokens[j]) && !(tokens[j].type === "word" && tokens[j].value === "from")) j++;
    const from = tokens[j];
    const source = tokens[j + 1];
    if (from?.type === "word" && from.value === "from" && source?.type === "string" && source.value !== null) paths.push(source.value);
  }
  return paths;
}

function isFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

/** The module file a relative path names, or null for a package or a file that is not a module. */
function resolveImport(fromFile, source) {
  if (!source.startsWith("./") && !source.startsWith("../")) return null;
  const base = resolve(dirname(fromFile), source.replace(/[?#].*$/, ""));
  const candidates = [base, ...ENDINGS.map((e) => base + e), ...ENDINGS.map((e) => join(base, "index" + e))];
  const hit = candidates.find(isFile);
  return hit && isModule(hit) ? hit : null;
}

/** Builds the graph: file -> sorted list of the module files it imports. */
export function importGraph(folder) {
  const graph = new Map();
  for (const file of listModules(folder).sort()) {
    const targets = new Set();
    for (const source of importedPaths(readFileSync(file, "utf8"))) {
      const target = resolveImport(file, source);
      if (target) targets.add(target);
    }
    graph.set(file, [...targets].sort());
  }
  return graph;
}

/** The groups of files that reach each other (Tarjan), each with more than one file or a self-import. */
function circularGroups(graph) {
  let index = 0;
  const indexOf = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const groups = [];
  const visit = (v) => {
    indexOf.set(v, index);
    low.set(v, index);
    index++;
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!indexOf.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v), low.get(w)));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v), indexOf.get(w)));
    }
    if (low.get(v) === indexOf.get(v)) {
      const group = [];
      let w;
      do {
        w = stack.pop();
        onStack.delete(w);
        group.push(w);
      } while (w !== v);
      if (group.length > 1 || (graph.get(v) ?? []).includes(v)) groups.push(group.sort());
    }
  };
  for (const v of graph.keys()) if (!indexOf.has(v)) visit(v);
  return groups.sort((a, b) => (a[0] < b[0] ? -1 : 1));
}

/** Shortest import path from `from` to `to` inside `members`, both ends included. */
function shortestPath(graph, members, from, to) {
  const cameFrom = new Map([[from, null]]);
  const queue = [from];
  while (queue.length) {
    const v = queue.shift();
    for (const w of graph.get(v) ?? []) {
      if (!members.has(w)) continue;
      if (w === to) {
        const path = [w];
        for (let u = v; u !== null; u = cameFrom.get(u)) path.unshift(u);
        return path;
      }
      if (!cameFrom.has(w)) {
        cameFrom.set(w, v);
        queue.push(w);
      }
    }
  }
  return null;
}

/** A closed chain of imports that passes through every file of the group. */
function chainThrough(graph, group) {
  const members = new Set(group);
  const chain = [group[0]];
  const seen = new Set(chain);
  for (const target of group) {
    if (seen.has(target)) continue;
    const leg = shortestPath(graph, members, chain[chain.length - 1], target);
    for (const v of leg.slice(1)) {
      chain.push(v);
      seen.add(v);
    }
  }
  chain.push(...shortestPath(graph, members, chain[chain.length - 1], group[0]).slice(1));
  return chain;
}

/** The circles of the folder, each as a closed chain of file paths. */
export function findCircles(folder) {
  const graph = importGraph(folder);
  return circularGroups(graph).map((group) => ({ files: group, chain: chainThrough(graph, group) }));
}

function main() {
  const here = dirname(fileURLToPath(import.meta.url));
  const folder = resolve(process.argv[2] ?? join(here, "..", "frontend", "src"));
  let circles;
  try {
    if (!statSync(folder).isDirectory()) throw new Error("not a folder");
    circles = findCircles(folder);
  } catch (e) {
    console.error(`check-imports: cannot read ${folder}: ${e.message}`);
    return 2;
  }
  // Paths inside the working folder are shown relative to it, others in full.
  const shown = (path) => {
    const inside = relative(process.cwd(), path);
    return inside.startsWith("..") || isAbsolute(inside) ? path : inside.split(sep).join("/");
  };
  if (circles.length === 0) {
    console.log(`check-imports: no import circle in ${shown(folder) || "."}`);
    return 0;
  }
  for (const { files, chain } of circles) {
    console.log(`import circle of ${files.length} files:`);
    console.log(`  ${chain.map(shown).join("\n  -> ")}`);
  }
  console.log(`check-imports: ${circles.length} import circle${circles.length === 1 ? "" : "s"} in ${shown(folder) || "."}`);
  return 1;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) process.exitCode = main();
