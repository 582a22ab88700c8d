#!/usr/bin/python3
"""The installed programs, where users meet them: `cmake --install` of this build tree into
a temporary prefix, and the two Debian packages that CPack makes of the same tree,
unpacked with `dpkg-deb -x` (never installed). In each tree every file is in its place,
and the installed programs, found on PATH, convert the installed sample in a new
directory as the user's documentation says: plenta-convert with no template there (the
installed one, found from the program's own file), plenta with the installed template
copied in. The packages' control fields keep GDAL out of the dialogue's package."""
import gzip
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import dialogue_texts as texts  # noqa: E402
import test_dxf_readers as golden  # noqa: E402
from plenta_run import CRLF, EXAMPLES, SOURCE, lines, sjis  # noqa: E402

BUILD = pathlib.Path(os.environ["PLENTA_BUILD_DIR"])
CMAKE = os.environ.get("PLENTA_CMAKE", "cmake")
CPACK = os.environ.get("PLENTA_CPACK", "cpack")

# Each package's files and where each comes from in the source tree (a .gz file holds
# the source compressed; None: made by the build).
PACKAGES = {
    "plenta": {
        "bin/plenta": None,
        "share/plenta/DXFHEAD.TXT": "examples/DXFHEAD.TXT",
        "share/plenta/examples/4934.MBY": "examples/4934.MBY",
        "share/plenta/examples/DXFHEAD.TXT": "examples/DXFHEAD.TXT",
        "share/doc/plenta/README.md": "docs/USER.md",
        "share/doc/plenta/sample_drawing.png": "docs/sample_drawing.png",
        "share/doc/plenta/copyright": "packaging/copyright",
        "share/doc/plenta/changelog.gz": "CHANGELOG.md",
        "share/doc/plenta/changelog.Debian.gz": None,
        "share/lintian/overrides/plenta": "packaging/lintian/plenta",
        "share/man/man1/plenta.1.gz": "man/plenta.1",
    },
    "plenta-gis": {
        "bin/plenta-convert": None,
        "share/doc/plenta-gis/README.md": "docs/USER-GIS.md",
        "share/doc/plenta-gis/sample_geo.png": "docs/sample_geo.png",
        "share/doc/plenta-gis/copyright": "packaging/copyright",
        "share/doc/plenta-gis/changelog.gz": "CHANGELOG.md",
        "share/doc/plenta-gis/changelog.Debian.gz": None,
        "share/lintian/overrides/plenta-gis": "packaging/lintian/plenta-gis",
        "share/man/man1/plenta-convert.1.gz": "man/plenta-convert.1",
        "share/locale/ja/LC_MESSAGES/plenta-convert.mo": None,  # its Japanese, from po/ja.po
    },
}
PROGRAMS = ("bin/plenta", "bin/plenta-convert")
# A build without GDAL makes neither the batch command nor the GDAL driver, so neither
# the package plenta-gis: its parts are left out of the checks there.
GIS = bool(os.environ.get("PLENTA_CONVERT_BIN"))
if not GIS:
    del PACKAGES["plenta-gis"]
    PROGRAMS = ("bin/plenta",)
needs_gis = unittest.skipUnless(GIS, "plenta-convert and the GDAL driver are not built here (no GDAL)")
# The GDAL driver goes into the plugin folder of GDAL's library directory, which depends
# on the machine's GDAL (lib/x86_64-linux-gnu/gdalplugins for Debian's).
PLUGIN = re.compile(r"lib/(?:[^/]+/)?gdalplugins/ogr_MBY\.so")


def sections(program: pathlib.Path) -> str:
    return subprocess.run(["readelf", "--section-headers", "--wide", str(program)],
                          capture_output=True, check=True, timeout=60, text=True).stdout


def control_field(deb: pathlib.Path, field: str) -> str:
    return subprocess.run(["dpkg-deb", "--field", str(deb), field], capture_output=True,
                          check=True, timeout=60, text=True).stdout.strip()


