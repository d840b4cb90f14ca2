"""Bit-fields of the program under test read and written by a test as any
other variable: test-file init and assert, a test point's log, the
expression evaluator and a test case's own modify; and a variadic function
called by a test and stubbed by it."""

import unittest

from velmora import connect

from simsupport import SimulatorTestCase

# Line numbers matter: the test point names line 16 (0-based 15).
PROGRAM = """#include <stdarg.h>
struct flags { unsigned ready:1; int level:5; unsigned count:10; };
struct state { char tag; struct flags flags; } state;
int total(int count, ...)
{
    va_list ap;
    int sum = 0;
    va_start(ap, count);
    while (count-- > 0) sum += va_arg(ap, int);
    va_end(ap);
    return sum;
}
int step(int by)
{
    state.flags.count += total(2, by, state.flags.level);
    state.flags.ready = state.flags.count > 100;
    return state.flags.count;
}
int main(void) { return step(1); }
"""

STEP = """
id: bits
func: [step, [5], rv]
init: {state.flags.level: -3, state.flags.count: 1023, state.flags.ready: 1}
testPoints:
- tpId: afterCount
  location: {resourceType: file, resourceName: '%s', line: 15}
  log: {before: [state.flags.count, state.flags.level]}
assert:
  expressions:
  - rv == 1
  - state.flags.count == 1
  - state.flags.ready == 0
  - state.flags.level == -3
"""

STUBBED_TOTAL = """
id: stubbedTotal
func: [step, [5], rv]
init: {state.flags.count: 40}
stubs:
- stubbedFunc: total
  retValName: r
  assignSteps:
  - assign: {r: 70}
assert:
  expressions:
  - rv == 110
  - state.flags.ready == 1
"""


class BitFieldTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-bitfields-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.source = self.download_program(PROGRAM)
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        SimulatorTestCase.tearDown(self)

    def test_init_assert_and_a_test_points_log_of_bit_fields(self):
        results = connect.StrVector()
        self.runner.queltCpp(STEP % self.source, results, False)
        result = self.runner.getTestResults()
        self.assertFalse(result.isError(), result.toString())
        self.assertEqual("1", self.runner.getHostVars().getValue("${_rv}"))
        points = result.getTestPointResults(True)
        self.assertEqual(1, points.size())
        names = connect.StrVector()
        values = connect.StrVector()
        connect.CTestPointResult.cast(points.get(0)).getLogResult(True).getLog(
            names, values, connect.CLogResult.E_SECTION_BEFORE_ASSIGN)
        self.assertEqual(["state.flags.count", "state.flags.level"], list(names))
        # 1023 + 5 - 3 in ten bits.
        self.assertTrue(values[0].startswith("1 ("), values[0])
        self.assertTrue(values[1].startswith("-3 ("), values[1])

    def test_a_failed_assert_on_a_bit_field_says_so(self):
        self.runner.queltCpp("func: [step, [1], rv]\ninit: {state.flags.count: 3}\n"
                             "assert: {expressions: [state.flags.count == 5]}")
        result = self.runner.getTestResults()
        self.assertTrue(result.isError())
        self.assertIn("state.flags.count == 5", result.toString())

    def test_a_variadic_function_is_called_and_stubbed(self):
        self.runner.queltCpp("func: [total, [3, 10, -2, 300], rv]")
        self.assertEqual("308", self.runner.getHostVars().getValue("${_rv}"))
        self.runner.queltCpp(STUBBED_TOTAL)
        result = self.runner.getTestResults()
        self.assertFalse(result.isError(), result.toString())
        self.assertEqual("110", self.runner.getHostVars().getValue("${_rv}"))

    def test_a_test_case_modifies_and_evaluates_bit_fields(self):
        ctrl = connect.CTestCaseController(self.cmgr, "step", "ret")
        ctrl.createParameter(0, "by", "2")
        self.assertTrue(ctrl.init())
        ctrl.modify("state.flags.level", "17")
        ctrl.modify("state.flags.count", "1023")
        self.assertEqual("-15", ctrl.evaluate("state.flags.level"))
        ctrl.run()
        self.assertTrue(ctrl.waitUntilStopped(0, 10))
        self.assertEqual(connect.DuvalinkTest.stateEnded, ctrl.getStatus())
        # 1023 + 2 - 15 in ten bits.
        self.assertEqual("1010", ctrl.evaluate("ret"))
        self.assertEqual("1", ctrl.evaluate("state.flags.ready"))
        ctrl.destroy()


if __name__ == "__main__":
    unittest.main()
