#!/usr/bin/python3
"""The web page in Debian's Chromium, headless, opened from file://: built from this tree
(tools/build_web.sh, as make web builds it), driven through window.plenta and through
the page's own file input, and set against plenta-convert:

  - the sample, the batch command's edge files and a generated map give plenta-convert's
    DXF bytes, with the bundled template and with templates the entities meet otherwise;
  - the GeoJSON features are plenta-convert's (the same attributes, every vertex within
    its seven decimals), and every vertex lies within 1 mm of PROJ's result of the
    operation plenta-convert states (Tokyo: EPSG:15484), for each datum and merged;
  - a failing file gives plenta-convert's code and words, in English or Japanese after
    the browser's language;
  - nothing but the page's own files is requested, by the page or by its worker.

A screenshot of the preview is left in the build directory (web_page.png; the README's
docs/web_page.png is one). Skipped with the reason where Chromium, emscripten, node or
plenta-convert is missing."""
import base64
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from chromium_pipe import Chromium, PageError, chromium_path  # noqa: E402
from plenta_run import EXAMPLES, SOURCE  # noqa: E402
from convert_run import EDGY_FILES, FAILING, generated  # noqa: E402

CONVERT = os.environ.get("PLENTA_CONVERT_BIN", "")
PAGE_NATIVE = os.environ.get("PLENTA_PAGE_NATIVE_BIN", "")
BUILD = pathlib.Path(os.environ.get("PLENTA_BUILD_DIR", SOURCE / "build"))
TEMPLATE = (EXAMPLES / "DXFHEAD.TXT").read_bytes()
SAMPLE = (EXAMPLES / "4934.MBY").read_bytes()
ENV = dict(os.environ, LC_ALL="C.UTF-8")
# A file whose class codes are Shift_JIS, under a kanji name (merged, it names its source).
KANA = b"\r\n".join([b"H 4934 KANA", b"M 493425",
                     b"L  1" + "ア".encode("cp932") + b" " * 43 + b"     3",
                     b" 1000 2000 3000 4000 5000 6000"]) + b"\r\n"
FILES = {"4934.MBY": SAMPLE, **EDGY_FILES, "GEN1.MBY": generated(1), "東京.MBY": KANA}
# A mesh record that is no secondary square, at line 12 of the sample.
SAMPLE_LINES = SAMPLE.split(b"\r\n")
BAD_SQUARE = b"\r\n".join(SAMPLE_LINES[:11] + [b"M 533988"] + SAMPLE_LINES[11:])
DATUM_OPERATIONS = {"tokyo": "EPSG:15484", "jgd2000": "EPSG:1826", "jgd2011": "EPSG:9936"}


def missing_tool():
    if not chromium_path():
        return "no chromium on PATH (apt-get install chromium)"
    if not shutil.which("emcmake"):
        return "no emscripten (apt-get install emscripten)"
    if not shutil.which("node") or not shutil.which("npm"):
        return "no node and npm for the page's packages"
    if not CONVERT:
        return "plenta-convert is not built here (GDAL not found: install libgdal-dev)"
    return None


