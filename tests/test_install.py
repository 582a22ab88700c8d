#!/usr/bin/python3
"""The installed converter: `cmake --install` of this build tree into a temporary prefix
puts every file in its place, and the installed command, found on PATH, converts the
installed sample with the installed template in a new directory into the drawing the
reader tests expect (the template followed by the independently worked-out entities)."""
import os
import pathlib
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

# Each installed file and where it comes from in the source tree.
INSTALLED = {
    "bin/plenta": None,
    "share/plenta/DXFHEAD.TXT": "examples/DXFHEAD.TXT",
    "share/plenta/examples/4934.MBY": "examples/4934.MBY",
    "share/plenta/examples/DXFHEAD.TXT": "examples/DXFHEAD.TXT",
    "share/doc/plenta/README.md": "README.md",
    "share/doc/plenta/CHANGELOG.md": "CHANGELOG.md",
    "share/man/man1/plenta.1": "man/plenta.1",
    "share/locale/ja/LC_MESSAGES/plenta-convert.mo": None,  # plenta-convert's Japanese, from po/ja.po
}
# Programs of the build tree that are never installed.
BUILD_ONLY = {"plenta_tests", "plenta_batch_tests", "plenta_geo_tests", "console_driver",
              "bench_convert", "bench_numbers", "bench_batch", "bench_soak", "check_format_single"}


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._scratch = tempfile.TemporaryDirectory(prefix="plenta-install")
        cls.prefix = pathlib.Path(cls._scratch.name) / "prefix"
        environment = {k: v for k, v in os.environ.items() if k != "DESTDIR"}
        subprocess.run([CMAKE, "--install", str(BUILD), "--prefix", str(cls.prefix)],
                       env=environment, capture_output=True, timeout=120, check=True)

    @classmethod
    def tearDownClass(cls):
        cls._scratch.cleanup()

    def test_every_file_in_its_place_and_no_build_program(self):
        for installed, source in INSTALLED.items():
            with self.subTest(installed=installed):
                path = self.prefix / installed
                self.assertTrue(path.is_file())
                if source:
                    self.assertEqual(path.read_bytes(), (SOURCE / source).read_bytes())
        self.assertTrue(os.access(self.prefix / "bin/plenta", os.X_OK))
        self.assertEqual(BUILD_ONLY & {p.name for p in (self.prefix / "bin").iterdir()}, set())

    def test_installed_binary_is_stripped(self):
        sections = subprocess.run(["readelf", "--section-headers", "--wide",
                                   str(self.prefix / "bin/plenta")],
                                  capture_output=True, check=True, timeout=60).stdout
        self.assertIn(b".text", sections)
        self.assertFalse(b".symtab" in sections, "the installed plenta keeps its symbol table")

    def test_installed_command_converts_the_installed_sample(self):
        share = self.prefix / "share/plenta"
        with tempfile.TemporaryDirectory(prefix="maps") as work:
            work = pathlib.Path(work)
            shutil.copy(share / "DXFHEAD.TXT", work)
            shutil.copy(share / "examples/4934.MBY", work)
            environment = dict(os.environ, PATH=f"{self.prefix / 'bin'}:{os.environ['PATH']}")
            done = subprocess.run(["plenta"], cwd=work, env=environment,
                                  input=b"4934.mby\r\ny\r\n", capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(done.stdout.endswith(
                lines("", "", texts.FINISHED, "") + sjis("            4934.DXF が作られました")
                + CRLF + CRLF + CRLF), done.stdout[-300:])
            self.assertEqual(sorted(p.name for p in work.iterdir()),
                             ["4934.DXF", "4934.MBY", "DXFHEAD.TXT"])
            expected = golden.entity_stream(golden.expected_polylines(str(EXAMPLES / "4934.MBY")))
            self.assertEqual((work / "4934.DXF").read_bytes(),
                             (share / "DXFHEAD.TXT").read_bytes() + expected)


if __name__ == "__main__":
    unittest.main()
