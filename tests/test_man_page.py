#!/usr/bin/python3
"""The manual page plenta(1): clean under both formatters' strictest checks, and naming
the version that this tree builds, as the change log's newest entry does."""
import os
import pathlib
import re
import subprocess
import unittest

SOURCE = pathlib.Path(os.environ.get("PLENTA_SOURCE_DIR", pathlib.Path(__file__).parent.parent))
PAGE = SOURCE / "man" / "plenta.1"


def project_version() -> str:
    """The version project() gives the build, from the configured build tree."""
    cache = pathlib.Path(os.environ["PLENTA_BUILD_DIR"]) / "CMakeCache.txt"
    found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read_text(), re.M)
    return found.group(1)


class ManPageTest(unittest.TestCase):
    def test_formatters_find_nothing_to_say(self):
        # mandoc's lint reports every level down to style; groff -ww turns every warning on.
        for command in (["mandoc", "-T", "lint", str(PAGE)],
                        ["groff", "-ww", "-z", "-man", str(PAGE)]):
            with self.subTest(command=command[0]):
                done = subprocess.run(command, capture_output=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))

    def test_page_and_change_log_name_the_built_version(self):
        version = project_version()
        header = re.search(r'^\.TH PLENTA 1 \S+ "plenta ([^"]+)"', PAGE.read_text(), re.M)
        self.assertEqual(header.group(1), version)
        newest = re.search(r"^## (\S+)", (SOURCE / "CHANGELOG.md").read_text(), re.M)
        self.assertEqual(newest.group(1), version)


if __name__ == "__main__":
    unittest.main()
