"""Target-side test cases through velmora.connect: calling a target function,
driving a test case by hand, the test interface's constants."""

import re
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

PROGRAM = """#include <stdarg.h>
int level;

int seven(void) { return 7; }
int twice(int a) { return 2 * a; }
long long sum(int a, long long b) { return a + b; }
int add3(int a, int b, int c) { return a + b + c; }
void bump(void) { level++; }
int divide(int a, int b) { return a / b; }
int sensor(int id);
int reads(int id) { return sensor(id) + 1; }
int sensor(int id) { return id * 100; }
int fake(int id) { return id + 1; }
int ticks;
int main(void) { while (1) { ticks++; } return 0; }
int second_int(int n, ...)
{
    va_list ap;
    long long q;
    int i;
    va_start(ap, n);
    q = va_arg(ap, long long);
    i = va_arg(ap, int);
    va_end(ap);
    return (int)(q >> 32) * 100 + (int)q * 10 + i;
}
int after_double(int n, ...)
{
    va_list ap;
    double d;
    va_start(ap, n);
    d = va_arg(ap, double);
    n = va_arg(ap, int);
    va_end(ap);
    return (int)(d * 1000) + n;
}
"""


class TestCaseTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-testcase-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        source = self.write_source("prog.c", PROGRAM)
        self.loader = connect.CLoaderController(self.cmgr)
        self.loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, source, False, "")
        self.assertEqual(0, self.loader.download())
        self.execution = connect.CExecutionController(self.cmgr)

    def tearDown(self):
        del self.execution
        del self.loader
        SimulatorTestCase.tearDown(self)

    def test_call_with_zero_to_three_arguments_and_a_void_function(self):
        self.assertEqual("7", self.execution.call("seven"))
        self.assertEqual("42", self.execution.call("twice", "21"))
        self.assertEqual("4294967297", self.execution.call("sum", "1", "0x100000000"))
        self.assertEqual("6", self.execution.call("add3", "1", "2", "3"))
        self.assertEqual("15", self.execution.call("add3", connect.StrVector(["4", "5", "6"])))
        self.assertEqual("no type information", self.execution.call("bump"))
        self.assertEqual("2", self.execution.call("twice", "level"))

    def test_call_passes_arguments_after_the_named_ones_as_c_passes_them(self):
        # Each as the type of its expression, a float as a double: what gcc
        # gives for the same calls.
        self.assertEqual("307", self.execution.call("second_int", "1", "(long long)0x300000000", "7"))
        self.assertEqual("57", self.execution.call("second_int", connect.StrVector(["1", "5LL", "7"])))
        self.assertEqual("1507", self.execution.call("after_double", "1", "1.5", "7"))
        self.assertEqual("2257", self.execution.call("after_double", "1", "(float)2.25", "7"))

    def test_call_that_faults_raises_with_its_state(self):
        with self.assertRaises(AttributeError) as raised:
            self.execution.call("divide", "1", "0")
        message = str(raised.exception)
        self.assertTrue(message.startswith("Function call didn't finish normally!"), message)
        self.assertIn("__state__: stateException", message)
        # The target's reason, with its place.
        self.assertTrue(re.search(r"__targetException__: Target exception: division by zero, at 0x[0-9A-F]{8} in "
                                  r"divide \(", message), message)

    def test_test_case_by_hand(self):
        ctrl = connect.CTestCaseController(self.cmgr, "twice", "ret")
        ctrl.createParameter(0, connect.CTestCaseController.POSITION_PARAM_NAME_PREFIX + "0")
        self.assertTrue(ctrl.init())
        ctrl.modify("__velm_param_0", "8")
        ctrl.run()
        self.assertTrue(ctrl.waitUntilStopped(0, 10))
        self.assertEqual(connect.DuvalinkTest.stateEnded, ctrl.getStatus())
        self.assertEqual("16", ctrl.evaluate("ret"))
        self.assertEqual("stateEnded", connect.CTestCaseController.testState2str(ctrl.getStatus()))
        ctrl.destroy()
        with self.assertRaises(ValueError):
            ctrl.getStatus()

    def test_serve_a_stub_by_hand(self):
        ctrl = connect.CTestCaseController(self.cmgr, "reads", "ret")
        ctrl.createParameter(0, "id", "5")
        stub = ctrl.createStub("sensor")
        stub.createParameter(0, "sid")
        stub.createReturnValue("sret")
        self.assertTrue(ctrl.init())
        ctrl.run()
        self.assertTrue(ctrl.waitUntilStopped(0, 10))
        self.assertEqual(connect.DuvalinkTest.stateStub, ctrl.getStatus())
        active = ctrl.getActiveStub()
        self.assertEqual("sensor", active.getStubName())
        self.assertEqual(stub.getHandle(), active.getHandle())
        self.assertEqual("5", ctrl.evaluate("sid"))
        ctrl.modify("sret", "41")
        ctrl.run()
        self.assertEqual(connect.DuvalinkTest.stateEnded, ctrl.getStatus())
        self.assertEqual("42", ctrl.evaluate("ret"))
        ctrl.destroy()

    def test_test_local_and_persistent_variables_in_test_cases(self):
        first = connect.CTestCaseController(self.cmgr, "twice", "ret")
        first.createParameter(0, "a")
        first.createVariable("buf", "char[4]")
        first.createPersistentVariable("total", "long long")
        first.initPersistentVars()
        self.assertTrue(first.init())
        first.modifyAsString("buf", '"ab"')
        first.modify("total", "100")
        first.modify("a", "buf[1] + total", connect.DuvalinkTest.efModifyParameter)
        first.run()
        self.assertEqual(connect.DuvalinkTest.stateEnded, first.getStatus())
        self.assertEqual("396", first.evaluate("ret"))
        self.assertEqual("{97, 98, 0, 0}", first.evaluate("buf"))
        # A string longer than the array stops at its end; what fits stays.
        with self.assertRaises(IOError) as raised:
            first.modifyAsString("buf", '"wxyz"')
        self.assertIn("buf[4] = 0", str(raised.exception))
        self.assertEqual("{119, 120, 121, 122}", first.evaluate("buf"))
        first.destroy()

        second = connect.CTestCaseController(self.cmgr, "seven", "ret")
        self.assertEqual("100", second.evaluate("total"))
        self.assertEqual("0x64", second.evaluate("total,h"))
        with self.assertRaises(IOError):
            second.evaluate("buf")
        second.deletePersistentVariable("total")
        second.commitDeletedVars()
        with self.assertRaises(IOError):
            second.evaluate("total")
        second.deletePersistentVariable("total")
        second.destroy()

    def test_constants_and_the_read_only_prefix(self):
        self.assertEqual(260, connect.DuvalinkTest.controlSystemTestStop)
        self.assertEqual(1, connect.DuvalinkTest.sfeCustomBreakpoints)
        self.assertEqual("__velm_param_", connect.cvar.CTestCaseController_POSITION_PARAM_NAME_PREFIX)
        with self.assertRaises(AttributeError) as raised:
            connect.cvar.CTestCaseController_POSITION_PARAM_NAME_PREFIX = "x"
        self.assertEqual("Variable CTestCaseController_POSITION_PARAM_NAME_PREFIX is read-only.",
                         str(raised.exception))
        self.assertEqual(31, connect.CTestCaseController.s2i64("0x1F"))
        with self.assertRaises(IOError) as raised:
            connect.CTestCaseController.s2i64("abc")
        self.assertIn("invalid stoll argument", str(raised.exception))

    def test_system_test_controller_works_on_handle_zero(self):
        system = connect.CSystemTestController(self.cmgr)
        self.assertEqual(0, system.getTestCaseHandle())
        system.destroy()
        stub = connect.CTestStubController(self.cmgr)
        self.assertEqual("", stub.getStubName())
        self.assertEqual(0, stub.getHandle())

    def test_system_test_runs_in_slices_with_real_time_evaluation_until_stopped(self):
        system = connect.CSystemTestController(self.cmgr)
        self.assertTrue(system.init())
        system.run()
        real_time = connect.DuvalinkTest.efUseRealTimeAccess
        seen = [connect.CTestCaseController.s2i64(system.evaluate("ticks", real_time))]
        for _ in range(3):
            # Each status query runs the application one more slice.
            self.assertEqual(connect.DuvalinkTest.stateRunning, system.getStatus())
            seen.append(connect.CTestCaseController.s2i64(system.evaluate("ticks", real_time)))
        self.assertEqual(sorted(set(seen)), seen)
        self.assertFalse(system.waitUntilStopped(20, 5))
        system.stop()
        self.assertEqual(connect.DuvalinkTest.stateStop, system.getStatus())
        self.assertTrue(system.waitUntilStopped(20, 5))
        stopped = system.evaluate("ticks", real_time)
        system.getStatus()
        self.assertEqual(stopped, system.evaluate("ticks", real_time))
        system.destroy()
        self.assertEqual(connect.DuvalinkTest.stateOffline, system.getStatus())

    def test_user_stub_calls_the_replacement_or_returns_zero(self):
        for replacement, expected in (("fake", "7"), ("", "1")):
            ctrl = connect.CTestCaseController(self.cmgr, "reads", "ret")
            ctrl.createParameter(0, "id", "5")
            ctrl.createUserStub("sensor", replacement)
            self.assertTrue(ctrl.init())
            ctrl.run()
            self.assertTrue(ctrl.waitUntilStopped(0, 10))
            self.assertEqual(connect.DuvalinkTest.stateEnded, ctrl.getStatus())
            self.assertEqual(expected, ctrl.evaluate("ret"))
            ctrl.destroy()
        ctrl = connect.CTestCaseController(self.cmgr, "reads", "ret")
        with self.assertRaises(IOError) as raised:
            ctrl.createUserStub("sensor", "nope")
        self.assertIn("Function 'nope' not found.", str(raised.exception))
        ctrl.destroy()


if __name__ == "__main__":
    unittest.main()