class InstalledTrees(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._scratch = tempfile.TemporaryDirectory(prefix="plenta-install")
        scratch = pathlib.Path(cls._scratch.name)
        environment = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
        prefix = scratch / "prefix"
        subprocess.run([CMAKE, "--install", str(BUILD), "--prefix", str(prefix)],
                       env=environment, capture_output=True, timeout=300, check=True)
        # The packages of this tree, made in the scratch directory (CPack's staging too).
        made = subprocess.run([CPACK, "-G", "DEB", "--config", str(BUILD / "CPackConfig.cmake"),
                               "-B", str(scratch / "packages")],
                              env=environment, capture_output=True, timeout=300, text=True)
        if made.returncode != 0:
            raise AssertionError(f"cpack failed:\n{made.stdout}\n{made.stderr}")
        cls.debs = {name: next((scratch / "packages").glob(f"{name}_*.deb")) for name in PACKAGES}
        unpacked = scratch / "unpacked"
        for deb in cls.debs.values():
            subprocess.run(["dpkg-deb", "-x", str(deb), str(unpacked)], check=True, timeout=120)
        cls.trees = {"prefix": prefix, "package": unpacked / "usr"}
        cls.scratch = scratch

    @classmethod
    def tearDownClass(cls):
        cls._scratch.cleanup()

    def run_installed(self, tree, command, cwd, keys=b""):
        environment = dict(os.environ, PATH=f"{tree / 'bin'}:{os.environ['PATH']}")
        return subprocess.run(command, cwd=cwd, env=environment, input=keys,
                              capture_output=True, timeout=120)

    def test_every_file_in_its_place_and_nothing_else(self):
        expected = {path for files in PACKAGES.values() for path in files}
        for name, tree in self.trees.items():
            with self.subTest(tree=name):
                found = {str(p.relative_to(tree)) for p in tree.rglob("*") if not p.is_dir()}
                plugins = {path for path in found if PLUGIN.fullmatch(path)}
                self.assertEqual(len(plugins), 1 if GIS else 0, found)
                self.assertEqual(found - plugins, expected)
                for path, source in ((p, s) for files in PACKAGES.values() for p, s in files.items()):
                    if source:
                        data = (tree / path).read_bytes()
                        if path.endswith(".gz"):
                            data = gzip.decompress(data)
                        self.assertEqual(data, (SOURCE / source).read_bytes(), path)
                self.assertTrue(all(os.access(tree / program, os.X_OK) for program in PROGRAMS))

    def test_compressed_as_gzip_9n_makes_them(self):
        # gzip -9n: no name and no time stamp in the header, the best compression flag.
        for name, tree in self.trees.items():
            with self.subTest(tree=name):
                for path in (p for files in PACKAGES.values() for p in files if p.endswith(".gz")):
                    header = (tree / path).read_bytes()[:10]
                    self.assertEqual((header[:4], header[4:8], header[8]),
                                     (b"\x1f\x8b\x08\x00", b"\0\0\0\0", 2), path)

    def test_change_log_in_the_distribution_format(self):
        entry = gzip.decompress((self.trees["package"] / "share/doc/plenta/changelog.Debian.gz")
                                .read_bytes()).decode()
        version = control_field(self.debs["plenta"], "Version")
        self.assertRegex(version, r"^\d+\.\d+\.\d+-[1-9]\d*$")  # the Debian revision
        self.assertTrue(entry.startswith(f"plenta ({version}) unstable; urgency=medium\n\n"),
                        entry[:80])
        self.assertRegex(entry, r"\n -- [^<\n]+ <[^>\n]+>  \w{3}, \d\d \w{3} \d{4} "
                                r"\d\d:\d\d:\d\d [+-]\d{4}\n$")
        self.assertIn("  * plenta-convert, the batch command", entry)
        # The change lines within 80 columns (the trailer's address may take more).
        self.assertEqual([line for line in entry.splitlines()
                          if line.startswith("  ") and len(line) > 80], [])

    def test_programs_stripped_and_hardened(self):
        cache = (BUILD / "CMakeCache.txt").read_text()
        hardened = ("PLENTA_HARDEN:BOOL=ON" in cache and "PLENTA_SANITIZE:BOOL=ON" not in cache)
        for name, tree in self.trees.items():
            with self.subTest(tree=name):
                for program in PROGRAMS:
                    found = sections(tree / program)
                    self.assertIn(".text", found)
                    for section in (".symtab", ".comment"):
                        self.assertNotIn(f" {section} ", found, f"{program} keeps {section}")
                    if not hardened:
                        continue  # the sanitizers' build goes without the hardening
                    dynamic = subprocess.run(["readelf", "--dynamic", "--program-headers",
                                              "--dyn-syms", "--wide", str(tree / program)],
                                             capture_output=True, text=True, check=True,
                                             timeout=60).stdout
                    # The stack protector's and _FORTIFY_SOURCE's checked calls.
                    self.assertIn("__stack_chk_fail", dynamic, program)
                    self.assertRegex(dynamic, r"__(?!stack)\w+_chk\b", program)
                    # -z relro -z now: the relocations bound at start-up, then made read-only.
                    self.assertIn("GNU_RELRO", dynamic, program)
                    self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\).*\bNOW\b", program)

    @needs_gis
    def test_installed_gdal_driver_opens_the_installed_sample(self):
        """ogr_MBY.so in GDAL's plugin folder under the prefix, stripped; GDAL loads it
        from there (with the package's /usr prefix, the folder libgdal searches)."""
        for name, tree in self.trees.items():
            with self.subTest(tree=name):
                plugin = next(p for p in tree.rglob("ogr_MBY.so"))
                self.assertNotIn(" .symtab ", sections(plugin), "the plugin keeps its symbol table")
                environment = dict(os.environ, GDAL_DRIVER_PATH=str(plugin.parent))
                if os.environ.get("PLENTA_SANITIZER_PRELOAD"):  # the sanitizer build's plugin
                    environment.update(LD_PRELOAD=os.environ["PLENTA_SANITIZER_PRELOAD"],
                                       ASAN_OPTIONS="detect_leaks=0")
                done = subprocess.run(["ogrinfo", "-ro", "-so",
                                       str(tree / "share/plenta/examples/4934.MBY"), "4934"],
                                      env=environment, capture_output=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b"using driver `MBY' successful", done.stdout)
                self.assertIn(b"Feature Count: 90\n", done.stdout)

    @needs_gis
    def test_batch_command_converts_the_sample_with_the_installed_template(self):
        expected = golden.entity_stream(golden.expected_polylines(str(EXAMPLES / "4934.MBY")))
        for name, tree in self.trees.items():
            with self.subTest(tree=name):
                share = tree / "share/plenta"
                with tempfile.TemporaryDirectory(prefix="batch") as work:
                    work = pathlib.Path(work)
                    done = self.run_installed(
                        tree, ["plenta-convert", "-q", "-o", ".", str(share / "examples/4934.MBY")], work)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(sorted(p.name for p in work.iterdir()), ["4934.DXF"])
                    self.assertEqual((work / "4934.DXF").read_bytes(),
                                     (share / "DXFHEAD.TXT").read_bytes() + expected)

    @needs_gis
    def test_installed_template_is_looked_for_beside_the_program_itself(self):
        # A copy of the program in a tree of its own, without data: the template it looks
        # for is that tree's, whatever is installed elsewhere.
        tree = self.scratch / "moved"
        (tree / "bin").mkdir(parents=True)
        shutil.copy(self.trees["package"] / "bin/plenta-convert", tree / "bin")
        with tempfile.TemporaryDirectory(prefix="batch") as work:
            shutil.copy(EXAMPLES / "4934.MBY", work)
            done = self.run_installed(tree, ["plenta-convert", "-q", "4934.MBY"], work)
            self.assertEqual(done.returncode, 2)
            self.assertRegex(done.stderr.decode(),
                             rf"^plenta-convert: no DXF header template: .* none installed "
                             rf"\('{re.escape(str(tree))}/share/plenta/DXFHEAD.TXT'\); give one with -t FILE\n")
            self.assertEqual(os.listdir(work), ["4934.MBY"])

    def test_dialogue_converts_the_sample_with_the_template_copied_in(self):
        expected = golden.entity_stream(golden.expected_polylines(str(EXAMPLES / "4934.MBY")))
        for name, tree in self.trees.items():
            with self.subTest(tree=name):
                share = tree / "share/plenta"
                with tempfile.TemporaryDirectory(prefix="maps") as work:
                    work = pathlib.Path(work)
                    shutil.copy(share / "examples/4934.MBY", work)
                    shutil.copy(share / "DXFHEAD.TXT", work)
                    done = self.run_installed(tree, ["plenta"], work, keys=b"4934.mby\ny\n")
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertTrue(done.stdout.endswith(
                        lines("", "", texts.FINISHED, "") + sjis("            4934.DXF が作られました")
                        + CRLF + CRLF + CRLF), done.stdout[-300:])
                    self.assertEqual(sorted(p.name for p in work.iterdir()),
                                     ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])
                    self.assertEqual((work / "4934.DXF").read_bytes(),
                                     (share / "DXFHEAD.TXT").read_bytes() + expected)

    def test_dialogue_package_needs_no_gdal(self):
        depends = {name: control_field(deb, "Depends") for name, deb in self.debs.items()}
        libraries = {re.match(r"\s*([^ (]+)", d).group(1) for d in depends["plenta"].split(",")}
        # The sanitizer's build links the sanitizers' run-time libraries besides.
        sanitizers = {name for name in libraries if re.fullmatch(r"lib(asan|ubsan)\d+", name)}
        self.assertEqual(libraries - sanitizers - {"libc6", "libgcc-s1", "libstdc++6"}, set(),
                         depends["plenta"])
        if not GIS:
            return
        version = control_field(self.debs["plenta"], "Version")
        self.assertIn(f"plenta (= {version})", depends["plenta-gis"])
        self.assertRegex(depends["plenta-gis"], r"\blibgdal\d+ ")


if __name__ == "__main__":
    unittest.main()
