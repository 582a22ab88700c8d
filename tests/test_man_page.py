#!/usr/bin/python3
"""The manual pages plenta(1) and plenta-convert(1): clean under both formatters' strictest
checks and under the distribution's own check (man's warnings, as the package checker runs
it), in the same man(7) macros, each naming the version that this tree builds, as the
change log's newest entry does, and the other page among its SEE ALSO."""
import os
import pathlib
import re
import subprocess
import unittest

SOURCE = pathlib.Path(os.environ.get("PLENTA_SOURCE_DIR", pathlib.Path(__file__).parent.parent))
PAGES = {"plenta": SOURCE / "man" / "plenta.1",
         "plenta-convert": SOURCE / "man" / "plenta-convert.1"}


def project_version() -> str:
    """The version project() gives the build, from the configured build tree."""
    cache = pathlib.Path(os.environ["PLENTA_BUILD_DIR"]) / "CMakeCache.txt"
    found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read_text(), re.M)
    return found.group(1)


class ManPageTest(unittest.TestCase):
    def test_formatters_find_nothing_to_say(self):
        # mandoc's lint reports every level down to style; groff -ww turns every warning on;
        # man --warnings on the UTF-8 device is what the package checker runs.
        environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80")
        for name, page in PAGES.items():
            for command in (["mandoc", "-T", "lint", str(page)],
                            ["groff", "-ww", "-z", "-man", str(page)],
                            ["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", str(page)]):
                with self.subTest(page=name, command=command[0]):
                    done = subprocess.run(command, capture_output=True, timeout=60, env=environment)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(done.stderr, b"")
                    if command[0] != "man":
                        self.assertEqual(done.stdout, b"")

    def test_pages_name_the_built_version_and_each_other(self):
        version = project_version()
        newest = re.search(r"^## (\S+)", (SOURCE / "CHANGELOG.md").read_text(), re.M)
        self.assertEqual(newest.group(1), version)
        for name, page in PAGES.items():
            with self.subTest(page=name):
                text = page.read_text()
                header = re.search(rf'^\.TH {name.upper()} 1 \S+ "plenta ([^"]+)" "User Commands"$',
                                   text, re.M)
                self.assertEqual(header.group(1) if header else None, version)
                see_also = text[text.index(".SH SEE ALSO"):]
                other = next(n for n in PAGES if n != name).replace("-", "\\-")
                self.assertIn(f".BR {other} (1)", see_also)


if __name__ == "__main__":
    unittest.main()
