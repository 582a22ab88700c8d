// The page's worker: the converter's WebAssembly module, one conversion at a time, its
// output posted in chunks as the module makes them (the page builds the download from
// them), its progress as each mebibyte of a pass is read.
//
//   page -> worker  { id, format: "dxf" | "geojson", datum: 0 | 1 | 2,
//                     files: [{ name, bytes: ArrayBuffer or a File }], template: ArrayBuffer,
//                     head }
//   worker -> page  { id, type: "chunk", blob }         (in order)
//                   { id, type: "progress", file, pass, done, total }
//                   { id, type: "done", features }
//                   { id, type: "failed", failure: { code, text } | { line, mesh }, file }
//   page -> worker  { id, squares: ["493425", ...], datum }   the squares' outlines
//   worker -> page  { id, type: "squares", outlines: [[[lon, lat], ...], ...] }
import createPlentaCore from "plenta-core";

let post = () => {};
let progress = () => {};
const core = createPlentaCore({
  plentaChunk: (bytes) => post(bytes),
  plentaProgress: (pass, done, total) => progress(pass, done, total),
});

const encoder = new TextEncoder();

// A picked file is read into the module's memory a piece at a time, so that it is
// never held whole outside it.
const kReadPiece = 8 * 1024 * 1024;

// `bytes` (an ArrayBuffer, a typed array or a File) copied into the module's memory;
// freed by the caller.
function place(module, bytes) {
  const size = bytes instanceof Blob ? bytes.size : bytes.byteLength;
  const at = module._malloc(Math.max(size, 1));
  if (at === 0) throw { code: 7 };
  if (bytes instanceof Blob) {
    const reader = new FileReaderSync();
    for (let offset = 0; offset < size; offset += kReadPiece) {
      const piece = reader.readAsArrayBuffer(bytes.slice(offset, Math.min(size, offset + kReadPiece)));
      module.HEAPU8.set(new Uint8Array(piece), at + offset);
    }
  } else {
    module.HEAPU8.set(new Uint8Array(bytes instanceof ArrayBuffer ? bytes : bytes.buffer), at);
  }
  return at;
}

function placeText(module, text) {
  const bytes = encoder.encode(text + "\0");
  return place(module, bytes);
}

function failureOf(module) {
  return JSON.parse(module.UTF8ToString(module._plenta_failure()));
}

function convert(module, request) {
  const id = request.id;
  // Each chunk goes from the module's memory straight into a blob, which the browser
  // keeps (on disk when it is large): no copy of it is left in this worker or the page.
  const emit = (bytes) => self.postMessage({ id, type: "chunk", blob: new Blob([bytes]) });
  post = emit;
  if (request.format === "dxf") {
    const file = request.files[0];
    progress = (pass, done, total) => self.postMessage({ id, type: "progress", file: 0, pass, done, total });
    const mby = place(module, file.bytes);
    file.bytes = null;  // the module's copy is the only one from here on
    let header = 0;
    try {
      header = place(module, request.template);
      if (module._plenta_convert_dxf(mby, file.size, header, request.template.byteLength) !== 0) {
        return { id, type: "failed", failure: failureOf(module), file: 0 };
      }
    } finally {
      module._free(mby);
      if (header) module._free(header);
    }
    return { id, type: "done", features: 0 };
  }
  // GeoJSON: one layer of every file's features, each naming its file when there are several.
  emit(encoder.encode(request.head));
  let features = 0;
  for (let index = 0; index < request.files.length; index++) {
    const file = request.files[index];
    progress = (pass, done, total) => self.postMessage({ id, type: "progress", file: index, pass, done, total });
    const mby = place(module, file.bytes);
    file.bytes = null;
    let source = 0;
    try {
      source = placeText(module, request.files.length > 1 ? file.name : "");
      const written = module._plenta_convert_geojson(mby, file.size, request.datum, source, features > 0 ? 1 : 0);
      if (written < 0) return { id, type: "failed", failure: failureOf(module), file: index };
      features += written;
    } finally {
      module._free(mby);
      if (source) module._free(source);
    }
  }
  emit(encoder.encode("\n]\n}\n"));
  return { id, type: "done", features };
}

// Each square's edges, 8 points a side, in WGS 84 as the vertices are placed.
function outlines(module, request) {
  const edge = [0, 1250, 2500, 3750, 5000, 6250, 7500, 8750];
  const ring = [...edge.map((x) => [x, 0]), ...edge.map((y) => [10000, y]), ...edge.map((x) => [10000 - x, 10000]),
    ...edge.map((y) => [0, 10000 - y]), [0, 0]];
  return request.squares.filter((code) => /^[0-9]{4}[0-7]{2}$/.test(code)).map((code) => {
    const [p, u, q, v] = [code.slice(0, 2), code.slice(2, 4), code[4], code[5]].map(Number);
    return ring.map(([x, y]) => {
      const at = module._plenta_square_point(request.datum, p, u, q, v, x, y) / 8;
      return [module.HEAPF64[at], module.HEAPF64[at + 1]];
    });
  });
}

let queue = Promise.resolve();
self.onmessage = (event) => {
  const request = event.data;
  if (request.squares) {
    // Outlines that cannot be had (no module) are none: the preview goes on without them.
    queue = queue.then(() => core).then((module) => outlines(module, request)).catch(() => [])
      .then((rings) => self.postMessage({ id: request.id, type: "squares", outlines: rings }));
    return;
  }
  for (const file of request.files) file.size = file.bytes instanceof Blob ? file.bytes.size : file.bytes.byteLength;
  queue = queue.then(() => core).then((module) => {
    let answer;
    try {
      answer = convert(module, request);
    } catch (thrown) {
      // No memory for a file (7, the system's "out of memory"), or the module stopped.
      const failure = thrown && thrown.code === 7 ? { code: 7, text: "out of memory" }
        : { code: "worker", text: String(thrown) };
      answer = { id: request.id, type: "failed", failure, file: 0 };
    }
    self.postMessage(answer);
  }, (refused) => {
    self.postMessage({ id: request.id, type: "failed", failure: { code: "worker", text: String(refused) }, file: 0 });
  });
};
