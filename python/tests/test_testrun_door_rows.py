"""The runner script's file door (FileDoor in examples/testrun_example.py)
over the rows that the system's doors and the simulated IDE's pass
(doorrows.py reads them): the same links followed and refused, the same
shapes refused, and another user who exchanges names on the way while the
door writes gets nothing written where that user chose."""
import os
import shutil
import sys
import tempfile
import unittest

import doorrows

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "examples"))
try:
    from testrun_example import FileDoor, FileRefused
finally:
    del sys.path[0]


def outcome(call, name, source):
    try:
        if call == "read":
            return "read " + FileDoor.read(name).decode("utf-8")
        FileDoor.put(source, name)
        return "written"
    except FileRefused as refused:
        return doorrows.word(refused.code)


class DoorRowsTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-doorrows-source-")
        self.source = os.path.join(self.folder, "source")
        with open(self.source, "wb") as out:
            out.write(doorrows.NEW_TEXT)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_runners_door_passes_every_row_each_way_its_name_is_given(self):
        failed = []
        for row in doorrows.rows():
            if row.needs_root and os.geteuid() != 0:
                print("skipped without root: " + row.what)
                continue
            for way in doorrows.WAYS:
                case = "%s:%d: %s (%s)" % (os.path.basename(doorrows.ROWS), row.line, row.what, way)
                try:
                    world = doorrows.World(row)
                except doorrows.WithoutAcls:
                    print("skipped without ACLs: " + row.what)
                    break
                try:
                    given = doorrows.Way(world, way)
                    try:
                        outcomes = set(outcome(row.call, given.name(row.name), self.source)
                                       for _ in range(row.calls))
                    finally:
                        given.restore()
                    if not world.stop():
                        failed.append("%s: the exchange ended before the calls" % case)
                    if not outcomes <= row.outcomes:
                        failed.append("%s: %s" % (case, " or ".join(sorted(outcomes))))
                    for name, text in row.after + [["private/secret", "secret"]]:
                        if world.held(name) != text:
                            failed.append("%s: %s holds %s" % (case, name, world.held(name)))
                finally:
                    world.remove()
        self.assertFalse(failed, "\n" + "\n".join(failed))


if __name__ == "__main__":
    unittest.main()
