#!/usr/bin/python3
"""plenta-convert's outputs put in place whole (src/host/output_placement.h): a set of
files (a shapefile, a MapInfo table, a GML file and its schema) or a directory (a file
geodatabase) replaces an older output only when it is complete. On any failure, a full
disk, a refused rename in the middle of the swap, a signal, the older set is there byte
for byte and nothing of the new one; two runs on one name never mix their files; the
sidecars an older output left that the new one has not are gone.

Every failure and every signal comes at a point the preload library of
tests/programs/held_calls.cpp picks (the Nth write, fsync, rename or mkdir), never at a
time."""
import errno
import os
import pathlib
import random
import signal
import subprocess
import sys
import unittest

from osgeo import gdal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from plenta_run import EXAMPLES, Scratch  # noqa: E402
from held_calls import HeldCalls, failing  # noqa: E402
from convert_run import CONVERT, ENV, generated, leftovers, terminated_at_the_hold  # noqa: E402
import convert_run  # noqa: E402
from two_users import TwoUsers  # noqa: E402

gdal.UseExceptions()
TIMEOUT = 120


def convert(cwd, *args, env=None):
    """plenta-convert -q, with `env` added to the tests' environment."""
    return convert_run.convert(cwd, "-q", *args, env=dict(ENV, **(env or {})), timeout=TIMEOUT)


def tree(directory) -> dict:
    """Every file under `directory` by its relative path, with its bytes (a directory as
    None), so that a set is compared byte for byte."""
    root = pathlib.Path(directory)
    return {str(p.relative_to(root)): (None if p.is_dir() else p.read_bytes())
            for p in sorted(root.rglob("*"))}


def features(path, layer=0):
    """(line number, class, vertices) of every feature, as GDAL reads the output."""
    dataset = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    found = dataset.GetLayer(layer)
    return [(f.GetField("line_no"), f.GetField("class"), f.GetGeometryRef().ExportToWkt()) for f in found]


def expected(scratch, args, data):
    """The features of a conversion of `data` alone, in a directory of its own."""
    with Scratch() as alone:
        alone.write("4934.MBY", data)
        done = convert(alone.path, *args, "4934.MBY")
        assert done.returncode == 0, done.stderr
        return features(alone.path / output_of(args))


def output_of(args) -> str:
    return {"ESRI Shapefile": "4934.shp", "Shapefile": "4934.shp", "MapInfo File": "4934.tab", "OpenFileGDB": "4934.gdb",
            "GML": "4934.gml"}[args[1]]


def no_internal_names(test, stderr: bytes):
    """A failure names the output as the user gave it, never a staging or watched path."""
    test.assertNotIn(b".pc-", stderr)
    test.assertNotIn(b"vsiplenta", stderr)


