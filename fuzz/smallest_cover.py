"""Picks few inputs that cover the edges: reads a libFuzzer merge control file (written
with -merge=1 -use_counters=0 -merge_control_file=F) and prints the paths of a greedy
cover, each step taking the input that adds the most edges not yet covered (the smaller
one on a tie), at most LIMIT of them (default 40), and on standard error how many of the
edges they cover.

    /usr/bin/python3 fuzz/smallest_cover.py CONTROL_FILE [LIMIT]
"""
import sys


def main(control_file, limit):
    with open(control_file, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.read().splitlines()
    count = int(lines[0])
    paths = lines[2:2 + count]
    sizes = {}
    edges = {}
    for line in lines[2 + count:]:
        words = line.split()
        if words[0] == "STARTED":
            sizes[int(words[1])] = int(words[2])
        elif words[0] == "COV":
            edges[int(words[1])] = set(words[2:])
    uncovered = set().union(*edges.values()) if edges else set()
    total = len(uncovered)
    chosen = []
    while uncovered and len(chosen) < limit:
        best = max(edges, key=lambda i: (len(edges[i] & uncovered), -sizes.get(i, 0)))
        if not edges[best] & uncovered:
            break
        chosen.append(best)
        uncovered -= edges[best]
    for i in chosen:
        print(paths[i])
    print(f"{len(chosen)} inputs cover {total - len(uncovered)} of {total} edges", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 40)