def project_version() -> str:
    return re.search(r"project\(plenta VERSION (\S+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)


def convert(cwd, *args):
    return subprocess.run([CONVERT, *map(str, args)], cwd=cwd, capture_output=True, timeout=120, env=ENV)


def batch_output(name: str, data: bytes, *args, template: bytes = TEMPLATE, output: str = None):
    """plenta-convert's output for `data` (the drawing with `template`, or the file named
    `output`) and its standard error."""
    with tempfile.TemporaryDirectory() as scratch:
        path = pathlib.Path(scratch)
        (path / name).write_bytes(data)
        (path / "T.TXT").write_bytes(template)
        done = convert(path, *(["-t", "T.TXT"] if output is None else []), *args, name)
        stem = name.rsplit(".", 1)[0]
        made = path / (output or stem + ".DXF")
        return (made.read_bytes() if made.exists() else None), done.stderr.decode()


def features(geojson: bytes) -> list:
    return json.loads(geojson)["features"]


def js_bytes(data: bytes) -> str:
    return f'Uint8Array.from(atob("{base64.b64encode(data).decode()}"), (c) => c.charCodeAt(0))'


# A page's bytes back to the test: base64 in pieces, as String.fromCharCode takes them.
BASE64 = """(bytes) => { let s = ""; for (let i = 0; i < bytes.length; i += 32768)
  s += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)); return btoa(s); }"""


class WebPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        reason = missing_tool()
        if reason:
            raise unittest.SkipTest(reason)
        cls.page_dir = BUILD / "web" / "page"
        built = subprocess.run([str(SOURCE / "tools" / "build_web.sh"), str(BUILD / "web"), "4"],
                               capture_output=True, timeout=900)
        if built.returncode != 0:
            raise AssertionError("the page does not build:\n" + built.stdout.decode()[-3000:]
                                 + built.stderr.decode()[-3000:])
        cls.profile = tempfile.TemporaryDirectory(prefix="plenta-chromium")
        cls.browser = Chromium(cls.profile.name).__enter__()
        cls.page = cls.open_page()

    @classmethod
    def tearDownClass(cls):
        cls.browser.__exit__(None, None, None)
        cls.profile.cleanup()

    @classmethod
    def open_page(cls, accept_language=None):
        page = cls.browser.new_page(accept_language)
        page.navigate((cls.page_dir / "index.html").as_uri())
        page.wait_for("document.body.dataset.state === 'ready'", timeout=60)
        return page

    def page_convert(self, data: bytes, page=None, **options) -> bytes:
        """window.plenta.convert's bytes, or PageError carrying its rejection as JSON."""
        extra = ""
        if "template" in options:
            extra = f", template: {js_bytes(options.pop('template'))}"
        script = (f"window.plenta.convert({js_bytes(data)}, {{...{json.dumps(options)}{extra}}})"
                  f".then({BASE64}, (failure) => {{ throw new Error(JSON.stringify(failure)); }})")
        return base64.b64decode((page or self.page).evaluate(script))

    def page_failure(self, data: bytes, page=None, **options) -> dict:
        with self.assertRaises(PageError) as raised:
            self.page_convert(data, page, **options)
        return json.loads(json.loads(str(raised.exception)).split("Error: ", 1)[1].split("\n")[0])

    def assert_same_features(self, page_layer: bytes, batch_layer: bytes):
        mine, theirs = features(page_layer), features(batch_layer)
        self.assertEqual([f["properties"] for f in mine], [f["properties"] for f in theirs])
        for a, b in zip(mine, theirs):
            self.assertEqual(len(a["geometry"]["coordinates"]), len(b["geometry"]["coordinates"]))
            for p, q in zip(a["geometry"]["coordinates"], b["geometry"]["coordinates"]):
                # plenta-convert's GeoJSON keeps seven decimals.
                self.assertLess(max(abs(p[0] - q[0]), abs(p[1] - q[1])), 0.51e-7, (a["properties"], p, q))

    def test_version(self):
        self.assertEqual(self.page.evaluate("window.plenta.version"), project_version())

    def test_drawings_are_the_batch_commands_bytes(self):
        for name, data in FILES.items():
            with self.subTest(name=name):
                expected, _ = batch_output(name, data)
                self.assertEqual(self.page_convert(data, format="dxf"), expected)

    def test_progress_as_each_mebibyte_of_each_pass_is_read(self):
        size = len(SAMPLE) * 75  # 2.6 MiB: two whole blocks and a part of one
        marks = self.page.evaluate(f"""(async () => {{ const marks = [];
            const bytes = new Uint8Array({size});
            const sample = {js_bytes(SAMPLE)};
            for (let i = 0; i < 75; i++) bytes.set(sample, i * sample.length);
            await window.plenta.convert(bytes, {{ format: "dxf", onProgress: (m) => marks.push([m.pass, m.done, m.total]) }});
            return marks; }})()""")
        mib = 1 << 20
        self.assertEqual(marks, [[p, done, size] for p in (1, 2) for done in (0, mib, 2 * mib, size)])

    def test_templates_as_the_batch_command_takes_them(self):
        tail = b"\r\n" + b"9" * 200
        templates = {
            "the bundled one": None,
            "0x1A at its end, replaced": TEMPLATE + b"\x1a",
            "0x1A before the last 128 bytes, kept": TEMPLATE + b"\x1a" + tail,
            "0x1A with more after it than the entities reach": TEMPLATE + b"\x1a" + b"x" * 100,
        }
        for label, template in templates.items():
            with self.subTest(template=label):
                data = EDGY_FILES["NOLINES.MBY"] if "reach" in label else SAMPLE
                expected, _ = batch_output("4934.MBY", data, template=template or TEMPLATE)
                options = {"format": "dxf"} if template is None else {"format": "dxf", "template": template}
                self.assertEqual(self.page_convert(data, **options), expected)
        # An empty template is refused as one whose reading ends before it begins.
        self.assertEqual(self.page_failure(SAMPLE, format="dxf", template=b"")["code"], 62)

    def test_geojson_features_and_their_accuracy_against_proj(self):
        from pyproj import Geod, Transformer
        from test_geo_output import expected_features
        geod = Geod(ellps="WGS84")
        operations = {}
        for datum, code in DATUM_OPERATIONS.items():
            pipeline = subprocess.run(["projinfo", "-k", "operation", code, "-o", "PROJ", "-q"], capture_output=True,
                                      text=True, check=True, timeout=60).stdout
            # Longitude before latitude, as GeoJSON has them: without EPSG's axis swaps.
            steps = [line for line in pipeline.split("+step") if "+proj=axisswap" not in line]
            operations[datum] = Transformer.from_pipeline("+step".join(steps))
        worst = 0.0
        for datum in DATUM_OPERATIONS:
            for name, data in FILES.items():
                with self.subTest(datum=datum, name=name):
                    layer = self.page_convert(data, format="geojson", datum=datum)
                    batch, note = batch_output(name, data, "-f", "GeoJSON", "--datum", datum,
                                               output=name.rsplit(".", 1)[0] + ".geojson")
                    if batch is None:  # a layer without features: GDAL writes none either
                        self.assertEqual(features(layer), [], note)
                        continue
                    self.assert_same_features(layer, batch)
                    exact = [point for feature in expected_features(data) for point in feature[5]]
                    # plenta-convert names the operation its vertices took (none for a file
                    # without vertices), the one the page states for the datum.
                    if exact:
                        self.assertIn(f"({DATUM_OPERATIONS[datum]})", note)
                    else:
                        self.assertEqual(note, "")
                    shown = [point for feature in features(layer) for point in feature["geometry"]["coordinates"]]
                    self.assertEqual(len(shown), len(exact))
                    for (lon, lat), point in zip(exact, shown):
                        x, y = operations[datum].transform(lon, lat)
                        metres = geod.inv(x, y, point[0], point[1])[2]
                        worst = max(worst, metres)
                        self.assertLess(metres, 0.001, (datum, name, lon, lat))
        print(f"largest distance from PROJ's result: {worst * 1000:.4f} mm", file=sys.stderr)

    def test_the_module_gives_the_hosts_bytes(self):
        # The same sources built for the host (tests/programs/page_native.cpp): the
        # vertices' arithmetic is plain IEEE 754, so WebAssembly and the host agree to
        # the bit, and so to the last decimal written.
        if not PAGE_NATIVE:
            self.skipTest("page_native is not built here")
        with tempfile.TemporaryDirectory() as scratch:
            for name, data in FILES.items():
                path = pathlib.Path(scratch) / "in.MBY"
                path.write_bytes(data)
                for datum in DATUM_OPERATIONS:
                    with self.subTest(name=name, datum=datum):
                        native = subprocess.run([PAGE_NATIVE, "geojson", str(path), datum], capture_output=True,
                                                check=True, timeout=60).stdout
                        layer = self.page_convert(data, format="geojson", datum=datum)
                        features_text = layer.split(b'"features": [\n', 1)[1].rsplit(b"\n]\n}\n", 1)[0]
                        self.assertEqual(features_text, native)
                with self.subTest(name=name, format="dxf"):
                    native = subprocess.run([PAGE_NATIVE, "dxf", str(path), str(EXAMPLES / "DXFHEAD.TXT")],
                                            capture_output=True, check=True, timeout=60).stdout
                    self.assertEqual(self.page_convert(data, format="dxf"), native)

    def test_a_merged_layer_is_the_batch_commands(self):
        files = {"4934.MBY": SAMPLE, "東京.MBY": KANA, "EDGY.MBY": EDGY_FILES["EDGY.MBY"]}
        inputs = ", ".join(f"{{ name: {json.dumps(n)}, bytes: {js_bytes(d)} }}" for n, d in files.items())
        layer = base64.b64decode(self.page.evaluate(f"window.plenta.merge([{inputs}], {{ datum: 'tokyo' }}).then({BASE64})"))
        with tempfile.TemporaryDirectory() as scratch:
            path = pathlib.Path(scratch)
            for name, data in files.items():
                (path / name).write_bytes(data)
            done = convert(path, "-q", "-f", "GeoJSON", "--merge", "merged.geojson", *files)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assert_same_features(layer, (path / "merged.geojson").read_bytes())

    def test_failing_files_give_the_batch_commands_code_and_words(self):
        for name, (data, code) in FAILING.items():
            for output in ("dxf", "geojson"):
                with self.subTest(name=name, format=output):
                    _, note = batch_output(name, data, *([] if output == "dxf" else ["-q", "-f", "GeoJSON"]),
                                           output=None if output == "dxf" else "x.geojson")
                    failure = self.page_failure(data, format=output)
                    self.assertEqual(failure["code"], code)
                    self.assertEqual(f"plenta-convert: {name}: {failure['message']}\n", note)
        _, note = batch_output("BAD.MBY", BAD_SQUARE, "-q", "-f", "GeoJSON", output="BAD.geojson")
        failure = self.page_failure(BAD_SQUARE, format="geojson")
        self.assertEqual((failure["code"], failure["line"], failure["mesh"]), ("mesh", 12, "533988"))
        self.assertEqual(f"plenta-convert: BAD.MBY: {failure['message']}\n", note)
        self.assertEqual(failure["message"], "line 12: mesh code 533988 is not a secondary grid square")
        # The drawing keeps its own rules and places such a square.
        self.assertEqual(self.page_convert(BAD_SQUARE, format="dxf"), batch_output("BAD.MBY", BAD_SQUARE)[0])

    def test_a_japanese_browser_gets_the_catalogues_words(self):
        page = self.open_page(accept_language="ja")
        self.assertEqual(page.evaluate("document.documentElement.lang"), "ja")
        cases = [(b"", "dxf", "エラー 62: ファイルの終わりに達しました(ERR=62)"),
                 (FAILING["OVER.MBY"][0], "dxf", "エラー 6: 計算結果がオーバーフローしました(ERR=6)"),
                 (BAD_SQUARE, "geojson", "12 行目: メッシュコード 533988 は2次メッシュではありません")]
        for data, output, words in cases:
            with self.subTest(words=words):
                self.assertEqual(self.page_failure(data, page, format=output)["message"], words)

    def test_the_pages_own_file_input_and_preview(self):
        with tempfile.TemporaryDirectory() as scratch:
            path = pathlib.Path(scratch)
            inputs = {"4934.MBY": SAMPLE, "EMPTY.MBY": b"", "EDGY.MBY": EDGY_FILES["EDGY.MBY"]}
            for name, data in inputs.items():
                (path / name).write_bytes(data)
            page = self.open_page()
            # A window the size of a laptop's, for the screenshot.
            page.command("Emulation.setDeviceMetricsOverride",
                         {"width": 1000, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
            document = page.command("DOM.getDocument")["root"]["nodeId"]
            node = page.command("DOM.querySelector", {"nodeId": document, "selector": "#files"})["nodeId"]

            def pick(names, merge):
                page.evaluate(f"document.getElementById('merge').checked = {'true' if merge else 'false'}")
                page.command("DOM.setFileInputFiles", {"nodeId": node, "files": [str(path / n) for n in names]})
                page.wait_for("document.body.dataset.state === 'done'", timeout=120)
                return page.evaluate(f"""Promise.all(window.plenta.results.map(async (r) => ({{
                    name: r.name, code: r.failure && r.failure.code,
                    dxf: r.dxf && ({BASE64})(new Uint8Array(await r.dxf.arrayBuffer())),
                    geojson: r.geojson && ({BASE64})(new Uint8Array(await r.geojson.arrayBuffer())) }})))""")

            results = pick(list(inputs), merge=True)
            self.assertEqual([(r["name"], r["code"]) for r in results],
                             [("4934.MBY", None), ("EMPTY.MBY", 62), ("EDGY.MBY", None)])
            for result in (results[0], results[2]):
                data = inputs[result["name"]]
                self.assertEqual(base64.b64decode(result["dxf"]), batch_output(result["name"], data)[0])
                batch, _ = batch_output(result["name"], data, "-q", "-f", "GeoJSON",
                                        output=result["name"].replace(".MBY", ".geojson"))
                self.assert_same_features(base64.b64decode(result["geojson"]), batch)
            # The merged layer fails on the failing file, as --merge does.
            self.assertEqual(page.evaluate("window.plenta.results.mergeFailure.code"), 62)

            pick(["4934.MBY", "EDGY.MBY"], merge=True)
            merged = base64.b64decode(page.evaluate(
                f"window.plenta.results.merged.arrayBuffer().then((b) => ({BASE64})(new Uint8Array(b)))"))
            done = convert(path, "-q", "-f", "GeoJSON", "--merge", "merged.geojson", "4934.MBY", "EDGY.MBY")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assert_same_features(merged, (path / "merged.geojson").read_bytes())

            pick(["4934.MBY"], merge=False)
            summary = page.evaluate("document.getElementById('summary').textContent")
            lines = len(features(batch_output("4934.MBY", SAMPLE, "-q", "-f", "GeoJSON", output="4934.geojson")[0]))
            self.assertTrue(summary.startswith(f"{lines} lines, "), summary)
            self.assertIn("56 mesh squares", summary)
            self.assertIn("493412", page.evaluate("document.getElementById('squares').textContent"))
            self.assertEqual(page.evaluate("document.querySelectorAll('#map path:not(.square)').length"), lines)
            self.assertEqual(page.evaluate("document.querySelectorAll('#map path.square').length"), 56)
            shot = page.command("Page.captureScreenshot", {"format": "png"})["data"]
            (BUILD / "web_page.png").write_bytes(base64.b64decode(shot))

    def tearDown(self):
        # After every test: nothing but the page's own files was asked for, by any page
        # or worker it opened (blob: and data: URLs are the page's own memory).
        own = self.page_dir.as_uri() + "/"
        foreign = [url for url in self.browser.requests
                   if not (url.startswith(own) or url.startswith("blob:") or url.startswith("data:"))]
        self.assertEqual(foreign, [])

    def test_the_request_log_sees_the_pages_files(self):
        own = self.page_dir.as_uri() + "/"
        self.assertLessEqual({own + "index.html", own + "page.js", own + "page.css"}, set(self.browser.requests))


if __name__ == "__main__":
    unittest.main()
