// The import-circle check (scripts/check-imports.mjs) on small module trees and on the page's own.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { test, expectEqual, expectTrue } from "./support/registry.mjs";

const root = resolve(new URL(".", import.meta.url).pathname, "../..");
const script = join(root, "scripts/check-imports.mjs");

/** Runs the check on `folder`; paths are printed relative to `cwd`. */
function check(folder, cwd = folder) {
  const run = spawnSync(process.execPath, [script, folder], { cwd, encoding: "utf8" });
  return { status: run.status, out: run.stdout + run.stderr };
}

function tree(files) {
  const folder = mkdtempSync(join(tmpdir(), "tarno-imports-"));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(folder, path)), { recursive: true });
    writeFileSync(join(folder, path), text);
  }
  return folder;
}

test("import check: circles through imports, re-exports and index files are named", async () => {
  const folder = tree({
    "a.js": 'import { b } from "./b";\nexport const a = 1;\n',
    "b.jsx": 'export { c as b } from "./c";\nimport "./styles.css";\n',
    "c/index.mjs": 'import {\n  a,\n} from "../a.js";\nexport const c = a;\n',
    "styles.css": "",
    "side/d.js": 'import "./e.js";\n',
    "side/e.js": 'export * as d from "./d.js";\n',
    "free.js": 'import { a } from "./a.js";\nimport { createSignal } from "solid-js";\n',
  });
  try {
    const { status, out } = check(folder);
    expectEqual(status, 1, "exit status with circles");
    expectTrue(out.includes("import circle of 3 files:\n  a.js\n  -> b.jsx\n  -> c/index.mjs\n  -> a.js\n"), `the three-file circle: ${out}`);
    expectTrue(out.includes("import circle of 2 files:\n  side/d.js\n  -> side/e.js\n  -> side/d.js\n"), `the side-effect circle: ${out}`);
    expectTrue(out.includes("2 import circles") && !out.includes("free.js"), `only the circles are named: ${out}`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test("import check: imports written in comments, texts, patterns, markup and dynamic imports are not edges", async () => {
  const folder = tree({
    "f.jsx": [
      '// import "./g.js";',
      '/* import { x } from "./g.js"; */',
      "const said = \"import y from './g.js'\";",
      'const told = `export * from "./g.js" ${said}`;',
      'const pattern = /import "\\.\\/g.js"/;',
      'const later = () => import("./g.js");',
      "const view = () => <p>Don't export * from \"./g.js\"</p>;",
      "export { said, told, pattern, later, view };",
      'export const meta = import.meta.url;',
    ].join("\n"),
    "g.js": 'import { said } from "./f.jsx";\nexport const g = said;\n',
  });
  try {
    const { status, out } = check(folder);
    expectEqual(status, 0, `exit status without circles (${out})`);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
  expectEqual(check(join(folder, "gone"), root).status, 2, "exit status for a folder that is not there");
});

test("import check: the page's modules import one way", async () => {
  const { status, out } = check(join(root, "frontend/src"));
  expectEqual(status, 0, `exit status on frontend/src (${out})`);
});
