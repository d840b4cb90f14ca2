"""Plug-in data through velmora.connect: a composite of a struct of arrays,
the peripheral registers, register descriptions and the disassembly of a
function, and plug-in objects read after release."""

import gc
import unittest

from velmora import connect

from simsupport import SimulatorTestCase, fill_next_text_buffer, live_eclipse_roots

# Line numbers matter: the disassembly test reads lines 5 to 8.
PROGRAM = """struct rec { int a[4]; short s; };
struct rec box = { { 1, 2, 3, 4 }, 7 };
int scalar = 5;
int square(int x)
{
    return x * x;
}
int main(void)
{
    scalar = square(scalar);
    return 0;
}
struct mix { char tag; double ratio; long long count; short s; };
struct mix mixes[2] = { { 'a', 0.5, 1, 2 }, { 'm', 0.75, -5000000000, -7 } };
"""

ACCESS = 0


class PluginDataTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-plugindata-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.source = self.download_program(PROGRAM)
        self.data = connect.CDataController2(self.cmgr)

    def tearDown(self):
        del self.data
        gc.collect()
        self.assertEqual(0, live_eclipse_roots(self.lib))
        SimulatorTestCase.tearDown(self)

    def test_composite_of_a_struct_of_arrays(self):
        root = self.data.evaluateComposite(ACCESS, "box", True, -1)
        self.assertEqual("struct rec", root.getVariable().getType())
        members = connect.VectorDataComposite()
        root.getChildren(members)
        self.assertEqual(["box.a", "box.s"], [m.getVariable().getQualifiedName() for m in members])
        elements = connect.VectorDataComposite()
        members[0].getChildren(elements)
        self.assertEqual(["box.a[0]", "box.a[1]", "box.a[2]", "box.a[3]"],
                         [e.getVariable().getName() for e in elements])
        self.assertEqual([1, 2, 3, 4], [e.getValue().getInt() for e in elements])
        self.assertEqual(7, members[1].getValue().getInt())
        unevaluated = self.data.evaluateComposite(ACCESS, "box", False, 2)
        self.assertFalse(unevaluated.isValueSet())
        self.assertRaises(AttributeError, unevaluated.getValue)
        self.assertRaises(ValueError, self.data.evaluateComposite, ACCESS, "nosuch", True, -1)

    def test_composite_of_records_with_double_and_long_long_members(self):
        # As gcc -m32 lays them out: members at 0, 4, 12 and 20, 24 bytes a record.
        root = self.data.evaluateComposite(ACCESS, "mixes", True, -1)
        self.assertEqual(48, root.getVariable().getNumBytes())
        elements = connect.VectorDataComposite()
        root.getChildren(elements)
        second = elements[1]
        del root, elements
        members = connect.VectorDataComposite()
        second.getChildren(members)
        self.assertEqual(["mixes[1].tag", "mixes[1].ratio", "mixes[1].count", "mixes[1].s"],
                         [m.getVariable().getQualifiedName() for m in members])
        self.assertEqual([1, 8, 8, 2], [m.getVariable().getNumBytes() for m in members])
        self.assertEqual(ord("m"), members[0].getValue().getInt())
        self.assertEqual(0.75, members[1].getValue().getDouble())
        self.assertEqual(-5000000000, members[2].getValue().getLong())
        self.assertEqual(-7, members[3].getValue().getInt())
        offsets = connect.CDataController(self.cmgr)
        self.assertEqual(44, offsets.evaluate(ACCESS, "(char *)&mixes[1].s - (char *)mixes").getInt())
        del offsets

    def test_peripheral_registers_both_forms(self):
        sfrs = self.data.getCPUSFRs(connect.DuvalinkEclipse.gcsSFRs if hasattr(connect, "DuvalinkEclipse") else 1)
        groups = sfrs.SFRs()
        names = []
        handles = {}
        for g in range(groups.size()):
            registers = groups.at(g).SFRs()
            for r in range(registers.size()):
                register = registers.at(r)
                names.append(register.Name())
                handles[register.Name()] = register.Handle()
        self.data.release(sfrs)
        self.assertEqual(9, len(names))
        word = connect.SType()
        word.m_byType = connect.SType.tUnsigned
        word.m_byBitSize = 32
        self.data.writeSFR(0, handles["GPIO_OUT"], connect.CValueType(word, 0x1234))
        for major, minor in ((9, 9), (9, 12)):
            self.lib.DuvalinkSim_SetIDEVersion(major, minor, 1)
            self.assertEqual(0x1234, self.data.readSFR(handles["GPIO_OUT"], word).getInt())
        bad = self.data.readSFR(99, word)
        self.assertTrue(bad.isError())
        self.assertEqual("No peripheral register has the handle 99.", bad.getResult())

    def test_register_descriptions(self):
        count = self.data.getTargetInfo().m_dwNumRegisters
        self.assertEqual(18, count)
        self.assertEqual("pc", self.data.getRegisterInfo(16).getName())
        self.assertRaises(IOError, self.data.getRegisterInfo, count)
        fill_next_text_buffer(self.lib)
        self.assertEqual("psw" + "#" * 13, self.data.getRegisterInfo(17).getName())

    def test_disassembly_of_a_function(self):
        block = self.data.getDisassembly(0, self.source, 4, 4)
        lines = block.Lines()
        texts = [lines.at(i).OpCode() for i in range(lines.size())]
        self.assertEqual("enter", texts[0])
        self.assertEqual("ret", texts[-1])
        first = connect.SDisassemblyLine(lines.at(0))
        self.assertEqual("square", first.functionName)
        self.assertEqual(4, first.lineNumber)
        self.assertEqual(8, first.length)
        self.data.release(block)
        main = self.data.getDisassembly(connect.DuvalinkEclipse.dfSymSymbols if hasattr(connect, "DuvalinkEclipse")
                                        else 1, self.source, 10, 1)
        calls = [main.Lines().at(i) for i in range(main.Lines().size()) if main.Lines().at(i).IsCall()]
        self.assertEqual(["square"], [call.OpCodeArgs() for call in calls])
        self.data.release(main)

    def test_items_read_after_release(self):
        block = self.data.getDisassembly(0, self.source, 4, 4)
        lines = block.Lines()
        line = lines.at(0)
        self.data.release(block)
        self.data.release(block)
        self.assertEqual(1, live_eclipse_roots(self.lib))
        self.assertEqual("enter", line.OpCode())
        self.assertEqual("ret", lines.at(lines.size() - 1).OpCode())
        self.assertEqual(lines.size(), block.Lines().size())
        del block, lines
        self.assertEqual("square", line.FunctionName())
        del line
        gc.collect()
        self.assertEqual(0, live_eclipse_roots(self.lib))
        sfrs = self.data.getCPUSFRs(1)
        register = sfrs.SFRs().at(0).SFRs().at(0)
        maps = register.ValueMaps()
        self.data.release(sfrs)
        del sfrs
        self.assertEqual("TIMER_CTRL", register.Name())
        self.assertEqual("RUN", maps.at(1).String())
        expression = self.data.getExpressionType(0, "box")
        self.data.release(expression)
        self.assertIsNotNone(expression.Expression())
        self.assertIsNone(self.data.getExpressionType(0, "nosuch"))


if __name__ == "__main__":
    unittest.main()
