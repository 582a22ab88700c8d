#!/usr/bin/python3
"""The folder order of src/ checked against every #include "..." line.

    /usr/bin/python3 tools/check_includes.py [ROOT]     (ROOT: the source tree, default the one holding tools/)

The order is read from ROOT/docs/ARCHITECTURE.md, section "The direction of
dependencies": each indented line there is a chain of folders, "a -> b -> c", each
standing on the next and so on everything that one stands on. A folder is a top folder
of src/ ("platform"), a folder of src/conventions/ ("conventions/text"), or a file of
src/ itself ("main.cpp"); "conventions" in a chain stands for all of conventions/.

A file of the product (under src/, neither in src/testing/ nor a *_test.cpp) may include
its own folder and what its folder stands on, nothing else: never the tests' support.
The tests, their support in src/testing/, fuzz/ and bench/ may include anything. Every
quoted include must name a file (under src/; beside the including file too for fuzz/ and
bench/), every folder of src/ must be in the order, and every folder of the order must
exist. Each fault is one line on standard output; the exit status is 1 when there is any.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SECTION = "## The direction of dependencies"
GROUP = "conventions"


def folder_of(relative: str) -> str:
    """The folder a path below src/ belongs to: "platform/terminal.h" -> "platform",
    "conventions/text/text.h" -> "conventions/text", "main.cpp" -> "main.cpp"."""
    parts = relative.split("/")
    if len(parts) == 1:
        return parts[0]
    if parts[0] == GROUP and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def documented_chains(architecture: str) -> list:
    """The chains of the direction section, each a list of sets of folder names."""
    if SECTION not in architecture:
        raise SystemExit("docs/ARCHITECTURE.md has no section '%s'" % SECTION)
    section = architecture.split(SECTION, 1)[1].split("\n## ", 1)[0]
    chains = []
    for line in section.splitlines():
        if line.startswith("    ") and "->" in line:
            chains.append([{name.strip() for name in step.split(",")} for step in line.split("->")])
    return chains


def stands_on(chains: list, folders: set) -> dict:
    """Each folder with every folder it may include (itself among them)."""
    def expand(name):
        if name == GROUP:
            return {f for f in folders if f.startswith(GROUP + "/")}
        return {name}

    direct = {f: set() for f in folders}
    for chain in chains:
        for upper, lower in zip(chain, chain[1:]):
            for a in set().union(*map(expand, upper)):
                direct.setdefault(a, set()).update(set().union(*map(expand, lower)))
    allowed = {}
    for start in direct:
        seen = {start}
        todo = [start]
        while todo:
            for below in direct.get(todo.pop(), ()):
                if below not in seen:
                    seen.add(below)
                    todo.append(below)
        allowed[start] = seen
    return allowed


def tree_folders(src: pathlib.Path) -> set:
    folders = set()
    for path in src.rglob("*"):
        if path.is_file() and path.suffix in (".h", ".cpp"):
            folders.add(folder_of(path.relative_to(src).as_posix()))
    return folders


def faults(root: pathlib.Path) -> list:
    src = root / "src"
    chains = documented_chains((root / "docs" / "ARCHITECTURE.md").read_text(encoding="utf-8"))
    folders = tree_folders(src)
    named = set().union(*(step for chain in chains for step in chain)) if chains else set()
    found = []
    for folder in sorted(folders - named - {"testing"}):
        found.append("src/%s: not in the order of docs/ARCHITECTURE.md" % folder)
    for name in sorted(named - folders - {GROUP}):
        found.append("docs/ARCHITECTURE.md: %s is in the order but not in src/" % name)
    allowed = stands_on(chains, folders)
    for top in ("src", "fuzz", "bench"):
        for path in sorted((root / top).rglob("*")):
            if not path.is_file() or path.suffix not in (".h", ".cpp"):
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            shown = path.relative_to(root).as_posix()
            relative = path.relative_to(src).as_posix() if top == "src" else None
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                line = text.count("\n", 0, match.start()) + 1
                beside = relative is None and (path.parent / target).is_file()
                if not (src / target).is_file() and not beside:
                    found.append('%s:%d: "%s" names no file%s'
                                 % (shown, line, target, " under src/" if relative else ""))
                    continue
                if relative is None or path.name.endswith("_test.cpp"):
                    continue  # the tests and the programs of fuzz/ and bench/ take anything
                own = folder_of(relative)
                if own == "testing":
                    continue
                wanted = folder_of(target)
                if wanted not in allowed.get(own, {own}):
                    below = ", ".join(sorted(allowed.get(own, {own}) - {own})) or "nothing"
                    found.append('%s:%d: %s includes "%s", but %s stands only on %s'
                                 % (shown, line, own, target, own, below))
    return found


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    found = faults(root)
    for fault in found:
        print(fault)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
