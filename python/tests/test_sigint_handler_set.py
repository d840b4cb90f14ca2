"""A script sets SIGINT's handler between two calls, which takes the SDK's own
SIGINT handler out of place: a Ctrl-C that comes just before the connection
library's wait must still stop the CPU there, whichever way the script
reached the interpreter's signal function, also through a reference that it
took before the module loaded."""

import ctypes
import signal
import unittest

# The interpreter's own function (under Python 3 signal.signal calls it),
# taken before the module loads, as a script that imports it first holds it.
try:
    import _signal
    SIGNAL_TAKEN_FIRST = _signal.signal
except ImportError:
    SIGNAL_TAKEN_FIRST = signal.signal

from velmora import connect  # noqa: E402

from simsupport import SPIN_PROGRAM, SimulatorTestCase  # noqa: E402

Exec = connect.CExecutionController
# Cycles per simulated second: a run's time-out of a second ends a run that
# missed the SIGINT at once.
CLOCK_HZ = 10000


class SigintHandlerSetTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-sigint-set-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.saved_handler = signal.getsignal(signal.SIGINT)
        self.lib.DuvalinkSim_Journal.restype = ctypes.c_char_p
        self.download_program(SPIN_PROGRAM)
        self.lib.DuvalinkSim_SetClock(ctypes.c_uint32(self.pid), ctypes.c_uint64(CLOCK_HZ))
        self.facade = connect.CDebugFacade(self.cmgr)

    def tearDown(self):
        self.lib.DuvalinkSim_InterruptAtCall(ctypes.c_uint32(0))
        signal.signal(signal.SIGINT, self.saved_handler)
        del self.facade
        SimulatorTestCase.tearDown(self)

    def call_of_the_wait(self):
        """The number, counted from the run's first, of the library call in
        which a run from reset waits for the stop; the spinning program
        ends it by the time-out."""
        self.facade.reset()
        self.lib.DuvalinkSim_ClearJournal()
        try:
            self.facade.run(Exec.TOUT_1s)
            self.fail("the run ended before its time-out")
        except Exception as error:
            self.assertIn("timeout", str(error))
        calls = self.lib.DuvalinkSim_Journal().decode("utf-8").splitlines()
        waits = [number for number, call in enumerate(calls, 1) if "RunControl" in call]
        self.assertEqual(1, len(waits), calls)
        return waits[0]

    def test_a_sigint_just_before_the_wait_stops_the_cpu(self):
        wait_call = self.call_of_the_wait()
        cases = [
            ("signal.signal", signal.signal),
            ("the interpreter's function taken before the module loaded", SIGNAL_TAKEN_FIRST),
        ]
        for name, set_handler in cases:
            self.facade.reset()
            # A wait puts the SDK's handler in place, which the script's
            # setting then takes out.
            self.facade.stepInst(Exec.TOUT_1s)
            set_handler(signal.SIGINT, signal.default_int_handler)
            self.facade.reset()
            self.lib.DuvalinkSim_InterruptAtCall(ctypes.c_uint32(wait_call))
            try:
                self.facade.run(Exec.TOUT_1s)
                self.fail(name + ": the run ended without KeyboardInterrupt")
            except KeyboardInterrupt:
                pass
            status = self.facade.getCPUStatus()
            # Missed, the wait would have ended by its time-out.
            self.assertTrue(status.isStopped() and status.isStopReasonExplicit(), name)


if __name__ == "__main__":
    unittest.main()
