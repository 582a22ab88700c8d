#!/usr/bin/python3
"""The tools that have QGIS draw the README's pictures, headless, run to their end: QGIS
drawing the batch command's GeoPackage with the style it carries (tools/render_qgis.py)
and the .MBY file itself through the build tree's MBY driver, after qgis_process's
native:extractvertices found every vertex (tools/qgis_check.py). Each writes its picture
and exits 0; a crash while QGIS ends (a segmentation fault after the picture is written)
fails the test. The pictures go to a scratch directory, never over the README's."""
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import unittest

SOURCE = pathlib.Path(os.environ.get("PLENTA_SOURCE_DIR", pathlib.Path(__file__).parent.parent))
BUILD = pathlib.Path(os.environ.get("PLENTA_BUILD_DIR", SOURCE / "build"))
CONVERT = os.environ.get("PLENTA_CONVERT_BIN") or str(BUILD / "plenta-convert")
PYTHON = "/usr/bin/python3"  # Debian's, which python3-qgis serves
HAS_QGIS = subprocess.run([PYTHON, "-c", "import qgis.core"], capture_output=True).returncode == 0
PNG = b"\x89PNG\r\n\x1a\n"


@unittest.skipUnless(HAS_QGIS, "QGIS's Python bindings are not installed (apt-get install qgis python3-qgis)")
class QgisTools(unittest.TestCase):
    def run_tool(self, tool, *arguments):
        with tempfile.TemporaryDirectory(prefix="plenta-qgis-tools") as scratch:
            scratch = pathlib.Path(scratch)
            picture = scratch / "picture.png"
            # QGIS's profile and run-time files in the scratch directory, not the user's.
            environment = dict(os.environ, HOME=str(scratch), XDG_RUNTIME_DIR=str(scratch))
            done = subprocess.run([PYTHON, str(SOURCE / "tools" / tool), *arguments, str(picture)],
                                  env=environment, capture_output=True, timeout=300)
            said = f"{tool}:\n{done.stdout.decode(errors='replace')}\n{done.stderr.decode(errors='replace')}"
            if done.returncode < 0:
                self.fail(f"{tool} crashed ({signal.Signals(-done.returncode).name}): {said}")
            self.assertEqual(done.returncode, 0, said)
            self.assertEqual(picture.read_bytes()[:8], PNG, said)
            return done.stdout.decode()

    def test_render_qgis_draws_the_styled_geopackage_and_exits_cleanly(self):
        self.assertTrue(self.run_tool("render_qgis.py", CONVERT).strip().endswith("picture.png"))

    @unittest.skipUnless(shutil.which("qgis_process.bin") or shutil.which("qgis_process"),
                         "qgis_process is not installed (apt-get install qgis)")
    def test_qgis_check_reads_every_vertex_through_the_driver_and_exits_cleanly(self):
        said = self.run_tool("qgis_check.py", str(BUILD))
        self.assertIn("native:extractvertices on 4934.MBY: 2827 vertices", said)
        self.assertIn("90 features of 4934.MBY (EPSG:4301) drawn into", said)


if __name__ == "__main__":
    unittest.main()
