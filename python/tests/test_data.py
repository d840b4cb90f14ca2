"""Breakpoints, memory, typed values, expressions and registers on the
simulated target through velmora.connect: stop on a line, read a local and a
global, change one and let the program compute with it."""

import threading
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

# Line numbers matter: the tests stop on line 6.
PROGRAM = """int total;
int table[4];
int accumulate(int step)
{
    int local = step * 2;
    total = total + local;
    return total;
}
int main(void)
{
    int i;
    for (i = 0; i < 4; i++) {
        table[i] = i;
        accumulate(i);
    }
    return total;
}
"""

MONITOR = connect.DuvalinkDebug.fMonitor



class DataTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-data-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.source = self.download_program(PROGRAM)
        self.execution = connect.CExecutionController(self.cmgr)
        self.breakpoints = connect.CBreakpointController(self.cmgr)
        self.data = connect.CDataController(self.cmgr)

    def tearDown(self):
        del self.data
        del self.breakpoints
        del self.execution
        SimulatorTestCase.tearDown(self)

    def test_stop_on_a_line_read_change_and_continue(self):
        self.assertEqual(0, self.breakpoints.setBP(6, "prog.c", 2))  # the second pass: step 1
        self.execution.run(connect.CExecutionController.TOUT_10s)
        self.assertTrue(self.execution.getCPUStatus().isStopReasonBP())
        self.assertEqual(2, self.data.evaluate(MONITOR, "local").getInt())
        self.assertEqual("0", self.data.evaluate(MONITOR, "total").getResult())
        self.assertEqual("100", self.data.modify(MONITOR, "local", "100"))
        self.assertEqual(0, self.breakpoints.deleteBP("prog.c", 6))
        self.execution.run(connect.CExecutionController.TOUT_10s)
        # 0 + 100 (changed from 2) + 4 + 6
        self.assertEqual(110, self.data.evaluate(MONITOR, "total").getInt())

    def test_values_memory_and_registers_as_scripts_use_them(self):
        self.breakpoints.setBP("accumulate", 3, "")
        self.execution.run(connect.CExecutionController.TOUT_10s)
        # Records kept from temporaries and containers.
        value_type = self.data.evaluate(MONITOR, "table[1] + step").getType()
        self.assertEqual((connect.SType.tSigned, 32), (value_type.m_byType, value_type.m_byBitSize))
        self.assertEqual("0x3", connect.CDataController(self.cmgr).evaluate(MONITOR, "table[1] + step,h").getResult())
        block = self.data.readMemory(MONITOR, 0, self.data.evaluate(MONITOR, "&table[0]").getAddress().m_aAddress, 8, 1)
        first = block[4]
        del block
        self.assertEqual((1, 16), (first, 8 + 8))
        self.assertEqual(4, self.data.getMemoryAreaBytesPerMAU(1))
        self.assertEqual(0, self.data.getDefaultEndian())
        self.assertTrue(self.data.canAccessMemory().canRead())
        self.assertEqual(connect.CCPUInfo.cpu_ARM, self.data.getCPUInfo().m_wCPU)
        self.data.writeRegister(MONITOR, "r4", connect.CValueType(32, 77))
        self.assertEqual(77, self.data.readRegister(MONITOR, "r4").getLong())
        self.data.writeRegister(connect.DuvalinkDebug.fSFR, "GPIO_OUT", connect.CValueType(32, 5))
        self.assertEqual("5", self.data.evaluate(MONITOR, "GPIO_OUT").getResult())
        # Typed values built by scripts.
        self.assertEqual("A", connect.CValueType(8, 65).getResult(connect.CValueType.EChar))
        self.assertEqual(44, connect.CValueType(8, 300).getInt())
        self.assertAlmostEqual(2.5, connect.CValueType(2.5).getDouble())
        # Another thread reads too.
        seen = []
        worker = threading.Thread(target=lambda: seen.append(self.data.evaluate(MONITOR, "step").getInt()))
        worker.start()
        worker.join()
        self.assertEqual([2], seen)

    def test_a_negative_text_of_an_unsigned_type_is_written_as_read(self):
        # As strtoul reads it in 32 bits: negated there.
        for bits, text, written in [(32, "-5", 0xFFFFFFFB), (32, "-0x10", 0xFFFFFFF0), (32, "-4294967295", 1),
                                    (32, "-4294967296", 0xFFFFFFFF)]:
            unsigned = connect.SType()
            unsigned.m_byType, unsigned.m_byBitSize = connect.SType.tUnsigned, bits
            self.data.writeRegister(MONITOR, "r4", connect.CValueType(unsigned, text))
            self.assertEqual(written, self.data.readRegister(MONITOR, "r4").getLong(), (bits, text))

    def test_batches_and_errors(self):
        total = self.data.evaluate(MONITOR, "&total")
        self.assertEqual((connect.SType.tAddress, 32), (total.getType().m_byType, total.getType().m_byBitSize))
        self.assertRaises(IOError, total.getInt)
        address = total.getAddress().m_aAddress
        self.assertEqual(0, total.getAddress().m_iArea)
        header = connect.SBatchAccessHeader()
        items = connect.VectorBatchAccessItem()
        item = connect.SBatchAccessItem()
        item.m_bySize = 4
        item.m_aAddress = address
        items.append(item)
        results = connect.VectorBatchAccessResult()
        self.assertRaises(ValueError, self.data.batchAccess, 0, header, items, results)  # count 0, one item
        header.m_dwNumItems = 1
        self.assertTrue(self.data.batchAccess(0, header, items, results))
        kept = results[0]
        del results
        self.assertEqual(connect.SBatchAccessItemResult.resOK, kept.m_byResult)
        self.assertRaises(SyntaxError, self.data.evaluate, MONITOR, "nosuch + 1")
        self.assertRaises(IOError, self.data.readRegister, MONITOR, "nosuch")
        self.assertRaises(IOError, self.breakpoints.setBP, "nosuch")
        self.assertRaises(ValueError, connect.CValueType, connect.SType(), "1")
        self.assertEqual(1, self.breakpoints.deleteBP("accumulate"))


