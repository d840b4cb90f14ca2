"""Downloading a C program into the simulated target and running it through
velmora.connect: run to a function, step over a line, read the CPU status,
manage the download lists."""

import ctypes
import threading
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

PROGRAM = """int result;

int square(int x)
{
    return x * x;
}

int main(void)
{
    int i;
    result = 0;
    for (i = 0; i < 3; i++) {
        result = result + square(i);
    }
    return result;
}
"""



class ExecutionTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-exec-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.source = self.write_source("prog.c", PROGRAM)
        self.loader = connect.CLoaderController(self.cmgr)
        self.execution = connect.CExecutionController(self.cmgr)

    def tearDown(self):
        del self.execution
        del self.loader
        SimulatorTestCase.tearDown(self)

    def register(self, name):
        value = ctypes.c_uint32(0)
        self.assertEqual(0, self.lib.DuvalinkSim_ReadRegister(ctypes.c_uint32(self.pid), name.encode("ascii"),
                                                              ctypes.byref(value)))
        return value.value

    def download(self):
        self.loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, self.source, False, "")
        self.assertEqual(0, self.loader.download())

    def test_download_run_to_function_step_over_and_status(self):
        self.download()
        self.assertEqual(0, self.execution.runUntilFunction("square", connect.CExecutionController.TOUT_10s,
                                                            True, True))
        status = self.execution.getCPUStatus()
        self.assertTrue(status.isStopped())
        self.assertTrue(status.isStopReasonBP())
        at_square = status.getExecutionPoint()
        self.assertEqual(0, self.execution.stepOverHigh())
        status = self.execution.getCPUStatus(True)
        self.assertTrue(status.isStopReasonStep())
        self.assertGreater(status.getExecutionPoint(), at_square)
        self.assertIn("isStopReasonStep: 1", status.toString())
        # The rest of the program computes 0 + 1 + 4, which main returns in r0.
        self.assertEqual(0, self.execution.run(connect.CExecutionController.TOUT_10s))
        self.assertEqual(5, self.register("r0"))

    def test_temporaries_threads_and_errors(self):
        self.download()
        # A controller made for one call only, and a status read on another thread.
        self.assertTrue(connect.CExecutionController(self.cmgr).getCPUStatus().isStopped())
        seen = []
        worker = threading.Thread(target=lambda: seen.append(self.execution.getCPUStatus(False).isStopped()))
        worker.start()
        worker.join()
        self.assertEqual([True], seen)
        self.assertRaises(ValueError, self.execution.getCPUStatus(False).isStopReasonBP)
        self.assertRaises(IOError, self.execution.runUntilFunction, "nosuch")
        self.assertRaises(IndexError, self.loader.removeFromDownloadList,
                          connect.CLoaderController.DLIST_PRIMARY, 256)
        self.assertRaises(ValueError, self.loader.addToDownloadList,
                          connect.CLoaderController.DLIST_PRIMARY, "x" * 512, False, "")

    def test_lists_and_configuration(self):
        config = connect.CDownloadConfiguration().setUsedInFullDownload(True).setRealTimeAccess(True)
        self.assertTrue(config.isRealTimeAccess())
        self.loader.addToDownloadList(config, connect.CLoaderController.DLIST_TARGET, "a.c", "-o")
        self.loader.addToDownloadList(connect.CLoaderController.DLIST_TARGET, "b.c", False, "")
        entries = self.loader.getDownloadList(connect.CLoaderController.DLIST_TARGET, False)
        first = entries[0]
        del entries
        self.loader.clearDownloadList(connect.CLoaderController.DLIST_TARGET)
        kept = self.loader.getDownloadList(connect.CLoaderController.DLIST_TARGET, False)
        del self.loader
        self.loader = None
        self.assertEqual(("a.c", "-o"), (first.fileName, first.options))
        self.assertEqual(0, len(kept))


if __name__ == "__main__":
    unittest.main()