class ReplacedWholeTest(unittest.TestCase):
    """Faults of a set of files replaced name by name: each shown on the sample."""

    def test_a_sidecar_name_held_by_a_directory_keeps_the_old_set_whole(self):
        # The old commit moved .cpg, .dbf and .prj in before it met the .qml's name, and
        # its abandoning removed them: GDAL then read the old .shp with 0 fields.
        with Scratch("4934.MBY") as scratch:
            scratch.write("G.MBY", generated(3, 10))
            self.assertEqual(convert(scratch.path, "-f", "Shapefile", "G.MBY").returncode, 0)
            for name in os.listdir(scratch.path):
                if name.startswith("G."):
                    os.rename(scratch.path / name, scratch.path / ("4934" + name[1:]))
            os.remove(scratch.path / "4934.qml")
            (scratch.path / "4934.qml").mkdir()
            before = tree(scratch.path)
            done = convert(scratch.path, "-f", "Shapefile", "4934.MBY")
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertEqual(done.stderr.splitlines()[0], b"plenta-convert: 4934.MBY: error 75: path/file access error")
            self.assertEqual(tree(scratch.path), before)

    def test_an_output_that_is_a_directory_is_replaced_on_a_second_run(self):
        sample = (EXAMPLES / "4934.MBY").read_bytes()
        for args, output in ((["-f", "OpenFileGDB"], "4934.gdb"), (["-f", "Shapefile", "--merge", "sd"], "sd")):
            alone = args[:2]
            with self.subTest(args=args), Scratch() as scratch:
                scratch.write("4934.MBY", generated(4, 6))
                first = convert(scratch.path, *args, "4934.MBY")
                self.assertEqual(first.returncode, 0, first.stderr)
                scratch.write("4934.MBY", sample)
                second = convert(scratch.path, *args, "4934.MBY")
                self.assertEqual((second.returncode, second.stderr), (0, b""))
                self.assertEqual(features(scratch.path / output), expected(scratch, alone, sample))
                self.assertEqual(leftovers(scratch.path), [])

    def test_the_style_of_a_merge_into_a_directory_goes_beside_its_shapefile(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "-f", "Shapefile", "--merge", "sd", "4934.MBY")
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue((scratch.path / "sd" / "sd.qml").is_file())
            self.assertFalse((scratch.path / "sd.qml").exists())

    STALE = [
        # format and options, the stale file an older output left, a file of another name
        # that stays
        (["-f", "GML", "--dsco", "XSISCHEMA=OFF"], "4934.xsd", "4934.txt"),
        (["-f", "CSV", "--lco", "CREATE_CSVT=NO"], "4934.csvt", "4934.dxf"),
        (["-f", "Shapefile"], "4934.qix", "other.qix"),
    ]

    def test_stale_sidecars_of_an_older_output_go(self):
        for args, stale, unrelated in self.STALE:
            with self.subTest(stale=stale), Scratch("4934.MBY") as scratch:
                scratch.write(stale, b"an older output's " + stale.encode())
                scratch.write(unrelated, b"not an output's")
                done = convert(scratch.path, *args, "4934.MBY")
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertFalse((scratch.path / stale).exists())
                self.assertEqual(scratch.read(unrelated), b"not an output's")
                main = next(p for p in os.listdir(scratch.path)
                            if p.startswith("4934.") and p.split(".")[1] in ("gml", "csv", "shp"))
                self.assertGreater(len(features(scratch.path / main)), 0)

    def test_a_name_held_by_a_directory_reads_the_same_for_every_format(self):
        lines = set()
        for args, output in (([], "4934.DXF"), (["-f", "GPKG"], "4934.gpkg"), (["-f", "Shapefile"], "4934.shp")):
            with self.subTest(output=output), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                (scratch.path / output).mkdir()
                done = convert(scratch.path, *args, "4934.MBY")
                self.assertEqual(done.returncode, 1)
                lines.add(done.stderr)
                self.assertEqual(sorted(os.listdir(scratch.path)), sorted(["4934.MBY", "DXFHEAD.TXT", output]))
        self.assertEqual(lines, {b"plenta-convert: 4934.MBY: error 75: path/file access error\n"})


class MergeUpFrontTest(unittest.TestCase):
    def test_a_merge_that_cannot_be_put_in_place_is_refused_before_the_work(self):
        with Scratch("4934.MBY") as scratch:
            done = convert(scratch.path, "-f", "GPKG", "--merge", "nodir/m.gpkg", "4934.MBY")
            self.assertEqual(done.returncode, 2, done.stderr)
            self.assertIn(b"--merge 'nodir/m.gpkg'", done.stderr)
            (scratch.path / "d.gpkg").mkdir()
            # The directory is met before the inputs are read: a missing input would
            # otherwise be the failure reported.
            done = convert(scratch.path, "-f", "GPKG", "--merge", "d.gpkg", "4934.MBY")
            self.assertEqual(done.stderr, b"plenta-convert: d.gpkg: error 75: path/file access error\n"
                                          b"plenta-convert: d.gpkg: not written\n")
            self.assertEqual(sorted(os.listdir(scratch.path)), ["4934.MBY", "d.gpkg"])


