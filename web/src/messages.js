// The page's words in the browser's language: the batch command's own texts from its
// catalogue (po/ja.po, read when the page is built), and the page's few labels.
/* global PLENTA_CATALOGUE */
export const japanese = (navigator.languages && navigator.languages[0] || navigator.language || "")
  .toLowerCase().startsWith("ja");

const catalogue = PLENTA_CATALOGUE;

// The catalogue's translation of an English text, or the text itself.
export function translated(msgid) {
  return japanese && catalogue[msgid] ? catalogue[msgid] : msgid;
}

// %1, %2 ... replaced by `values`; %% is one %.
export function fill(pattern, values) {
  return pattern.replace(/%(%|\d+)/g, (all, which) => (which === "%" ? "%" : String(values[Number(which) - 1] ?? all)));
}

// A failure as the batch command words it: "error 62: input past end of file",
// "line 12: mesh code 533988 is not a secondary grid square".
export function failureText(failure) {
  if (failure.mesh !== undefined) {
    return fill(translated("line %1: mesh code %2 is not a secondary grid square"), [failure.line, failure.mesh]);
  }
  if (typeof failure.code !== "number") return failure.text;  // the worker itself stopped
  return fill(translated("error %1: %2"), [failure.code, translated(failure.text)]);
}

const labels = {
  title: ["PLENTA: VELKARA map boundary files (.MBY) to DXF and GeoJSON", "PLENTA: VELKARA 境界ファイル (.MBY) を DXF と GeoJSON に"],
  offline: ["Everything happens in this page: no file leaves your computer, and the page fetches nothing.",
    "変換はすべてこのページの中で行われます。ファイルはどこにも送られず、ページは何も取得しません。"],
  files: [".MBY files (drop them here or pick them)", ".MBY ファイル (ここにドロップするか選択)"],
  template: ["DXF header template (optional; the bundled DXFHEAD.TXT otherwise)", "DXF ヘッダテンプレート (省略時は同梱の DXFHEAD.TXT)"],
  datum: ["Datum of the map data", "地図データの測地系"],
  merge: ["Also one GeoJSON of all the files", "すべてのファイルを 1 つの GeoJSON にもまとめる"],
  convert: ["Convert", "変換"],
  operation: ["to WGS 84 by %1 (%2), stated accuracy %3 m", "WGS 84 へ %1 (%2)、公称精度 %3 m"],
  lines: ["lines", "線"],
  vertices: ["vertices", "頂点"],
  squares: ["mesh squares", "メッシュ"],
  extent: ["extent", "範囲"],
  working: ["converting", "変換中"],
  pass: ["pass %1 of 2: %2%", "パス %1/2: %2%"],
  merged: ["merged", "結合"],
  previewLeftOut: ["no preview for a layer this large", "大きすぎるためプレビューなし"],
};

export function label(name) {
  return labels[name][japanese ? 1 : 0];
}
