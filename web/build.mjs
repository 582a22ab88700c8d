// Bundles the page into one folder that works from file://, any static server or a
// GitHub Pages site: index.html, page.js (the page, its worker's source and the
// converter's WebAssembly module inside it), page.css. Nothing in it is fetched from
// anywhere else.
//
//   node web/build.mjs CORE.js OUTPUT_DIR SOURCE_DIR VERSION NODE_MODULES
// CORE.js: the module emscripten linked (plenta_page.js); the bundled template and the
// batch command's Japanese texts are read from SOURCE_DIR (examples/DXFHEAD.TXT, po/ja.po);
// NODE_MODULES: where npm ci installed web/package-lock.json (esbuild, leaflet).
import { createRequire } from "node:module";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const [core, output, source, version, nodeModules] = process.argv.slice(2);
if (!nodeModules) {
  console.error("usage: node web/build.mjs CORE.js OUTPUT_DIR SOURCE_DIR VERSION NODE_MODULES");
  process.exit(2);
}
const esbuild = createRequire(path.join(path.resolve(nodeModules), "..", "package.json"))("esbuild");

// msgid -> msgstr of a .po file, the continued lines joined, the escapes read.
function catalogue(poText) {
  const entries = {};
  const unquote = (line) => JSON.parse(line.trim().replace(/^(msgid|msgstr)\s+/, ""));
  let id = null, str = null, key = null;
  const flush = () => {
    if (id && str) entries[id] = str;
    id = str = key = null;
  };
  for (const line of poText.split("\n")) {
    if (line.startsWith("msgid ")) {
      flush();
      id = unquote(line);
      key = "id";
    } else if (line.startsWith("msgstr ")) {
      str = unquote(line);
      key = "str";
    } else if (line.startsWith("\"")) {
      if (key === "id") id += unquote(line);
      else if (key === "str") str += unquote(line);
    } else if (line.trim() === "") {
      flush();
    }
  }
  flush();
  return entries;
}

const japanese = catalogue(fs.readFileSync(path.join(source, "po", "ja.po"), "utf8"));
const template = fs.readFileSync(path.join(source, "examples", "DXFHEAD.TXT")).toString("base64");

const common = { bundle: true, format: "iife", target: "es2020", minify: true, legalComments: "eof",
  nodePaths: [path.resolve(nodeModules)], logLevel: "warning" };
const worker = await esbuild.build({ ...common, entryPoints: [path.join(here, "src", "worker.js")], write: false,
  alias: { "plenta-core": path.resolve(core) },
  // The module's code for other environments (node's fs and path) is never run in a worker.
  external: ["fs", "path", "crypto"] });
fs.mkdirSync(output, { recursive: true });
await esbuild.build({ ...common, entryPoints: { page: path.join(here, "src", "page.js") }, outdir: output,
  loader: { ".png": "dataurl", ".svg": "dataurl" },
  define: {
    PLENTA_WORKER_SOURCE: JSON.stringify(worker.outputFiles[0].text),
    PLENTA_TEMPLATE: JSON.stringify(template),
    PLENTA_CATALOGUE: JSON.stringify(japanese),
    PLENTA_VERSION: JSON.stringify(version),
  } });
// page.css: the map's own styles (bundled from leaflet) and the page's.
const bundledCss = path.join(output, "page.css");
const mapCss = fs.existsSync(bundledCss) ? fs.readFileSync(bundledCss, "utf8") : "";
fs.writeFileSync(bundledCss, mapCss + "\n" + fs.readFileSync(path.join(here, "src", "style.css"), "utf8"));
fs.copyFileSync(path.join(here, "src", "index.html"), path.join(output, "index.html"));
