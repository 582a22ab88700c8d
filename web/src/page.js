// The page: files picked or dropped, each converted to its DXF drawing and its GeoJSON
// layer (and one merged layer when asked), the downloads, the progress and the preview.
import "leaflet/dist/leaflet.css";
import { bundledTemplate, datums, run, squareOutlines, version } from "./conversions.js";
import { fill, japanese, label } from "./messages.js";
import { showPreview, summary } from "./preview.js";

// The largest GeoJSON layer the preview parses: a larger one is only downloaded.
const kPreviewLimit = 64 * 1024 * 1024;

const $ = (id) => document.getElementById(id);
document.documentElement.lang = japanese ? "ja" : "en";
for (const element of document.querySelectorAll("[data-label]")) element.textContent = label(element.dataset.label);
$("version").textContent = version;

function sayDatum() {
  const datum = datums[$("datum").value];
  $("operation").textContent = fill(label("operation"), [`"${datum.operation}"`, datum.code, datum.accuracy]);
}
$("datum").addEventListener("change", sayDatum);
sayDatum();

function link(parent, blob, name) {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.textContent = `${name} (${blob.size.toLocaleString()} B)`;
  parent.append(a, " ");
  return a;
}

function row(name) {
  const li = document.createElement("li");
  const title = document.createElement("b");
  title.textContent = name;
  const status = document.createElement("span");
  status.className = "status";
  const bar = document.createElement("progress");
  bar.max = 1;
  bar.value = 0;
  li.append(title, " ", bar, " ", status, " ");
  $("results").append(li);
  return { li, bar, status };
}

function progressOf(view, phase, phases) {
  return (message) => {
    const fraction = message.total > 0 ? message.done / message.total : 1;
    view.bar.value = (phase + (message.pass - 1 + fraction) / 2) / phases;
    view.status.textContent = fill(label("pass"), [message.pass, Math.round(fraction * 100)]);
  };
}

function describe(stats) {
  const f = (v) => v.toFixed(5);
  return `${stats.lines.toLocaleString()} ${label("lines")}, ${stats.vertices.toLocaleString()} ${label("vertices")}, ` +
    `${stats.squares.length} ${label("squares")}, ` +
    `${label("extent")} ${f(stats.west)}–${f(stats.east)} E, ${f(stats.south)}–${f(stats.north)} N (WGS 84)`;
}

async function previewOf(blob, view, datum) {
  if (blob.size > kPreviewLimit) {
    $("summary").textContent = label("previewLeftOut");
    return;
  }
  const layer = JSON.parse(await blob.text());
  const stats = summary(layer);
  $("summary").textContent = describe(stats);
  $("squares").textContent = stats.squares.join(" ");
  view.li.dataset.lines = stats.lines;
  view.li.dataset.vertices = stats.vertices;
  showPreview($("map"), layer, await squareOutlines(stats.squares, datum));
}

// What the page made, for a script that drives it: [{ name, dxf, geojson, failure }].
const results = [];
window.plenta.results = results;

async function convertAll(files) {
  document.body.dataset.state = "working";
  results.length = 0;
  $("results").textContent = "";
  $("summary").textContent = "";
  $("squares").textContent = "";
  const datum = $("datum").value;
  const templateFile = $("template").files[0];
  const template = templateFile ? new Uint8Array(await templateFile.arrayBuffer()) : bundledTemplate();
  const stem = (name) => name.replace(/\.[^.]*$/, "");
  let lastLayer = null;
  let lastView = null;
  for (const file of files) {
    const view = row(file.name);
    const result = { name: file.name, dxf: null, geojson: null, failure: null };
    results.push(result);
    try {
      // The worker reads the file itself, once for each output.
      const made = await run("dxf", [{ name: file.name, bytes: file }], { template },
        progressOf(view, 0, 2));
      result.dxf = made.blob;
      link(view.li, made.blob, stem(file.name) + ".DXF");
      const layer = await run("geojson", [{ name: file.name, bytes: file }], { datum },
        progressOf(view, 1, 2));
      result.geojson = layer.blob;
      link(view.li, layer.blob, stem(file.name) + ".geojson");
      view.bar.value = 1;
      view.status.textContent = "";
      lastLayer = layer.blob;
      lastView = view;
    } catch (failure) {
      result.failure = failure;
      view.bar.remove();
      view.status.textContent = failure.message;
      view.status.classList.add("failed");
    }
  }
  if ($("merge").checked && files.length > 1) {
    const view = row(label("merged"));
    try {
      const inputs = files.map((file) => ({ name: file.name, bytes: file }));
      const merged = await run("geojson", inputs, { datum, layerName: "merged" }, progressOf(view, 0, 1));
      results.merged = merged.blob;
      link(view.li, merged.blob, "merged.geojson");
      view.bar.value = 1;
      view.status.textContent = "";
      lastLayer = merged.blob;
      lastView = view;
    } catch (failure) {
      results.mergeFailure = failure;
      view.status.textContent = failure.message;
      view.status.classList.add("failed");
    }
  }
  if (lastLayer) await previewOf(lastLayer, lastView, datum);
  document.body.dataset.state = "done";
}

$("files").addEventListener("change", () => convertAll([...$("files").files]));
$("convert").addEventListener("click", () => convertAll([...$("files").files]));
const drop = $("drop");
drop.addEventListener("dragover", (event) => event.preventDefault());
drop.addEventListener("drop", (event) => {
  event.preventDefault();
  const files = [...event.dataTransfer.files];
  const header = files.find((f) => /\.txt$/i.test(f.name));
  if (header) {
    const list = new DataTransfer();
    list.items.add(header);
    $("template").files = list.files;
  }
  convertAll(files.filter((f) => f !== header));
});
document.body.dataset.state = "ready";
