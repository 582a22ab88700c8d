#!/usr/bin/python3
"""The release as `make package` makes it: two clones of one commit, in two directories
whose paths differ (in length, depth and a blank) and made under different umasks, give
the same Debian packages byte for byte, whatever the clones' file times; and the
release's dates agree wherever the tree states them (the change log's newest entry, the
manual pages, the licence and copyright years, the Japanese catalogue's revision)."""
import datetime
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_readme import SOURCE, copy_of_tree  # noqa: E402

PACKAGES = ("plenta", "plenta-gis")


def release() -> tuple:
    """The newest entry of the change log: its version and its date."""
    found = re.search(r"^## (\S+) \S+ (\d{4}-\d\d-\d\d)$", (SOURCE / "CHANGELOG.md").read_text(), re.M)
    return found.group(1), datetime.date.fromisoformat(found.group(2))


def make_package(clone: pathlib.Path, umask: int) -> subprocess.CompletedProcess:
    # The builds share the machine: four jobs, and no jobserver of an outer make.
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("DESTDIR", "MAKEFLAGS", "MFLAGS", "MAKELEVEL", "SOURCE_DATE_EPOCH")}
    environment.update(JOBS="4", CMAKE_BUILD_PARALLEL_LEVEL="4")
    return subprocess.run(["make", "package"], cwd=clone, env=environment, capture_output=True,
                          timeout=900, preexec_fn=lambda: os.umask(umask))


def differences(one: pathlib.Path, two: pathlib.Path) -> str:
    """What differs between two packages: their members' listings and the files whose
    bytes differ, to say where a build depends on its place."""
    said = []
    for option in ("--contents", "--info"):
        listings = [subprocess.run(["dpkg-deb", option, str(deb)], capture_output=True, text=True,
                                   timeout=60).stdout.splitlines() for deb in (one, two)]
        said += [f"{option}: {a!r} != {b!r}" for a, b in zip(*listings) if a != b]
    with tempfile.TemporaryDirectory(prefix="plenta-debs") as scratch:
        trees = []
        for index, deb in enumerate((one, two)):
            tree = pathlib.Path(scratch) / str(index)
            subprocess.run(["dpkg-deb", "-R", str(deb), str(tree)], check=True, timeout=120)
            trees.append(tree)
        for path in sorted(p for p in trees[0].rglob("*") if p.is_file()):
            other = trees[1] / path.relative_to(trees[0])
            if not other.is_file() or other.read_bytes() != path.read_bytes():
                said.append(f"bytes differ: {path.relative_to(trees[0])}")
    return "\n".join(said[:40]) or "(the members agree: the archive's own headers differ)"


class ReleasePackages(unittest.TestCase):
    def test_two_clones_anywhere_give_the_same_packages(self):
        if subprocess.run(["git", "-C", str(SOURCE), "rev-parse"], capture_output=True).returncode:
            self.skipTest("the source tree is not a git checkout")
        with tempfile.TemporaryDirectory(prefix="plenta-release") as scratch:
            one = pathlib.Path(scratch) / "one"
            one.mkdir()
            copy_of_tree(one)  # the working tree as one commit, its files' times kept
            two = pathlib.Path(scratch) / "a clone" / "further down" / "two"
            two.parent.mkdir(parents=True)
            subprocess.run(["git", "clone", "-q", str(one), str(two)], check=True,
                           capture_output=True, timeout=120)  # checked out now
            debs = {}
            for clone, umask in ((one, 0o022), (two, 0o077)):
                done = make_package(clone, umask)
                self.assertEqual(done.returncode, 0, f"make package in {clone}:\n"
                                 f"{done.stdout[-3000:].decode(errors='replace')}\n"
                                 f"{done.stderr[-3000:].decode(errors='replace')}")
                debs[clone] = {name: next(clone.glob(f"{name}_*.deb")) for name in PACKAGES}
            version, _ = release()
            for name in PACKAGES:
                with self.subTest(package=name):
                    made = debs[one][name]
                    self.assertRegex(made.name, rf"^{re.escape(name)}_{re.escape(version)}-[1-9]\d*_")
                    self.assertEqual(made.name, debs[two][name].name)
                    if made.read_bytes() != debs[two][name].read_bytes():
                        self.fail(f"{made.name} differs between the clones:\n"
                                  f"{differences(made, debs[two][name])}")

    def test_the_release_dates_agree(self):
        version, date = release()
        for page in ("plenta.1", "plenta-convert.1"):
            header = re.search(r"^\.TH \S+ 1 (\S+) ", (SOURCE / "man" / page).read_text(), re.M)
            self.assertEqual(header.group(1), date.isoformat(), page)
        # The copyright years run from the first year to the release's.
        years = []
        for name in ("LICENSE", "packaging/copyright"):
            found = re.search(r"^(?:Copyright: |Copyright \(c\) )(\d{4})(?:-(\d{4}))? ",
                              (SOURCE / name).read_text(), re.M)
            years.append((found.group(1), found.group(2) or found.group(1)))
            self.assertEqual(years[-1][1], str(date.year), name)
        self.assertEqual(years[0], years[1], "LICENSE and the packages' copyright file")
        # The catalogue was last revised for the release, not after it.
        revised = re.search(r'^"PO-Revision-Date: (\d{4}-\d\d-\d\d) ',
                            (SOURCE / "po/ja.po").read_text(), re.M)
        self.assertLessEqual(datetime.date.fromisoformat(revised.group(1)), date)
        self.assertGreaterEqual(datetime.date.fromisoformat(revised.group(1)),
                                datetime.date(int(years[0][0]), 1, 1))


if __name__ == "__main__":
    unittest.main()
