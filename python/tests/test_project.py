"""Project builds through velmora.connect: the example program's project is
built and its status read, a syntax error shows in the status, the build
options outlive the controller that gave them, and failures reach scripts as
exceptions."""

import os
import shutil
import threading
import unittest

from velmora import connect

import simsupport
from simsupport import SimulatorTestCase

EXAMPLE_FOLDER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                              "examples", "target")


class ProjectTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-project-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.project_folder = os.path.join(self.folder, "target")
        shutil.copytree(EXAMPLE_FOLDER, self.project_folder)
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY,
                                 os.path.join(self.project_folder, "app.lst"), True, "")
        self.project = connect.CProjectController(self.cmgr)

    def tearDown(self):
        del self.project
        SimulatorTestCase.tearDown(self)

    def test_the_example_project_builds_clean(self):
        self.assertFalse(self.project.isUpToDate())
        self.project.build()
        status = self.project.getStatus()
        self.assertTrue(status.isIdle())
        self.assertEqual(0, status.getNumErrors())
        self.assertEqual(0, status.getNumWarnings())
        self.assertTrue(self.project.isUpToDate())
        self.project.make(True)
        self.project.setTarget("Release")
        self.assertFalse(self.project.isUpToDate())

    def test_a_syntax_error_and_an_unused_local_show_in_the_status(self):
        with open(os.path.join(self.project_folder, "geometry.c"), "a") as source:
            source.write("\nint broken(void)\n{\n    int spare;\n    return 1;\n}\nint worse(void) { return ; + }\n")
        self.project.build()
        status = self.project.getStatus()
        self.assertTrue(status.isIdleWError())
        self.assertFalse(status.isIdle())
        self.assertEqual(1, status.getNumErrors())
        self.assertEqual(1, status.getNumWarnings())
        self.project.compile("mathx.c")
        self.assertTrue(self.project.getStatus().isIdle())

    def test_every_state_decodes(self):
        for state, accessor in enumerate(["isIdle", "isIdleWError", "isConfigError", "isActive"]):
            self.assertEqual(0, simsupport.set_next_project_status(self.lib, self.pid, state, state, 2 * state))
            status = self.project.getStatus()
            self.assertTrue(getattr(status, accessor)())
            self.assertEqual(state, status.getNumErrors())
            self.assertEqual(2 * state, status.getNumWarnings())

    def test_options_outlive_the_controller_that_gave_them(self):
        options = connect.CProjectController(self.cmgr).options()
        options.set("Debug", "Defines", "A;B")
        options.add("main.c", "Defines", "ONLY_MAIN")
        self.assertEqual("B", options.get(1, "Debug", "Defines"))
        self.assertEqual("A;B", options.get("Debug", "Defines"))
        self.assertEqual("ONLY_MAIN", self.project.enumerateProjectOption("main.c", "Defines", 0, False))
        self.assertEqual("", self.project.enumerateProjectOption("main.c", "Defines", 1, False))
        self.assertEqual("A;B", self.project.modifyProjectOption(connect.DuvalinkProject.ofaGet, 0, "Debug",
                                                                 "Defines", ""))
        self.assertEqual(0x30000, connect.DuvalinkProject.ofaSet)
        self.assertEqual(0x10, connect.DuvalinkProject.ofSuppressPostLinkActions)

    def test_options_of_a_deleted_controller_are_refused(self):
        controller = connect.CProjectController(self.cmgr)
        options = controller.options()
        options.set("Debug", "Defines", "A")
        connect._connect.delete_CProjectController(controller)
        junk = [connect.StrVector(["x" * 190]) for _ in range(50)]
        del junk
        for call, arguments in ((options.get, ("Debug", "Defines")), (options.set, ("Debug", "Defines", "B")),
                                (options.remove, ("Debug", "Defines"))):
            with self.assertRaises(RuntimeError) as caught:
                call(*arguments)
            self.assertIn("the record holding it was deleted", str(caught.exception))
        self.assertEqual("A", self.project.options().get("Debug", "Defines"))

    def test_failures_reach_the_script(self):
        options = self.project.options()
        self.assertRaises(IndexError, options.get, 0x10000, "Debug", "Defines")
        self.assertRaises(IndexError, self.project.enumerateProjectOption, "Debug", "Defines", -1, False)
        self.assertRaises(AttributeError, options.get, 3, "Debug", "Defines")
        self.assertRaises(ValueError, self.project.modifyProjectOption, connect.DuvalinkProject.ofaSet, 0, "Debug",
                          "PostLinkCommand", "x" * 520)
        try:
            options.get("Debug", "Colour")
            self.fail("no exception")
        except IOError as error:
            self.assertIn("Invalid option specified by the 'value' parameter.", str(error))
        self.assertRaises(IOError, self.project.setTarget, "Profile")

    def test_warnings_of_export_and_import_are_kept(self):
        exported = os.path.join(self.folder, "copy.prj")
        self.assertEqual(0, self.project.exportProject(exported))
        os.remove(os.path.join(self.project_folder, "app.lst"))
        self.assertEqual(-1, self.project.exportProject(exported))
        self.assertIn("Source file not found", self.project.getWarningMessage())
        self.assertEqual(-1, self.project.importProject(exported))
        self.assertIn("importProject!", self.project.getWarningMessage())

    def test_builds_from_another_thread(self):
        results = []

        def build():
            project = connect.CProjectController(self.cmgr)
            project.build()
            results.append(project.getStatus().getNumErrors())

        worker = threading.Thread(target=build)
        worker.start()
        worker.join()
        self.assertEqual([0], results)


if __name__ == "__main__":
    unittest.main()