# The loop's program compares d with its own 0.1 (line 6) and stops after
# it on a breakpoint (line 7).
DOUBLE_PROGRAM = """double d;
int same;
int main(void)
{
    while (1) {
        same = d == 0.1;
        same = same + 0;
    }
    return 0;
}
"""


class DoubleValueTest(SimulatorTestCase):
    """A Python float written to a C double keeps its precision: the target
    compares it equal to its own 0.1."""

    FOLDER_PREFIX = "velm-py-double-"

    def test_a_python_float_written_to_a_double(self):
        self.download_program(DOUBLE_PROGRAM)
        data = connect.CDataController(self.cmgr)
        execution = connect.CExecutionController(self.cmgr)
        connect.CBreakpointController(self.cmgr).setBP(7, "prog.c")
        kind = data.evaluate(MONITOR, "d").getType()
        self.assertEqual((connect.SType.tFloat, 64), (kind.m_byType, kind.m_byBitSize))
        address = data.evaluate(MONITOR, "&d").getAddress().m_aAddress
        zero = connect.CValueType(kind, connect.SValue())
        makers = [
            ("with the variable's type", lambda: connect.CValueType(kind, 0.1)),
            ("with no type", lambda: connect.CValueType(0.1)),
        ]
        for name, make in makers:
            data.writeValue(MONITOR, 0, address, zero)
            execution.run(connect.CExecutionController.TOUT_10s)
            self.assertEqual(0, data.evaluate(MONITOR, "same").getInt(), name)
            data.writeValue(MONITOR, 0, address, make())
            self.assertEqual(0.1, data.evaluate(MONITOR, "d").getDouble(), name)
            self.assertEqual(1, data.evaluate(MONITOR, "d == 0.1").getInt(), name)
            execution.run(connect.CExecutionController.TOUT_10s)
            self.assertTrue(execution.getCPUStatus().isStopReasonBP(), name)
            self.assertEqual(1, data.evaluate(MONITOR, "same").getInt(), name)


if __name__ == "__main__":
    unittest.main()
