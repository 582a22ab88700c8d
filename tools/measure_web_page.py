#!/usr/bin/python3
"""How large a .MBY the web page converts in Chromium, and what it takes: the page of a
build (make web) opened from file:// in Debian's headless Chromium, one generated file of
each size given picked through the page's own file input, the time until the page has
both outputs, and the peak memory of all of Chromium's processes together (the sum of
their proportional set sizes, read from /proc every 0.1 s while it works).

    /usr/bin/python3 tools/measure_web_page.py [build-web/page] [MEGABYTES...]   (default 10 100)

The files repeat the sample examples/4934.MBY. Never run as a test: it takes minutes
and its figures depend on the machine.
"""
import os
import pathlib
import sys
import tempfile
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests"))
from chromium_pipe import Chromium  # noqa: E402


def chromium_pss_kib(profile: str) -> int:
    """The proportional set size of every process whose command line names `profile`."""
    total = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if profile.encode() not in pathlib.Path(f"/proc/{pid}/cmdline").read_bytes():
                continue
            for line in pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            continue
    return total


def main():
    args = sys.argv[1:]
    page_dir = pathlib.Path(args.pop(0) if args and not args[0].isdigit() else ROOT / "build-web" / "page").resolve()
    sizes = [int(a) for a in args] or [10, 100]
    sample = (ROOT / "examples" / "4934.MBY").read_bytes()
    with tempfile.TemporaryDirectory(prefix="plenta-measure") as scratch:
        profile = os.path.join(scratch, "profile")
        os.mkdir(profile)
        with Chromium(profile) as browser:
            page = browser.new_page()
            page.navigate((page_dir / "index.html").as_uri())
            page.wait_for("document.body.dataset.state === 'ready'", timeout=60)
            idle = chromium_pss_kib(profile)
            document = page.command("DOM.getDocument")["root"]["nodeId"]
            node = page.command("DOM.querySelector", {"nodeId": document, "selector": "#files"})["nodeId"]
            print(f"Chromium idle with the page: {idle / 1024:.0f} MiB")
            for megabytes in sizes:
                path = pathlib.Path(scratch) / f"M{megabytes}.MBY"
                path.write_bytes(sample * (megabytes * 1024 * 1024 // len(sample) + 1))
                peak, done = [0], threading.Event()

                def sample_memory():
                    while not done.is_set():
                        peak[0] = max(peak[0], chromium_pss_kib(profile))
                        done.wait(0.1)

                watcher = threading.Thread(target=sample_memory)
                watcher.start()
                start = time.monotonic()
                page.command("DOM.setFileInputFiles", {"nodeId": node, "files": [str(path)]})
                page.wait_for("document.body.dataset.state === 'done'", timeout=3600)
                elapsed = time.monotonic() - start
                done.set()
                watcher.join()
                sizes_made = page.evaluate("window.plenta.results.map((r) => [r.failure && r.failure.message,"
                                           " r.dxf && r.dxf.size, r.geojson && r.geojson.size])")[0]
                print(f"{path.stat().st_size / 1e6:.1f} MB: {elapsed:.1f} s, peak {peak[0] / 1024:.0f} MiB; "
                      f"failure {sizes_made[0]}, DXF {sizes_made[1] or 0:,} B, GeoJSON {sizes_made[2] or 0:,} B")
                path.unlink()


if __name__ == "__main__":
    main()
