// The preview of a GeoJSON layer: its lines in their classes' colours and linetypes on a
// map of no tiles (nothing is fetched), with the extent, the line and vertex counts and
// the mesh squares.
import L from "leaflet";

// The drawing's colour numbers and linetypes by class, as dash patterns; the other
// classes draw in layer A's colour 7 and a continuous line.
const styles = {
  1: { color: "#ff0000", dashArray: "14 4 3 4 3 4" },   // DIVIDE, colour 1 (red)
  2: { color: "#ff00ff", dashArray: "2 5" },            // DOT, colour 6 (magenta)
  3: { color: "#0000ff", dashArray: "12 4 2 4" },       // DASHDOT, colour 5 (blue)
  4: { color: "#000000", dashArray: "14 4 14 4 2 4" },  // BORDER, colour 7
};
const layerStyle = { color: "#000000" };

let map = null;
let shown = null;
let squares = null;

export function summary(layer) {
  let vertices = 0;
  const squares = new Set();
  let west = Infinity, east = -Infinity, south = Infinity, north = -Infinity;
  for (const feature of layer.features) {
    if (feature.properties.mesh_code !== null) squares.add(feature.properties.mesh_code);
    for (const [x, y] of feature.geometry.coordinates) {
      vertices++;
      west = Math.min(west, x); east = Math.max(east, x);
      south = Math.min(south, y); north = Math.max(north, y);
    }
  }
  return { lines: layer.features.length, vertices, squares: [...squares].sort(), west, east, south, north };
}

// `outlines`: the mesh squares' rings, drawn thin and grey under the lines.
export function showPreview(element, layer, outlines) {
  if (!map) {
    map = L.map(element, { attributionControl: false, zoomSnap: 0.25 });
  }
  if (shown) shown.remove();
  if (squares) squares.remove();
  squares = L.layerGroup(outlines.map((ring) => L.polygon(ring.map(([x, y]) => [y, x]),
    { color: "#999999", weight: 0.5, fill: false, interactive: false, className: "square" }))).addTo(map);
  shown = L.geoJSON(layer, {
    style: (feature) => ({ weight: 1.5, opacity: 1, ...(styles[feature.properties.class] || layerStyle) }),
  }).addTo(map);
  const bounds = shown.getBounds();
  if (bounds.isValid()) map.fitBounds(bounds, { padding: [8, 8] });
}
