"""A script that names its workspace as a user does (relative to its current
folder, without the extension) connects through connectMRU and
connectPrimaryCore with DUVALINK_PATH set, as every script the IDE starts
has it: the simulated IDE opens the workspace by its absolute name with the
extension and answers that name, which is what the SDK's workspace check
compares."""

import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

# The spelling given, with {folder} for the current folder, and the file
# the IDE opens, below the current folder.
SPELLINGS = (
    ("rel.xjrf", "rel.xjrf"),
    ("noext", "noext.xjrf"),
    ("{folder}/absnoext", "absnoext.xjrf"),
    ("sub/../dotted.xjrf", "dotted.xjrf"),
    ("./sub/inner", "sub/inner.xjrf"),
)


def connect_mru(name):
    manager = connect.ConnectionMgr()
    manager.connectMRU(name, "", "", True)
    return manager


def connect_primary_core(name):
    return connect.CMulticoreConnectionMgr().connectPrimaryCore([], name, False, "", "main")


DOORS = (("connectMRU", connect_mru), ("connectPrimaryCore", connect_primary_core))


class WorkspaceNameTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-wsnames-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.saved_folder = os.getcwd()
        self.cwd = os.path.realpath(os.path.join(self.folder, "cwd"))
        os.makedirs(os.path.join(self.cwd, "sub"))
        os.chdir(self.cwd)

    def tearDown(self):
        os.chdir(self.saved_folder)
        SimulatorTestCase.tearDown(self)

    def test_each_spelling_connects_to_the_workspace_it_names(self):
        self.assertTrue(connect.ConnectionMgr.isStartedFromCorvane())
        for door, connect_by in DOORS:
            for spelling, opened in SPELLINGS:
                label = "%s(%r)" % (door, spelling)
                name = spelling.format(folder=self.cwd)
                expected = os.path.join(self.cwd, opened)
                manager = connect_by(name)
                self.assertTrue(manager.isAttached(), label)
                ide = connect.CIDEController(manager)
                self.assertEqual(expected, ide.getPath(connect.CIDEController.WORKSPACE_FILE_NAME), label)
                del ide
                instances = self.lib.DuvalinkSim_InstanceCount()
                manager.disconnect()
                # The same spelling and the absolute name find that IDE
                # again, not another one.
                again = connect_mru(name)
                absolute = connect_mru(expected)
                for other in (again, absolute):
                    other_ide = connect.CIDEController(other)
                    self.assertEqual(expected, other_ide.getPath(connect.CIDEController.WORKSPACE_FILE_NAME), label)
                    del other_ide
                    other.disconnect()
                self.assertEqual(instances, self.lib.DuvalinkSim_InstanceCount(), label)

    def test_another_workspace_is_still_refused(self):
        manager = connect_mru("mine.xjrf")
        manager.disconnect()
        os.environ["DUVALINK_SHAREDMEM_PID"] = str(self.pid)
        try:
            refused = connect.ConnectionMgr()
            try:
                refused.connectMRU("other", "", "", True)
            except AttributeError as e:
                self.assertIn("According to environment variables your application was started from Corvane",
                              str(e))
            else:
                self.fail("another workspace was taken")
            refused.disconnect()
        finally:
            del os.environ["DUVALINK_SHAREDMEM_PID"]


if __name__ == "__main__":
    unittest.main()
