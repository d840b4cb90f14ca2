"""The debug facade as scripts use it: one object per connection that
downloads the example program, runs to the address of an expression,
steps, stops on breakpoints, evaluates and calls a function; chained calls
on temporaries, and controllers kept from a facade that is gone."""

import gc
import os
import threading
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

EXAMPLE_LIST = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                            "examples", "target", "app.lst")
MONITOR = connect.DuvalinkDebug.fMonitor
Exec = connect.CExecutionController


class DebugFacadeTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-facade-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.facade = connect.CDebugFacade(self.cmgr)
        self.facade.getLoaderController().addToDownloadList(connect.CLoaderController.DLIST_PRIMARY,
                                                            EXAMPLE_LIST, False, "")
        self.assertEqual(0, self.facade.download())

    def tearDown(self):
        self.facade = None
        gc.collect()
        SimulatorTestCase.tearDown(self)

    def line(self):
        location = self.facade.getSourceLineAtAddress(self.facade.getCPUStatus().getExecutionPoint())
        return os.path.basename(location.getFileName()), location.getLineNumber()

    def test_runs_to_expressions_steps_and_stops_on_breakpoints(self):
        facade = self.facade
        self.assertEqual(0, facade.runUntilExpression("main", Exec.TOUT_10s))
        main = facade.getFunctionAddress("main").getAddress()
        self.assertEqual(main, facade.getCPUStatus().getExecutionPoint())
        self.assertEqual(("main.c", 12), self.line())
        facade.stepOverHigh()
        self.assertEqual(("main.c", 14), self.line())

        # Without a time-out mode the run does not wait.
        self.assertEqual(0, facade.runUntilExpression("factorial"))
        self.assertTrue(facade.waitUntilStopped(10000, 1))
        self.assertEqual(("mathx.c", 4), self.line())
        self.assertEqual("14", facade.evaluate(MONITOR, "total").getResult())

        self.assertEqual(0, facade.setBP(6, "mathx.c", 0, "n == 2"))
        self.assertEqual(0, facade.run(Exec.TOUT_10s))
        self.assertTrue(facade.getCPUStatus().isStopReasonBP())
        self.assertEqual(2, facade.evaluate(MONITOR, "n").getInt())
        self.assertEqual(0, facade.deleteAll())
        self.assertEqual(0, facade.run(Exec.TOUT_10s))
        self.assertEqual(120, facade.evaluate(MONITOR, "fact5").getInt())

    def test_addresses_and_what_is_no_address(self):
        facade = self.facade
        total = facade.getVariableAddress("total").getAddress()
        value = facade.evaluate(MONITOR, "&total")
        self.assertEqual(connect.SType.tAddress, value.getType().m_byType)
        self.assertEqual((total, 0), (value.getAddress().m_aAddress, value.getAddress().m_iArea))
        self.assertEqual("&main", connect.CDebugFacade.adjustAddressExpression("main"))
        self.assertEqual("*p", connect.CDebugFacade.adjustAddressExpression("*p"))
        self.assertRaises(IOError, facade.runUntilExpression, "total + 1", Exec.TOUT_10s)
        try:
            facade.runUntilExpression("total", Exec.TOUT_10s)
            self.fail("no exception")
        except IOError as e:
            self.assertIn("Address 0x%08X of memory area 0 holds no instruction." % total, str(e))
        self.assertFalse(facade.getCPUStatus().isRunning())
        self.assertEqual(0, facade.evaluate(MONITOR, "total").getInt())

    def test_temporaries_and_chained_calls(self):
        perimeter = connect.CDebugFacade(self.cmgr).getFunctionAddress("perimeter").getAddress()
        self.assertEqual(0, connect.CDebugFacade(self.cmgr).runUntilExpression("perimeter", Exec.TOUT_10s))
        self.assertEqual(perimeter, connect.CDebugFacade(self.cmgr).getCPUStatus().getExecutionPoint())
        self.assertEqual(4, connect.CDebugFacade(self.cmgr).getDataController().evaluate(MONITOR, "count").getInt())
        self.assertEqual(perimeter, connect.CDebugFacade(self.cmgr).getExecutionController().getCPUStatus()
                         .getExecutionPoint())
        self.assertEqual("14", connect.CDebugFacade(self.cmgr).call("rectanglePerimeter"))

    def test_controllers_kept_from_the_facade_outlive_it(self):
        kept = [getter(connect.CDebugFacade(self.cmgr)) for getter in (
            connect.CDebugFacade.getAddressController, connect.CDebugFacade.getBreakpointController,
            connect.CDebugFacade.getDataController, connect.CDebugFacade.getExecutionController,
            connect.CDebugFacade.getLoaderController)]
        addresses, breakpoints, data, execution, loader = kept
        data_of_the_facade = self.facade.getDataController()
        self.facade = None
        gc.collect()
        self.assertEqual(0, breakpoints.setBP("factorial"))
        self.assertEqual(0, execution.run(Exec.TOUT_10s))
        self.assertTrue(execution.getCPUStatus().isStopReasonBP())
        self.assertEqual("mathx.c", os.path.basename(
            addresses.getSourceLineAtAddress(execution.getCPUStatus().getExecutionPoint()).getFileName()))
        self.assertEqual("5", data.evaluate(MONITOR, "n").getResult())
        self.assertEqual("5", data_of_the_facade.evaluate(MONITOR, "n").getResult())
        self.assertEqual(["app.lst"],
                         [os.path.basename(member.fileName)
                          for member in loader.getDownloadList(connect.CLoaderController.DLIST_PRIMARY, True)])

    def test_another_thread_drives_the_facade(self):
        seen = []

        def work():
            self.facade.runUntilExpression("factorial", Exec.TOUT_10s)
            seen.append(self.facade.evaluate(MONITOR, "n").getInt())

        worker = threading.Thread(target=work)
        worker.start()
        worker.join()
        self.assertEqual([5], seen)


if __name__ == "__main__":
    unittest.main()