class TwoRunsOnOneNameTest(unittest.TestCase):
    def test_a_second_run_waits_for_the_first_ones_commit(self):
        # The first run is held in its first rename of the swap, holding the name; the
        # second, on another input, says it waits and waits; released, the first
        # completes, then the second: its set whole, no file of the first among it.
        for args in (["-f", "Shapefile"], ["-f", "MapInfo File"], ["-f", "OpenFileGDB"]):
            with self.subTest(args=args), Scratch("4934.MBY") as first_dir:
                second_data = generated(11, 30)
                (first_dir.path / "out").mkdir()
                (first_dir.path / "other").mkdir()
                (first_dir.path / "other" / "4934.MBY").write_bytes(second_data)
                calls = HeldCalls(self)
                first = subprocess.Popen([str(CONVERT), "-q", *args, "-o", "out", "4934.MBY"], cwd=first_dir.path,
                                         env=dict(ENV, **calls.hold("rename", "4934.*", 0)),
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                calls.wait_holding(first)
                second = subprocess.Popen([str(CONVERT), "-q", *args, "-o", "../out", "4934.MBY"],
                                          cwd=first_dir.path / "other", env=ENV,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                said = second.stderr.readline()
                self.assertIn(b"waiting for another run to put it in place", said)
                self.assertIsNone(second.poll())
                calls.release()
                self.assertEqual(first.wait(TIMEOUT), 0, first.stderr.read())
                self.assertEqual(second.wait(TIMEOUT), 0, second.stderr.read())
                first.stderr.close()
                second.stderr.close()
                self.assertEqual(features(first_dir.path / "out" / output_of(args)),
                                 expected(first_dir, args, second_data))
                self.assertEqual(leftovers(first_dir.path / "out"), [])


class StagingNameTakenTest(unittest.TestCase):
    def test_a_staging_name_taken_meanwhile_is_left_alone(self):
        # The run is held in the making of its staging directory, and the name it is about
        # to make is taken first, as another run or a planted entry would: the run makes
        # another and completes, and the entry found there is as it was.
        def directory(path):
            path.mkdir()
            (path / "theirs.txt").write_bytes(b"theirs")

        def link(path):
            (path.parent / "v").mkdir()
            (path.parent / "v" / "kept.txt").write_bytes(b"kept")
            os.symlink("v", path)

        planted = {"directory": directory, "file": lambda path: path.write_bytes(b"theirs"), "link": link}
        for args, output in (([], "4934.DXF"), (["-f", "GeoJSON"], "4934.geojson")):
            with Scratch("4934.MBY", "DXFHEAD.TXT") as alone:
                self.assertEqual(convert(alone.path, *args, "4934.MBY").returncode, 0)
                # The output's whole set (a GeoJSON file has its style beside it).
                made = {name: data for name, data in tree(alone.path).items()
                        if name not in ("4934.MBY", "DXFHEAD.TXT")}
                self.assertIn(output, made)
            for kind, plant in planted.items():
                with self.subTest(output=output, planted=kind), Scratch("4934.MBY", "DXFHEAD.TXT") as scratch:
                    calls = HeldCalls(self)
                    process = subprocess.Popen([str(CONVERT), "-q", *args, "4934.MBY"], cwd=scratch.path,
                                               env=dict(ENV, **calls.hold("mkdir", ".pc-*", 0)),
                                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    calls.wait_holding(process)
                    taken = scratch.path / calls.held_path()
                    plant(taken)
                    before = tree(scratch.path)
                    calls.release()
                    _, stderr = process.communicate(timeout=TIMEOUT)
                    self.assertEqual((process.returncode, stderr), (0, b""))
                    after = tree(scratch.path)
                    for name, data in made.items():
                        self.assertEqual(after.pop(name), data, name)
                    self.assertEqual(after, before)
                    self.assertEqual(taken.is_symlink(), kind == "link")


class HeldMomentsTest(unittest.TestCase):
    """A full disk, a refused rename and a signal at moments picked at random (a seeded
    generator) among the writes, syncs and renames of each multi-file format, each held
    or made to fail by the preload library: after each, the older set byte for byte."""

    # Each format, the names of its files that are written and synced, how many syncs
    # of them a conversion of the sample makes at least.
    FORMATS = [(["-f", "ESRI Shapefile"], "4934.*", 6), (["-f", "MapInfo File"], "4934.*", 4),
               (["-f", "OpenFileGDB"], "a0*", 8), (["-f", "GML"], "4934.*", 2)]

    @staticmethod
    def pattern(call, files):
        """Renames are of the output's own names (a file geodatabase's directory)."""
        return "4934.*" if call == "rename" else files

    def older(self, scratch, args):
        """An older output of another input under the sample's name, and the set."""
        scratch.write("4934.MBY", generated(21, 12))
        done = convert(scratch.path, *args, "4934.MBY")
        self.assertEqual(done.returncode, 0, done.stderr)
        scratch.write("4934.MBY", (EXAMPLES / "4934.MBY").read_bytes())
        return tree(scratch.path)

    def check_whole(self, scratch, args, before, done_ok):
        after = tree(scratch.path)
        if done_ok:
            # The run got past the moment: the new set in place, whole.
            self.assertEqual(features(scratch.path / output_of(args)),
                             expected(scratch, args, (EXAMPLES / "4934.MBY").read_bytes()))
            self.assertEqual([p for p in after if p.startswith(".")], [])
        else:
            self.assertEqual(after, before)

    def test_a_full_disk_or_a_refused_rename_keeps_the_older_set(self):
        rng = random.Random(28)
        failed = 0
        for args, files, syncs in self.FORMATS:
            moments = [("write", errno.ENOSPC, rng.randrange(0, 40000), 0) for _ in range(3)]
            moments += [("fsync", errno.EIO, rng.randrange(0, syncs), 0) for _ in range(2)]
            # Refused once, in the middle of the swap: the swap back goes through.
            moments += [("rename", errno.EIO, n, 1) for n in range(0, 3)]
            for call, error, after, times in moments:
                with self.subTest(format=args[1], call=call, after=after), Scratch() as scratch:
                    before = self.older(scratch, args)
                    env = failing(call, self.pattern(call, files), error, after)
                    if times:
                        env["PLENTA_FAIL"] += ":%d" % times
                    done = convert(scratch.path, *args, "4934.MBY", env=env)
                    self.assertIn(done.returncode, (0, 1), done.stderr)
                    if done.returncode == 1:
                        failed += 1
                        self.assertTrue(done.stderr.startswith(b"plenta-convert: 4934.MBY: "), done.stderr)
                        no_internal_names(self, done.stderr)
                    self.check_whole(scratch, args, before, done.returncode == 0)
        self.assertGreater(failed, 20)

    def test_a_signal_at_a_held_moment_keeps_the_older_set(self):
        rng = random.Random(2028)
        for args, files, syncs in self.FORMATS:
            moments = [("write", rng.randrange(0, 4000)), ("fsync", rng.randrange(0, syncs)), ("rename", 0)]
            for call, after in moments:
                with self.subTest(format=args[1], call=call, after=after), Scratch() as scratch:
                    before = self.older(scratch, args)
                    calls = HeldCalls(self)
                    process = subprocess.Popen([str(CONVERT), "-q", *args, "4934.MBY"], cwd=scratch.path,
                                               env=dict(ENV, **calls.hold(call, self.pattern(call, files), after)),
                                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    stderr = terminated_at_the_hold(calls, process, TIMEOUT)
                    self.assertEqual(process.returncode, -signal.SIGTERM, stderr)
                    self.assertEqual(stderr, b"")
                    # Held in a rename, the run was in its swap, which it completes;
                    # anywhere before, the older set stays.
                    self.check_whole(scratch, args, before, call == "rename" and tree(scratch.path) != before)


class LargeGeoPackageTest(unittest.TestCase):
    def test_sigterm_in_the_final_phase_ends_with_the_output_not_committed(self):
        # Held at the GeoPackage's first sync, which SQLite makes when the features'
        # transaction is committed: the index is still to be built, and the signal
        # stops it at its next write.
        with Scratch() as scratch:
            chunk = generated(5, 400)
            scratch.write("BIG.MBY", chunk + chunk.split(b"\r\n", 1)[1] * 30)
            scratch.write("BIG.gpkg", b"an older output")
            calls = HeldCalls(self)
            process = subprocess.Popen([str(CONVERT), "-q", "-f", "GPKG", "BIG.MBY"], cwd=scratch.path,
                                       env=dict(ENV, **calls.hold("fsync", "BIG.gpkg*", 0)),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            stderr = terminated_at_the_hold(calls, process, TIMEOUT)
            self.assertEqual((process.returncode, stderr), (-signal.SIGTERM, b""))
            self.assertEqual(sorted(os.listdir(scratch.path)), ["BIG.MBY", "BIG.gpkg"])
            self.assertEqual(scratch.read("BIG.gpkg"), b"an older output")


class SharedDirectoryTest(unittest.TestCase):
    """Two real users (tests/two_users.py): a victim converting into a shared directory
    and an attacker who holds a name of the victim's output set there."""

    def victim_converts(self, users, program, shared, *args):
        return users.victim.run([program, "-q", *args], cwd=shared, check=False,
                                env=dict(ENV, HOME="/"), timeout=TIMEOUT)

    def test_another_users_link_or_directory_at_a_sidecar_name(self):
        # In a sticky directory the victim can neither replace nor move the attacker's
        # entry: the commit fails whole, the victim's older set stays byte for byte, the
        # attacker's entry stays as it is and nothing is written through its link. In a
        # directory without the sticky bit the victim's set replaces the link itself.
        held = [("4934.qml", "link"), ("4934.qix", "link"), ("4934.dbf", "directory")]
        with TwoUsers(self) as users:
            program = users.reachable(CONVERT)
            for mode in (0o1777, 0o777):
                for name, kind in held:
                    with self.subTest(mode=oct(mode), name=name, kind=kind):
                        shared = users.shared_directory(mode)
                        target = users.shared_directory(0o755) / "victims-file"
                        target.write_bytes(b"never written through")
                        os.chown(target, users.victim.uid, users.victim.gid)
                        data = shared / "4934.MBY"
                        data.write_bytes(generated(31, 8))
                        os.chown(data, users.victim.uid, users.victim.gid)
                        first = self.victim_converts(users, program, shared, "-f", "Shapefile", "4934.MBY")
                        self.assertEqual(first.returncode, 0, first.stderr)
                        data.write_bytes((EXAMPLES / "4934.MBY").read_bytes())
                        if kind == "link":
                            if (shared / name).exists():
                                users.victim.run(["rm", str(shared / name)])
                            users.attacker.run(["ln", "-s", str(target), str(shared / name)])
                        else:
                            users.victim.run(["rm", str(shared / name)])
                            users.attacker.run(["mkdir", str(shared / name)])
                        before = tree(shared)
                        done = self.victim_converts(users, program, shared, "-f", "Shapefile", "4934.MBY")
                        self.assertEqual(target.read_bytes(), b"never written through")
                        no_internal_names(self, done.stderr)
                        if mode == 0o1777 or kind == "directory":
                            self.assertEqual(done.returncode, 1, done.stderr)
                            self.assertEqual(done.stderr.splitlines()[0],
                                             b"plenta-convert: 4934.MBY: error 75: path/file access error")
                            self.assertEqual(tree(shared), before)
                            self.assertEqual(os.lstat(shared / name).st_uid, users.attacker.uid)
                        else:
                            self.assertEqual((done.returncode, done.stderr), (0, b""))
                            self.assertFalse((shared / name).is_symlink())
                            self.assertEqual(leftovers(shared), [])

    def test_a_reader_of_the_output_holds_no_run_back(self):
        # The attacker may read the victim's older set and takes every lock a reader can
        # take on it (flock, a read lock): the victim's next run neither waits nor fails.
        # Only a program that may itself write the output can make a run wait.
        lock_as_reader = ("import fcntl, os, struct, sys\n"
                          "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                          "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                          "fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack('hhqqi', fcntl.F_RDLCK, 0, 0, 0, 0))\n"
                          "print('locked', flush=True)\n"
                          "sys.stdin.read()\n")
        with TwoUsers(self) as users:
            program = users.reachable(CONVERT)
            for mode in (0o1777, 0o777):
                for args, name in ((["-f", "Shapefile"], "4934.shp"), (["-f", "MapInfo File"], "4934.tab")):
                    with self.subTest(mode=oct(mode), format=args[1]):
                        shared = users.shared_directory(mode)
                        data = shared / "4934.MBY"
                        data.write_bytes(generated(31, 8))
                        os.chown(data, users.victim.uid, users.victim.gid)
                        first = self.victim_converts(users, program, shared, *args, "4934.MBY")
                        self.assertEqual(first.returncode, 0, first.stderr)
                        data.write_bytes((EXAMPLES / "4934.MBY").read_bytes())
                        reader = users.attacker.popen(["/usr/bin/python3", "-c", lock_as_reader, str(shared / name)],
                                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                        try:
                            self.assertEqual(reader.stdout.readline(), b"locked\n")
                            done = self.victim_converts(users, program, shared, *args, "4934.MBY")
                        finally:
                            reader.stdin.close()
                            reader.stdout.close()
                            reader.wait(TIMEOUT)
                        self.assertEqual((done.returncode, done.stderr), (0, b""))
                        self.assertEqual(features(shared / name), expected(shared, args, data.read_bytes()))

    def test_a_replaced_output_of_another_user_keeps_its_group(self):
        # The victim's output, readable by a group both users are in, replaced by the
        # other user: who is not root cannot give the file to its owner, and gives it the
        # group instead, as it gives the mode.
        with TwoUsers(self) as users:
            group = users.shared_group()
            program = users.reachable(CONVERT)
            for args, output in ((["-t", "DXFHEAD.TXT"], "4934.DXF"), (["-f", "Shapefile"], "4934.shp")):
                with self.subTest(output=output):
                    shared = users.shared_directory(0o777)
                    (shared / "DXFHEAD.TXT").write_bytes((EXAMPLES / "DXFHEAD.TXT").read_bytes())
                    (shared / "4934.MBY").write_bytes((EXAMPLES / "4934.MBY").read_bytes())
                    (shared / output).write_bytes(b"the victim's older output")
                    os.chown(shared / output, users.victim.uid, group)
                    os.chmod(shared / output, 0o664)
                    done = users.attacker.run([program, "-q", *args, "4934.MBY"], cwd=shared, check=False,
                                              env=dict(ENV, HOME="/"), timeout=TIMEOUT)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    made = os.stat(shared / output)
                    self.assertNotEqual((shared / output).read_bytes(), b"the victim's older output")
                    self.assertEqual((made.st_uid, made.st_gid, made.st_mode & 0o7777),
                                     (users.attacker.uid, group, 0o664))


if __name__ == "__main__":
    unittest.main()
