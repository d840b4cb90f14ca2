"""The guide's blocks, run as written on the simulator: a firmware-style wait
for the UART's ready bit, which the simulated port never sets, passes once the
test sets the bit in its init and runs into the time-out without it; and the
README's loop that reads each assertion's expression and values from a
result, whose toUIString ends in the empty mapping."""
from __future__ import print_function

import os
import re
import textwrap
import unittest

from velmora import connect

from simsupport import README, ROOT, SimulatorTestCase, readme_block

SIM_README = os.path.join(ROOT, "duvalink", "sim", "README.md")

FIRMWARE = """#define UART_DATA (*(volatile unsigned char *)0x40000200)
#define UART_STATUS (*(volatile unsigned char *)0x40000201)
#define TX_READY 0x20

int uart_send(char c)
{
    while ((UART_STATUS & TX_READY) == 0) {
    }
    UART_DATA = c;
    return 1;
}

int twice(int x)
{
    return 2 * x;
}

int main(void)
{
    return 0;
}
"""


def read(path):
    with open(path) as text:
        return text.read()


def sim_readme_test():
    """The test of the simulator README's register guide, as YAML text of one
    test specification."""
    blocks = [block for block in re.findall(r"```yaml\n(.*?)```", read(SIM_README), re.S)
              if "send-waits-for-ready" in block]
    assert len(blocks) == 1, blocks
    return textwrap.dedent(re.sub(r"^- ", "  ", blocks[0], flags=re.M))


class GuideTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-guide-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(FIRMWARE, "uart.c")
        self.runner = connect.CTestCase(self.cmgr)

    def tearDown(self):
        del self.runner
        SimulatorTestCase.tearDown(self)

    def test_the_ready_bit_set_in_init_lets_the_wait_end(self):
        spec = connect.CTestSpecification.parseTestSpec(sim_readme_test())
        self.runner.runTest(spec, connect.StrVector())
        result = self.runner.getTestResults()
        self.assertFalse(result.isError(), result.toUIString())
        self.assertEqual("1", self.runner.getHostVars().getValue("${_rv}"))

    def test_without_the_bit_the_wait_spins_until_the_time_out(self):
        spec = connect.CTestSpecification.parseTestSpec(sim_readme_test())
        spec.removeValue(connect.CTestSpecification.E_SECTION_INIT)
        spec.setTagValue(connect.CTestSpecification.E_SECTION_TIMEOUT, "300")
        with self.assertRaises(Exception) as raised:
            self.runner.runTest(spec, connect.StrVector())
        self.assertIn("Test didn't end within its test time-out!", str(raised.exception))

    def test_the_readme_reads_each_assertion_with_its_values(self):
        self.runner.queltCpp("func: [twice, [3], rv]\nassert: {expressions: ['rv == 6', 'rv + 1 == x']}\n"
                             "locals: {x: int}\ninit: {x: 5}", connect.StrVector())
        printed = []
        names = {
            "connect": connect,
            "runner": self.runner,
            "print": lambda *args: printed.append(args),
        }
        exec(compile(readme_block("getSubexpressions"), README, "exec"), names)
        self.assertEqual([("rv == 6", False, [("rv", "6 (0x6)")]),
                          ("rv + 1 == x", True, [("rv", "6 (0x6)"), ("rv + 1", "7 (0x7)"), ("x", "5 (0x5)")])],
                         [(expression, is_error, sorted(values)) for expression, is_error, values in printed])
        text = self.runner.getTestResults().toUIString()
        self.assertIn("Assert expression error:\nrv + 1 == x\n", text)
        self.assertTrue(text.endswith("{}\n"), text)
        del names


if __name__ == "__main__":
    unittest.main()
