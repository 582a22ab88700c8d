#!/usr/bin/python3
"""The folder order of docs/ARCHITECTURE.md held by every include of the tree, and the
check that says so (tools/check_includes.py) catching each kind of fault on a tiny tree."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from plenta_run import SOURCE  # noqa: E402

CHECK = SOURCE / "tools" / "check_includes.py"

ARCHITECTURE = """# Architecture

## The direction of dependencies

    main.cpp -> top -> conventions -> platform
    conventions/upper -> conventions/lower

## Code map
"""

# A tree that keeps the order: each file with the includes it has.
GOOD = {
    "src/main.cpp": ["top/top.h", "platform/base.h"],
    "src/top/top.h": ["conventions/upper/upper.h", "platform/base.h"],
    "src/conventions/upper/upper.h": ["conventions/lower/lower.h"],
    "src/conventions/lower/lower.h": ["platform/base.h"],
    "src/platform/base.h": [],
    "src/testing/fake.h": ["top/top.h"],
    "src/platform/base_test.cpp": ["top/top.h", "testing/fake.h"],
    "fuzz/target.cpp": ["testing/fake.h", "helper.h"],
    "fuzz/helper.h": [],
}


def check(files: dict, architecture: str = ARCHITECTURE) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        (root / "docs").mkdir()
        (root / "docs" / "ARCHITECTURE.md").write_text(architecture)
        for name, includes in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text("".join('#include "%s"\n' % include for include in includes)
                            + "#include <vector>\n")
        return subprocess.run(["/usr/bin/python3", str(CHECK), str(root)],
                              capture_output=True, text=True, timeout=60)


class IncludeOrderTest(unittest.TestCase):
    def test_the_tree_keeps_the_documented_order(self):
        done = subprocess.run(["/usr/bin/python3", str(CHECK), str(SOURCE)],
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.returncode, 0)

    def test_a_tree_that_keeps_it_passes(self):
        done = check(GOOD)
        self.assertEqual((done.returncode, done.stdout), (0, ""))

    def test_each_fault_is_named(self):
        # (what is changed, the fault line expected to begin with)
        cases = [
            ({"src/platform/base.h": ["conventions/lower/lower.h"]},
             'src/platform/base.h:1: platform includes "conventions/lower/lower.h"'),
            ({"src/conventions/lower/lower.h": ["conventions/upper/upper.h"]},
             'src/conventions/lower/lower.h:1: conventions/lower includes "conventions/upper/upper.h"'),
            ({"src/conventions/upper/upper.h": ["top/top.h"]},
             'src/conventions/upper/upper.h:1: conventions/upper includes "top/top.h"'),
            ({"src/top/top.h": ["testing/fake.h"]},
             'src/top/top.h:1: top includes "testing/fake.h"'),
            ({"src/top/top.h": ["top/gone.h"]},
             'src/top/top.h:1: "top/gone.h" names no file under src/'),
            ({"src/top/side.h": ["side.h"]},
             'src/top/side.h:1: "side.h" names no file under src/'),
            ({"fuzz/target.cpp": ["missing.h"]},
             'fuzz/target.cpp:1: "missing.h" names no file'),
            ({"src/extra/extra.h": []},
             "src/extra: not in the order of docs/ARCHITECTURE.md"),
        ]
        for change, fault in cases:
            with self.subTest(fault=fault):
                done = check({**GOOD, **change})
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertEqual(len(done.stdout.splitlines()), 1, done.stdout)
                self.assertTrue(done.stdout.startswith(fault), done.stdout)

    def test_a_folder_of_the_order_that_is_gone_is_named(self):
        done = check(GOOD, ARCHITECTURE.replace("-> top ->", "-> top -> middle ->"))
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout,
                         "docs/ARCHITECTURE.md: middle is in the order but not in src/\n")


if __name__ == "__main__":
    unittest.main()
