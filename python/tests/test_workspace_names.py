"""A script that names its workspace as a user does (relative to its current
folder, without the extension, through the linked folder that its __file__
or $PWD shows, with ".." after a link, with a dot of its own in the name)
connects through every connect form with DUVALINK_PATH set, as every script
the IDE starts has it: the simulated IDE opens the workspace by the same
rule as the SDK's workspace check (the extension appended unless the name
ends with it, links resolved, ".." as the kernel takes it) and answers that
name, and never takes a user's file without the extension as a workspace."""

import io
import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

# The spelling given, with {folder} for the current folder as the script
# names it (through a link), and the file the IDE opens, below the folder
# the link leads to. hop is a link to deep/inner, so hop/.. is deep.
SPELLINGS = (
    ("rel.xjrf", "rel.xjrf"),
    ("noext", "noext.xjrf"),
    ("{folder}/absnoext", "absnoext.xjrf"),
    ("{folder}/linked.xjrf", "linked.xjrf"),
    ("sub/../dotted.xjrf", "dotted.xjrf"),
    ("./sub/inner", "sub/inner.xjrf"),
    ("{folder}/hop/../beside.xjrf", "deep/beside.xjrf"),
    ("hop/../near", "deep/near.xjrf"),
    ("{folder}/fw-1.0", "fw-1.0.xjrf"),
    ("board.rev2", "board.rev2.xjrf"),
    ("{folder}/Loud.XJRF", "Loud.XJRF"),
)

# Files of the user's own that a dotted spelling must leave alone.
USER_FILES = ("fw-1.0", "board.rev2")
USER_TEXT = u"the user's own file\n"


def connect_mru(name):
    manager = connect.ConnectionMgr()
    manager.connectMRU(name, "", "", True)
    return manager


def connect_mru_ex(name):
    manager = connect.ConnectionMgr()
    manager.connectMRUEx(name, False, "", "", True)
    return manager


def connect_primary_core(name):
    return connect.CMulticoreConnectionMgr().connectPrimaryCore([], name, False, "", "main")


def connect_primary_core_flagged(name):
    return connect.CMulticoreConnectionMgr().connectPrimaryCore([], name, True, "", "main")


DOORS = (("connectMRU", connect_mru), ("connectMRUEx", connect_mru_ex),
         ("connectPrimaryCore", connect_primary_core),
         ("connectPrimaryCore flagged", connect_primary_core_flagged))


def read_text(path):
    with io.open(path, encoding="utf-8") as f:
        return f.read()


class WorkspaceNameTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-wsnames-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.saved_folder = os.getcwd()
        # The script's folder as it names it: through a link, as $PWD or
        # __file__ shows a folder reached through one.
        self.real = os.path.realpath(os.path.join(self.folder, "real"))
        os.makedirs(os.path.join(self.real, "sub"))
        os.makedirs(os.path.join(self.real, "deep", "inner"))
        os.symlink(os.path.join("deep", "inner"), os.path.join(self.real, "hop"))
        self.cwd = os.path.join(self.folder, "cwd")
        os.symlink(self.real, self.cwd)
        for name in USER_FILES:
            with io.open(os.path.join(self.real, name), "w", encoding="utf-8") as f:
                f.write(USER_TEXT)
        os.chdir(self.cwd)

    def tearDown(self):
        os.chdir(self.saved_folder)
        SimulatorTestCase.tearDown(self)

    def test_each_spelling_connects_to_the_workspace_it_names(self):
        self.assertTrue(connect.ConnectionMgr.isStartedFromCorvane())
        self.assertNotEqual(self.real, self.cwd)
        for door, connect_by in DOORS:
            for spelling, opened in SPELLINGS:
                label = "%s(%r)" % (door, spelling)
                name = spelling.format(folder=self.cwd)
                expected = os.path.join(self.real, opened)
                manager = connect_by(name)
                self.assertTrue(manager.isAttached(), label)
                ide = connect.CIDEController(manager)
                self.assertEqual(expected, ide.getPath(connect.CIDEController.WORKSPACE_FILE_NAME), label)
                del ide
                # A save writes the workspace, never the user's own file.
                self.assertTrue(connect.CWorkspaceController(manager).save(), label)
                self.assertTrue(os.path.isfile(expected), label)
                for user_file in USER_FILES:
                    self.assertEqual(USER_TEXT, read_text(os.path.join(self.real, user_file)), label)
                instances = self.lib.DuvalinkSim_InstanceCount()
                manager.disconnect()
                # The same spelling, the absolute name and the name through
                # the link find that IDE again, not another one.
                linked = os.path.join(self.cwd, opened)
                for again in (name, expected, linked):
                    other = connect_mru(again)
                    other_ide = connect.CIDEController(other)
                    self.assertEqual(expected, other_ide.getPath(connect.CIDEController.WORKSPACE_FILE_NAME),
                                     "%s, again as %r" % (label, again))
                    del other_ide
                    other.disconnect()
                self.assertEqual(instances, self.lib.DuvalinkSim_InstanceCount(), label)

    def test_a_users_file_without_the_extension_is_never_opened_as_a_workspace(self):
        manager = connect_mru(os.path.join(self.cwd, "first.xjrf"))
        workspace = connect.CWorkspaceController(manager)
        for name in USER_FILES:
            # Opening names the workspace with the extension, which is not
            # there yet; making one leaves the user's file as it was.
            self.assertRaises(Exception, workspace.open, os.path.join(self.cwd, name))
            self.assertTrue(workspace.newWS(name))
            self.assertEqual(os.path.join(self.real, name + ".xjrf"),
                             connect.CIDEController(manager).getPath(connect.CIDEController.WORKSPACE_FILE_NAME))
            self.assertTrue(workspace.save())
            self.assertTrue(workspace.open(os.path.join(self.cwd, name)))
            self.assertEqual(USER_TEXT, read_text(os.path.join(self.real, name)))
        manager.disconnect()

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
