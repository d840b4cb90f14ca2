"""Who other than a folder's owner may write into it, as the runner script
counts it (other_writer in examples/testrun/door.py), over the rows of
tests/fixtures/filedoors/writers.txt, which the system's rule passes too
(tests/platform/otherwriters_test.cpp): a folder made with each row's mode
and ACL."""
import os
import shutil
import sys
import tempfile
import unittest

import doorrows

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "..", "..", "tests", "fixtures", "filedoors", "writers.txt")
sys.path.insert(0, os.path.join(HERE, "..", "..", "examples"))
try:
    from testrun_example import FileDoor, other_writer
finally:
    del sys.path[0]


def word(writer):
    if writer is None:
        return "no"
    kind, number = writer
    return kind if number is None else "%s %d" % (kind, number)


class OtherWritersTest(unittest.TestCase):

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="velm-writers-")

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def test_every_row_of_the_table_is_counted_so(self):
        with open(TABLE, "rb") as table:
            lines = table.read().decode("utf-8").split("\n")
        failed = []
        for number, line in enumerate(lines, 1):
            if not line.strip() or line.startswith("#"):
                continue
            what, mode, entries, expected = [field.strip() for field in line.split("|")]
            folder = os.path.join(self.top, "folder-%d" % number)
            os.mkdir(folder)
            os.chmod(folder, int(mode, 8))
            if entries != "-":
                try:
                    doorrows.set_acl(folder, entries)
                except doorrows.WithoutAcls:
                    print("skipped without ACLs: " + what)
                    continue
            descriptor = os.open(folder, FileDoor.FOLDER_FLAGS)
            try:
                found = word(other_writer(descriptor, os.fstat(descriptor)))
            finally:
                os.close(descriptor)
            if found != expected:
                failed.append("writers.txt:%d: %s: %s" % (number, what, found))
        self.assertEqual([], failed)


if __name__ == "__main__":
    unittest.main()
