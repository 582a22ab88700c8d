// The page's conversions through its worker, and window.plenta for scripts:
//
//   const dxf = await plenta.convert(bytes, { format: "dxf", template: templateBytes });
//   const json = await plenta.convert(bytes, { format: "geojson", datum: "tokyo" });
//   const merged = await plenta.merge([{ name: "4934.MBY", bytes }, ...], { datum: "jgd2000" });
//   plenta.version   // "0.1.0"
//   options.onProgress({ pass, done, total })  // optional: as each mebibyte of a pass is read
//
// Each resolves to the output's bytes (Uint8Array) or rejects with { code, message }:
// the system's code and its text in the browser's language ({ code: "mesh", line, mesh }
// for a mesh record that is no secondary square, as the batch command reports it).
/* global PLENTA_WORKER_SOURCE, PLENTA_TEMPLATE, PLENTA_VERSION */
import { failureText } from "./messages.js";

export const version = PLENTA_VERSION;
export const datums = {
  tokyo: { index: 0, name: "Tokyo", epsg: 4301, operation: "Tokyo to WGS 84 (108)", code: "EPSG:15484", accuracy: 9 },
  jgd2000: { index: 1, name: "JGD2000", epsg: 4612, operation: "JGD2000 to WGS 84 (1)", code: "EPSG:1826", accuracy: 1 },
  jgd2011: { index: 2, name: "JGD2011", epsg: 6668, operation: "JGD2011 to WGS 84 (1)", code: "EPSG:9936", accuracy: 1 },
};

export function bundledTemplate() {
  return Uint8Array.from(atob(PLENTA_TEMPLATE), (c) => c.charCodeAt(0));
}

// The worker is made from its source held in this script: a page opened from file://
// may start no worker from a file.
const worker = new Worker(URL.createObjectURL(new Blob([PLENTA_WORKER_SOURCE], { type: "text/javascript" })));
const jobs = new Map();
let nextId = 1;

worker.onmessage = (event) => {
  const message = event.data;
  const job = jobs.get(message.id);
  if (!job) return;
  if (message.type === "squares") {
    jobs.delete(message.id);
    job.resolve(message.outlines);
  } else if (message.type === "chunk") {
    job.parts.push(message.blob);
  } else if (message.type === "progress") {
    if (job.onProgress) job.onProgress(message);
  } else {
    jobs.delete(message.id);
    if (message.type === "done") {
      job.resolve({ blob: new Blob(job.parts, { type: job.type }), features: message.features });
    } else {
      const failure = message.failure;
      job.reject({ code: failure.mesh !== undefined ? "mesh" : failure.code, line: failure.line, mesh: failure.mesh,
        message: failureText(failure), file: message.file });
    }
  }
};

// A worker that fails (its module refused, out of memory) fails every conversion it had:
// none waits for ever.
worker.onerror = (event) => {
  event.preventDefault();
  for (const [id, job] of jobs) {
    jobs.delete(id);
    job.reject({ code: "worker", message: String(event.message || "the converter stopped") });
  }
};

function bufferOf(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes.slice(0);
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength);
}

function datumOf(name) {
  const datum = datums[String(name || "tokyo").toLowerCase()];
  if (!datum) throw { code: "datum", message: `invalid datum '${name}' (tokyo, jgd2000 or jgd2011)` };
  return datum;
}

// What a GeoJSON layer says of itself before its features.
function layerHead(layerName, files, datum) {
  const description = `Boundary lines of ${files.map((f) => f.name).join(", ")}; datum ${datum.name} ` +
    `(EPSG:${datum.epsg}) to WGS 84 by "${datum.operation}" (${datum.code}), stated accuracy ${datum.accuracy} m; ` +
    `written by the PLENTA page ${version}`;
  return `{\n"type": "FeatureCollection",\n"name": ${JSON.stringify(layerName)},\n` +
    `"description": ${JSON.stringify(description)},\n"features": [\n`;
}

// One conversion in the worker: resolves to { blob, features }. `files` [{ name, bytes }]
// are handed over (their buffers go to the worker).
export function run(format, files, options = {}, onProgress = null) {
  return new Promise((resolve, reject) => {
    let request;
    try {
      const datum = datumOf(options.datum);
      // A File goes to the worker as it is (a handle; the worker reads it), bytes as a copy.
      const copies = files.map((file) => ({ name: file.name,
        bytes: file.bytes instanceof Blob ? file.bytes : bufferOf(file.bytes) }));
      const template = options.template ? bufferOf(options.template) : bundledTemplate().buffer;
      const stem = (name) => name.replace(/\.[^.]*$/, "");
      request = { id: nextId++, format, datum: datum.index, files: copies, template,
        head: layerHead(options.layerName || stem(files[0].name), copies, datum) };
    } catch (failure) {
      reject(failure);
      return;
    }
    jobs.set(request.id, { parts: [], resolve, reject, onProgress,
      type: format === "dxf" ? "application/dxf" : "application/geo+json" });
    worker.postMessage(request, [...request.files.map((f) => f.bytes).filter((b) => !(b instanceof Blob)),
      request.template]);
  });
}

// The outlines of secondary squares ("493425") in WGS 84 from the datum's places.
export function squareOutlines(squares, datum) {
  return new Promise((resolve, reject) => {
    const id = nextId++;
    jobs.set(id, { resolve, reject });
    worker.postMessage({ id, squares, datum: datumOf(datum).index });
  });
}

async function convert(bytes, options = {}) {
  const format = String(options.format || "dxf").toLowerCase();
  if (format !== "dxf" && format !== "geojson") {
    throw { code: "format", message: `invalid format '${options.format}' (dxf or geojson)` };
  }
  const { blob } = await run(format, [{ name: options.name || "data.MBY", bytes }], options,
    options.onProgress ? ({ pass, done, total }) => options.onProgress({ pass, done, total }) : null);
  return new Uint8Array(await blob.arrayBuffer());
}

async function merge(files, options = {}) {
  const { blob } = await run("geojson", files, { ...options, layerName: options.layerName || "merged" });
  return new Uint8Array(await blob.arrayBuffer());
}

window.plenta = { version, convert, merge };
