"""Script patterns over the IDE, run-control, loader and emitter classes that
must neither crash the interpreter nor read freed memory."""
import ctypes
import os
import shutil
import tempfile
import unittest

from velmora import connect
from test_ide import DLL_NAME, simulator_path

PRIMARY = connect.CLoaderController.DLIST_PRIMARY


def churn():
    """Reuses freed memory, so that a dangling element would read garbage."""
    junk = [connect.StrVector(["x" * 64] * 8) for _ in range(50)]
    del junk


class DownloadListElementTest(unittest.TestCase):

    def setUp(self):
        self.saved_path = os.environ.get("DUVALINK_PATH")
        self.folder = tempfile.mkdtemp(prefix="velm-py-patterns-")
        shutil.copy(simulator_path(), os.path.join(self.folder, DLL_NAME))
        sim = ctypes.CDLL(os.path.join(self.folder, DLL_NAME))
        sim.DuvalinkSim_Reset()
        os.environ["DUVALINK_PATH"] = self.folder
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        sim.DuvalinkSim_CreateInstance(os.path.join(self.folder, "ws.xjrf").encode("ascii"), b"", None,
                                       ctypes.byref(pid), ctypes.byref(port))
        self.manager = connect.ConnectionMgr()
        self.manager.connect(pid.value)

    def tearDown(self):
        self.manager.disconnect()
        if self.saved_path is None:
            os.environ.pop("DUVALINK_PATH", None)
        else:
            os.environ["DUVALINK_PATH"] = self.saved_path
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_members_kept_from_a_list_are_refused_when_it_grows_and_outlive_it(self):
        loader = connect.CLoaderController(self.manager)
        loader.addToDownloadList(PRIMARY, "first_of_the_list.c", False, "-first")
        loader.addToDownloadList(PRIMARY, "last_of_the_list.c", False, "-last")
        files = loader.getDownloadList(PRIMARY, False)
        kept = [("first_of_the_list.c", "-first", files[0]), ("first_of_the_list.c", "-first", files.front()),
                ("last_of_the_list.c", "-last", files.back()), ("last_of_the_list.c", "-last", files[-1])]
        extra = connect.DownloadListMember()
        extra.fileName = "added_by_the_script_" + "y" * 40 + ".c"
        # Appending reallocates the vector's members.
        for _ in range(20):
            files.append(extra)
        churn()
        for name, options, member in kept:
            self.assertRaises(RuntimeError, getattr, member, "fileName")
        kept = [("first_of_the_list.c", "-first", files[0]), ("first_of_the_list.c", "-first", files.front()),
                ("last_of_the_list.c", "-last", files[1]), ("last_of_the_list.c", "-last", files[-21])]
        del files
        churn()
        for name, options, member in kept:
            self.assertEqual((name, options), (member.fileName, member.options))


if __name__ == "__main__":
    unittest.main()
