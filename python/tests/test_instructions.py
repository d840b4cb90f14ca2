"""Decoded instructions through velmora.connect: walk a function's
instructions by its address range, follow its calls, and keep using code
information, iterators and instructions after the loader let them go."""

import ctypes
import unittest

from velmora import connect

from simsupport import SimulatorTestCase, live_eclipse_roots

# twice follows main in the code, so main's range ends where twice starts.
PROGRAM = """int total;
int square(int x)
{
    return x * x;
}
int main(void)
{
    int i;
    for (i = 0; i < 3; i++) {
        total = total + square(i);
    }
    return total;
}
void after(void)
{
}
"""

MONITOR = connect.DuvalinkDebug.fMonitor


class InstructionsTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-instructions-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.download_program(PROGRAM)
        self.data = connect.CDataController2(self.cmgr)
        self.soc = connect.CSOCCodeInfo()
        self.code_info = self.soc.loadCodeInfo(self.data, "")

    def tearDown(self):
        self.code_info = None
        self.soc = None
        self.data = None
        SimulatorTestCase.tearDown(self)

    def address_of(self, function):
        return self.data.evaluate(MONITOR, "(unsigned)&" + function).getInt()

    def main_iter(self, code_info):
        start = self.address_of("main")
        return connect.CInstructionIter(code_info, start, self.address_of("after") - start)

    def test_walk_main_by_its_address_range(self):
        iterator = self.main_iter(self.code_info)
        instructions = []
        while iterator.hasNext():
            instructions.append(iterator.next())
        texts = [instruction.getOpCode() for instruction in instructions]
        self.assertTrue(texts[0].startswith("enter "), texts)
        self.assertEqual("ret", texts[-1])
        self.assertEqual(self.address_of("main"), instructions[0].getAddress())
        calls = [instruction for instruction in instructions if instruction.isCall()]
        self.assertEqual([self.address_of("square")], [call.getJumpTarget() for call in calls])
        self.assertTrue(calls[0].isFlowDirectJump())
        loads = [instruction for instruction in instructions if instruction.isReadAccess()]
        self.assertTrue(loads)
        self.assertTrue(all(load.getMemAccessSize() == 4 for load in loads))
        self.assertTrue(any(instruction.isConditional() for instruction in instructions))
        self.assertTrue(instructions[0].toString().startswith("CInstruction:\n  address: %x\n" %
                                                              self.address_of("main")))
        self.assertRaises(IndexError, iterator.next)
        self.assertRaises(IOError, iterator.branch, self.address_of("after") + 8)

    def test_flag_constants(self):
        self.assertEqual(0x40, connect.SInstruction.flRead)
        self.assertEqual(3, connect.SInstruction.flFlowMask)
        self.assertEqual(0x10, connect.SInstruction.flRelative)

    def test_items_after_release_and_after_the_loader_is_gone(self):
        iterator = self.main_iter(self.code_info)
        first = iterator.next()
        text = first.getOpCode()
        self.soc.release()
        self.assertRaises(ValueError, self.soc.getCodeInfo, "")
        self.assertEqual(text, first.getOpCode())
        self.assertEqual(text, self.code_info.getInstructionAtAddress(self.address_of("main")).getOpCode())
        self.assertEqual(self.address_of("main") + 8, iterator.next().getAddress())
        self.soc = None
        iterator.branch(self.address_of("main"))
        self.assertEqual(text, iterator.peek().getOpCode())
        self.assertRaises(IndexError, self.code_info.getInstructionAtIndex, -1)
        self.assertRaises(IndexError, self.code_info.getInstructionAtIndex, self.code_info.getInstructionCount())
        self.code_info = None
        iterator = None
        self.assertEqual(text, first.getOpCode())
        self.assertEqual(1, live_eclipse_roots(self.lib))
        first = None
        self.assertEqual(0, live_eclipse_roots(self.lib))

    def test_a_failing_reload_leaves_the_earlier_code_info(self):
        e_fail = ctypes.c_int32(-0x7FFFBFFB)  # 0x80004005
        self.lib.DuvalinkSim_FailNext(b"DuvalinkEclipse::GetGlobals", e_fail, b"")
        self.assertRaises(Exception, self.soc.loadCodeInfo, self.data, "")
        kept = self.soc.getCodeInfo("")
        self.assertEqual(0, kept.getIndexForAddress(kept.getInstructionAtIndex(0).getAddress()))


if __name__ == "__main__":
    unittest.main()
