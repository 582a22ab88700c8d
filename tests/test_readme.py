#!/usr/bin/python3
"""The README's commands, typed in the order it shows them: every command of its code
blocks (the indented ones; the fenced ones are screens) runs from the root of a scratch
copy of the tree (the files a fresh clone of it would have) and succeeds, the files
the README promises appear, and nothing is left that git would show as new. Commands
that need what a test cannot or must not do are left out, each for the reason given in
SKIPPED; `make run`, which asks at the terminal, gets the answers the README tells the
user to type.

Then the commands of the user's documents and the manual pages' EXAMPLES, which a user
types on the installed packages: the packages the README's `make package` made are
unpacked, and each document's commands run in order as one user's session (its own
home, `cd` carried from one command to the next) with the unpacked tree standing for
/usr. The screens of the README's and USER.md's sessions are the program's own."""
import os
import pathlib
import re
import shlex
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
    "ctest ": "needs the tests' build, which make test makes",
    "build/plenta_tests": "needs the tests' build, which make test makes",
    "build/bench_": "benchmarks, built with the tests and never run as tests",
    "build/check_format_single": "a check program built with the tests, minutes long",
    "make tidy": "clang-tidy over every source, minutes long: a check run by hand before a "
                 "change is merged, not a test",
}
# A block naming the installed tree is for a machine that has the packages installed: it
# runs after the others, with the user's documents, on the packages unpacked.
INSTALLED_TREE = "/usr/share/plenta"
# What a command types at the terminal's questions: the README's session.
ANSWERS = {"make run": b"4934.mby\ny\n"}
# What the README says its commands make (all of it ignored by git).
MADE = ["examples/4934.DXF", "build/plenta", "build/plenta-convert", "build/4934.gpkg",
        "build/4934.geojson", "build/coast.gpkg", "build/4934-mby.gpkg", "build-release/plenta",
        "plenta_0.1.0-1_amd64.deb", "plenta-gis_0.1.0-1_amd64.deb", "build-web/page/index.html",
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


def man_examples(text: str):
    """The command lines of a manual page's EXAMPLES section (its .EX blocks; the other
    sections' .EX blocks show messages), with the page's escapes read as man shows them."""
    section = re.search(r"^\.SH EXAMPLES\n(.*?)(?=^\.SH )", text, re.M | re.S).group(1)
    escapes = {r"\-": "-", r"\(aq": "'", r"\(dq": '"', r"\(ti": "~", r"\&": "", r"\e": "\\"}
    commands = []
    for block in re.findall(r"^\.EX\n(.*?)^\.EE$", section, re.M | re.S):
        for line in block.splitlines():
            commands.append(re.sub(r"\\(?:-|\(aq|\(dq|\(ti|&|e)", lambda m: escapes[m.group(0)], line))
    return commands


# The user's documents and manual pages whose commands run on the installed packages, and
# how each is read.
USER_DOCUMENTS = {
    "README.md": lambda text: [line for block in readme_commands(text)
                               if any(INSTALLED_TREE in line for line in block) for line in block],
    "docs/USER.md": lambda text: [line for block in readme_commands(text) for line in block],
    "docs/USER-GIS.md": lambda text: [line for block in readme_commands(text) for line in block],
    "man/plenta.1": man_examples,
    "man/plenta-convert.1": man_examples,
}
# A document's command that names a user's own data files (a folder of them, a file of
# another square) finds them in its current directory: copies of the sample stand for them.
# What the documents' `plenta` at a terminal gets typed: their first conversion.
USER_ANSWERS = {"plenta": b"4934.mby\ny\n"}
# The documents that show a session's screens, in their section "## A session": the
# screen at the name's question and the job's, after the answers `4934.mby` and `y`.
SESSION_DOCUMENTS = ("README.md", "docs/USER.md")
USERS_FILES = {"maps/": ("maps/4934.MBY", "maps/4935.MBY"), "5339.MBY": ("5339.MBY",)}


def session_screens(text: str):
    """The fenced blocks of a document's section "## A session"."""
    section = re.search(r"^## A session\n(.*?)(?=^## |\Z)", text, re.M | re.S).group(1)
    return re.findall(r"^```\n(.*?)^```$", section, re.M | re.S)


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
    def test_session_screens_are_the_programs(self):
        """What the documents show of a session is what the program writes, line for line
        (its redirected transcript, read as the terminal shows it)."""
        binary = os.environ.get("PLENTA_BIN", str(SOURCE / "build/plenta"))
        with tempfile.TemporaryDirectory(prefix="plenta-session") as work:
            for name in ("4934.MBY", "DXFHEAD.TXT"):
                shutil.copy(SOURCE / "examples" / name, work)
            done = subprocess.run([binary], cwd=work, input=b"4934.mby\ny\n", capture_output=True,
                                  timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        transcript = done.stdout.decode("cp932").replace("\r\n", "\n")
        for document in SESSION_DOCUMENTS:
            with self.subTest(document=document):
                at_prompt, job = session_screens((SOURCE / document).read_text())
                # The screen at the prompt is the transcript up to the answer typed there.
                self.assertEqual(transcript[:len(at_prompt.rstrip("\n"))], at_prompt.rstrip("\n"))
                self.assertIn("\n" + job, transcript)

    def run_user_documents(self, root: pathlib.Path, environment: dict) -> list:
        """Each user's document's commands on the packages that root's `make package` made,
        unpacked: the unpacked /usr on PATH and in the commands' paths, its GDAL plugin
        folder as GDAL's own. Returns the commands run."""
        ran = []
        with tempfile.TemporaryDirectory(prefix="plenta-users") as users:
            users = pathlib.Path(users)
            installed = users / "installed"
            for deb in sorted(root.glob("*.deb")):
                subprocess.run(["dpkg-deb", "-x", str(deb), str(installed)], check=True, timeout=120)
            usr = installed / "usr"
            plugins = {p.parent for p in usr.rglob("ogr_MBY.so")}
            for document, commands_of in USER_DOCUMENTS.items():
                home = users / pathlib.Path(document).name
                home.mkdir()
                session = dict(environment, HOME=str(home), PATH=f"{usr / 'bin'}:{environment['PATH']}",
                               GDAL_DRIVER_PATH=":".join(map(str, plugins)))
                cwd = home
                for command in commands_of((SOURCE / document).read_text()):
                    self.assertFalse(any(command.startswith(start) for start in SKIPPED), command)
                    typed = command.replace("/usr/share/plenta", str(usr / "share/plenta"))
                    for named, files in USERS_FILES.items():
                        for name in files if named in command else ():
                            (cwd / name).parent.mkdir(parents=True, exist_ok=True)
                            shutil.copy(SOURCE / "examples/4934.MBY", cwd / name)
                    keys = USER_ANSWERS.get(command, b"")
                    where = users / "cwd"
                    done = subprocess.run(
                        ["bash", "-o", "pipefail", "-c",
                         f'cd {shlex.quote(str(cwd))} && {{ {typed}\n}}; status=$?; '
                         f'pwd > {shlex.quote(str(where))}; exit $status'],
                        input=keys, capture_output=True, env=session, timeout=300)
                    self.assertEqual(done.returncode, 0,
                                     f"{document}: {command}\n{done.stdout[-3000:].decode(errors='replace')}"
                                     f"\n{done.stderr[-3000:].decode(errors='replace')}")
                    if command.startswith("iconv"):
                        self.assertIn("4934.DXF が作られました", done.stdout.decode(), document)
                    cwd = pathlib.Path(where.read_text().strip())
                    ran.append(f"{document}: {command}")
                # The documents' conversions made their drawings.
                self.assertTrue(list(home.rglob("4934.DXF")), document)
        return ran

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
                if any(INSTALLED_TREE in line for line in block):
                    continue  # a user's session on the installed packages: run below
                for command in block:
                    reason = next((why for start, why in SKIPPED.items() if command.startswith(start)), None)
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
            ran += self.run_user_documents(root, environment)
        print(f"ran {len(ran)} commands; skipped {len(skipped)}:", file=sys.stderr)
        for command, reason in skipped:
            print(f"  {command}: {reason}", file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
