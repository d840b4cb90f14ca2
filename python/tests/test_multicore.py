"""Two cores of a simulated multi-core target through
velmora.connect.CMulticoreConnectionMgr: each core an IDE instance of its own
that runs its own program to its own breakpoint, a HIL input one of them set
read through the manager's HIL controller, also when a script drives
them from another thread, and what the manager hands out outlives it."""

import ctypes
import os
import threading
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

# Core id, core index, source file, program, breakpoint line.
CORES = (
    ("main", 0, "alpha.c", """int a;
void alpha(void)
{
    a = a + 1;
}
int main(void)
{
    *(unsigned int *)0x40000304 = 1;
    alpha();
    return a;
}
""", 4),
    ("c1", 1, "beta.c", """int b;
int beta(int x)
{
    return x * 2;
}
int main(void)
{
    b = 3;
    b = beta(b);
    return b;
}
""", 9),
)


class MulticoreTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-mc-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.assertEqual(0, self.lib.DuvalinkSim_SetCoreCount(ctypes.c_uint32(self.pid), ctypes.c_uint32(2)))
        self.workspace = os.path.join(self.folder, "ws.xjrf")
        self.mc = connect.CMulticoreConnectionMgr()

    def tearDown(self):
        if self.mc is not None:
            self.mc.disconnectAll()
        self.mc = None
        SimulatorTestCase.tearDown(self)

    def connect_cores(self):
        primary = self.mc.connectPrimaryCore([], self.workspace, True, "py", "main")
        core1 = self.mc.connectCore(1, "c1")
        return primary, core1

    def run_each_to_its_breakpoint(self):
        """Downloads each core's program, sets its breakpoint and runs it;
        where each stopped, as (file name, line)."""
        for core_id, _, name, program, line in CORES:
            path = self.download_program(program, name, self.mc.getConnectionMgr(core_id))
            self.assertEqual(0, connect.CBreakpointController(self.mc.getConnectionMgr(core_id)).setBP(line, path))
        for core_id, _, _, _, _ in CORES:
            self.assertEqual(0, self.mc.getCExecutionController(core_id).run(connect.CExecutionController.TOUT_10s))
        stops = []
        for core_id, _, _, _, _ in CORES:
            status = self.mc.getCExecutionController(core_id).getCPUStatus()
            self.assertTrue(status.isStopReasonBP())
            where = connect.CAddressController(self.mc.getConnectionMgr(core_id)).getSourceLineAtAddress(
                status.getExecutionPoint())
            stops.append((os.path.basename(where.getFileName()), where.getLineNumber()))
        return stops

    def test_each_core_stops_at_its_own_breakpoint(self):
        self.connect_cores()
        self.assertEqual(("c1", "main"), tuple(self.mc.getConnectedCoreIDs()))
        self.assertEqual([("alpha.c", 4), ("beta.c", 9)], self.run_each_to_its_breakpoint())
        # The primary core's program set a HIL input of its own instance's
        # unit; the other core's unit is untouched.
        self.assertEqual("DIN1:1", self.mc.getCHILController().read("DIN1"))
        self.assertEqual("DIN1:0", connect.CHILController(self.mc.getConnectionMgr("c1")).read("DIN1"))

    def test_from_another_thread(self):
        outcome = []

        def work():
            try:
                self.connect_cores()
                outcome.append(self.run_each_to_its_breakpoint())
            except Exception as error:
                outcome.append(error)

        worker = threading.Thread(target=work)
        worker.start()
        worker.join()
        self.assertEqual([[("alpha.c", 4), ("beta.c", 9)]], outcome)

    def test_what_it_hands_out_outlives_it(self):
        primary, core1 = self.connect_cores()
        self.run_each_to_its_breakpoint()
        execution = self.mc.getCExecutionController("c1")
        stopped_at = execution.getCPUStatus().getExecutionPoint()
        facade = self.mc.getCDebugFacade("")
        hil = self.mc.getCHILController()
        self.mc = None
        self.assertTrue(primary.isAttached())
        self.assertTrue(core1.isAttached())
        status = execution.getCPUStatus()
        self.assertTrue(status.isStopReasonBP())
        self.assertEqual(stopped_at, status.getExecutionPoint())
        del facade, hil
        primary.disconnect()
        core1.disconnect()

    def test_a_temporary_manager_connects_for_good(self):
        primary = connect.CMulticoreConnectionMgr().connectPrimaryCore([], self.workspace, False, "", "p")
        self.assertTrue(primary.isAttached())
        primary.disconnect()

    def test_errors(self):
        with self.assertRaises(AttributeError) as caught:
            self.mc.connectCore(1, "")
        self.assertIn("Core Id must not be empty string!", str(caught.exception))
        self.assertRaises(AttributeError, self.mc.connectCore, 1, "c1")
        self.connect_cores()
        with self.assertRaises(AttributeError) as caught:
            self.mc.connectCore(0, "c2")
        self.assertIn("Core index 0 is reserved for primary core", str(caught.exception))
        with self.assertRaises(AttributeError) as caught:
            self.mc.getCIDEController("nosuch")
        self.assertIn("Connection to the core with the given index does not exist!", str(caught.exception))
        self.mc.disconnect("c1")
        self.assertFalse(self.mc.isConnected("c1"))
        self.assertEqual(("c1", "main"), tuple(self.mc.getConnectedCoreIDs()))


if __name__ == "__main__":
    unittest.main()
