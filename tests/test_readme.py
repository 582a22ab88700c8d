#!/usr/bin/python3
"""The README's commands, typed in the order it shows them: every command of its code
blocks (the indented ones; the fenced ones are screens) runs from the root of a scratch
copy of the tree (the files a fresh clone of it would have) and succeeds, the files
the README promises appear, and nothing is left that git would show as new. Commands
that need what a test cannot or must not do are left out, each for the reason given in
SKIPPED; `make run`, which asks at the terminal, gets the answers the README tells the
user to type."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(os.environ.get("PLENTA_SOURCE_DIR", pathlib.Path(__file__).parent.parent))

# A command that starts with one of these is not run, for the reason beside it.
SKIPPED = {
    "make test": "the suite itself, of which this test is one",
    "sudo ": "needs root and changes the machine (tests/test_install.py installs into a "
             "prefix and unpacks the packages instead)",
    "dpkg -L": "needs the packages installed by the sudo line before it",
    "make package-check": "installs lintian, which the suite does not need; run by hand "
                          "for a release",
    "ctest ": "needs the tests' build, which make test makes",
    "build/plenta_tests": "needs the tests' build, which make test makes",
    "build/bench_": "benchmarks, built with the tests and never run as tests",
    "build/check_format_single": "a check program built with the tests, minutes long",
}
# A block naming the installed tree is for a machine that has the packages installed:
# tests/test_install.py takes its steps in an install prefix and in the unpacked packages.
INSTALLED_TREE = "/usr/share/plenta"
# What a command types at the terminal's questions: the README's session.
ANSWERS = {"make run": b"4934.mby\ny\n"}
# What the README says its commands make (all of it ignored by git).
MADE = ["examples/4934.DXF", "build/plenta", "build/plenta-convert", "build/4934.gpkg",
        "build/4934.geojson", "build/coast.gpkg", "build/4934-mby.gpkg", "build-release/plenta",
        "plenta_0.1.0_amd64.deb", "plenta-gis_0.1.0_amd64.deb", "build-web/page/index.html",
        "build-web/page/page.js"]


def readme_commands(text: str):
    """The README's code blocks in order, each as its list of command lines: runs of lines
    indented by four or more after a blank line, outside ``` fences; comment-only lines
    (a comment continued under the one before) are dropped."""
    blocks, block, fenced, previous = [], None, False, ""
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r" {4,}\S", line) and (block is not None or previous == ""):
            if block is None:
                block = []
                blocks.append(block)
            if not line.strip().startswith("#"):
                block.append(line.strip())
            previous = line
            continue
        block = None
        previous = line.strip()
    return blocks


def copy_of_tree(destination: pathlib.Path) -> None:
    """The files a commit of the working tree would hold (tracked, and new ones that git
    does not ignore), as they stand, committed in a new repository."""
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=True, timeout=60).stdout
    for name in filter(None, listed.decode().split("\0")):
        source = SOURCE / name
        if source.is_file():
            (destination / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, destination / name)
    git = ["git", "-C", str(destination), "-c", "user.name=readme", "-c", "user.email=readme@test"]
    for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "tree"]):
        subprocess.run(git + command, check=True, capture_output=True, timeout=120)


class ReadmeCommands(unittest.TestCase):
    def test_every_command_works_as_typed_in_order(self):
        if subprocess.run(["git", "-C", str(SOURCE), "rev-parse"], capture_output=True).returncode:
            self.skipTest("the source tree is not a git checkout")
        blocks = readme_commands((SOURCE / "README.md").read_text())
        self.assertTrue(any("make run" in line for block in blocks for line in block))
        # The builds share the machine: four jobs, and no jobserver of an outer make.
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DESTDIR", "MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        environment.update(JOBS="4", CMAKE_BUILD_PARALLEL_LEVEL="4")
        ran, skipped = [], []
        with tempfile.TemporaryDirectory(prefix="plenta-readme") as scratch:
            root = pathlib.Path(scratch)
            copy_of_tree(root)
            for block in blocks:
                for command in block:
                    reason = (next((why for start, why in SKIPPED.items() if command.startswith(start)), None)
                              or (any(INSTALLED_TREE in line for line in block)
                                  and "runs on the installed packages (tests/test_install.py takes "
                                       "these steps in an install prefix and the unpacked packages)"))
                    if reason:
                        skipped.append((command, reason))
                        continue
                    keys = next((k for start, k in ANSWERS.items() if command.startswith(start)), b"")
                    done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=root,
                                          input=keys, capture_output=True, env=environment,
                                          timeout=900)
                    ran.append(command)
                    self.assertEqual(done.returncode, 0,
                                     f"{command}\n{done.stdout[-3000:].decode(errors='replace')}"
                                     f"\n{done.stderr[-3000:].decode(errors='replace')}")
                    if "iconv" in command:
                        self.assertIn("4934.DXF が作られました", done.stdout.decode())
            self.assertEqual([name for name in MADE if not (root / name).is_file()], [])
            left = subprocess.run(["git", "-C", str(root), "status", "--porcelain",
                                   "--untracked-files=all"], capture_output=True, text=True,
                                  check=True, timeout=60).stdout
            self.assertEqual(left, "", "the README's commands leave files that git shows")
        print(f"ran {len(ran)} commands; skipped {len(skipped)}:", file=sys.stderr)
        for command, reason in skipped:
            print(f"  {command}: {reason}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
