"""The debug port through velmora.connect: the IDCODE read with one JTAG
scan, instruction and data scans, on-chip-debug registers, lines and the
tristate port, the scan records and constants, the connection library's
helpers, and a property tree walked with CPropertyWrapper."""

import unittest

from velmora import connect

import propertytest
import simsupport

IDCODE = 0x15674547


def word(data):
    return sum(value << (8 * index) for index, value in enumerate(data))


class JtagTest(simsupport.SimulatorTestCase):

    def test_one_scan_reads_the_idcode(self):
        data = connect.CDataController(self.cmgr)
        tdo = connect.VectorBYTE()
        data.jtagScan(connect.JTAG_flRTI_DR, 32, connect.VectorBYTE(), True, tdo)
        self.assertEqual(IDCODE, word(tdo))
        self.assertEqual(4, len(tdo))
        del data

    def test_an_instruction_scan_selects_the_data_register(self):
        data = connect.CDataController(self.cmgr)
        tdo = connect.VectorBYTE()
        data.jtagScan(connect.JTAG_flRTI_IR, 4, connect.VectorBYTE([8]), True, tdo)
        self.assertEqual([1], list(tdo))
        data.jtagScan(connect.JTAG_flRTI_DR, 32, connect.VectorBYTE([0x78, 0x56, 0x34, 0x12]), False, tdo)
        self.assertEqual([1], list(tdo))
        data.jtagScan(connect.JTAG_flRTI_DR, 32, connect.VectorBYTE(), True, tdo)
        self.assertEqual(0x12345678, word(tdo))

        # TRST low brings IDCODE back.
        data.setJtagLine(connect.lJTAG_TRST, 0)
        data.jtagScan(connect.JTAG_flRTI_DR | connect.JTAG_flTestLogicReset_RTI, 32, connect.VectorBYTE(), True, tdo)
        self.assertEqual(IDCODE, word(tdo))
        del data

    def test_ocd_registers_and_the_tristate_port(self):
        data = connect.CDataController(self.cmgr)
        data.writeOCDRegister(5, 64, connect.VectorBYTE([1, 2, 3, 4, 5, 6, 7, 8]))
        back = connect.VectorBYTE()
        data.readOCDRegister(5, 64, back)
        self.assertEqual([1, 2, 3, 4, 5, 6, 7, 8], list(back))

        data.setOcdPortTristate(True)
        with self.assertRaises(IOError) as caught:
            data.readOCDRegister(5, 64, back)
        self.assertIn("The OCD port is tristate. / Read from OCD register failed!", str(caught.exception))
        self.assertRaises(IOError, data.jtagScan, connect.JTAG_flRTI_DR, 32, connect.VectorBYTE(), True, back)
        data.setOcdPortTristate(False)
        data.readOCDRegister(0, 32, back)
        self.assertEqual([0, 0, 0, 0], list(back))
        with self.assertRaises(IOError) as caught:
            data.readOCDRegister(9, 32, back)
        self.assertIn("The OCD has no register 9.", str(caught.exception))
        del data

    def test_short_buffers_raise_before_the_call(self):
        data = connect.CDataController(self.cmgr)
        tdo = connect.VectorBYTE([7])
        with self.assertRaises(IndexError) as caught:
            data.jtagScan(connect.JTAG_flRTI_DR, 9, connect.VectorBYTE([1]), True, tdo)
        self.assertIn("Invalid input data size!", str(caught.exception))
        self.assertEqual([7], list(tdo))
        with self.assertRaises(ValueError) as caught:
            data.writeOCDRegister(0, 0xFFFFFFFF, connect.VectorBYTE([1]))
        self.assertIn("536870912", str(caught.exception))
        self.assertRaises(OverflowError, data.setJtagLine, connect.lJTAG_TCK, 256)
        del data

    def test_records_constants_and_service_ids(self):
        head = connect.SScan_IN()
        self.assertEqual([0, 0, 0], [head.m_dwFlags, head.m_dwScanFlags, head.m_dwNumBits])
        head.m_dwNumBits = 9
        self.assertEqual(2, connect.Scan_IN_Size(head))
        self.assertEqual(2, connect.Scan_OUT_Size(head))
        head.m_dwScanFlags = connect.JTAG_flIgnoreTDI
        self.assertEqual(0, connect.Scan_IN_Size(head))
        self.assertEqual(2, connect.Scan_OUT_Size(head))
        head.m_dwScanFlags = connect.JTAG_flIgnoreTDO
        head.m_dwNumBits = 0xFFFFFFFF
        self.assertEqual(0x20000000, connect.Scan_IN_Size(head))
        self.assertEqual(0, connect.Scan_OUT_Size(head))
        head.m_wDRPostfix = 0xFFFF
        self.assertEqual(0xFFFF, head.m_wDRPostfix)
        self.assertRaises(OverflowError, setattr, head, "m_wIRPrefix", 0x10000)

        line = connect.SLine_IN()
        line.m_dwLine = connect.lOCD_TRISTATE
        line.m_dwState = 1
        self.assertEqual((0, 9, 1), (line.m_dwFlags, line.m_dwLine, line.m_dwState))
        self.assertEqual(0, connect.SLine_OUT().m_dwState)
        self.assertEqual(0, connect.SScan_OUT().m_dwResult)

        constants = {
            "JTAG_SCAN_IR": 0, "JTAG_SCAN_DR": 1, "JTAG_SCAN_MASK": 1, "JTAG_EXIT_RTI": 0, "JTAG_EXIT_SDRS": 2,
            "JTAG_EXIT_P": 4, "JTAG_EXIT_MASK": 6, "JTAG_flRTI_IR": 0, "JTAG_flRTI_DR": 1, "JTAG_flSDRS_IR": 2,
            "JTAG_flSDRS_DR": 3, "JTAG_flP_IR": 4, "JTAG_flP_DR": 5, "JTAG_flInvertOrder": 8,
            "JTAG_flShortTDO_TDI": 16, "JTAG_flPAUSE_EXIT2": 32, "JTAG_flOverridePrePostFix": 256,
            "JTAG_flIgnoreTDI": 512, "JTAG_flIgnoreTDO": 1024, "JTAG_flTestLogicReset_RTI": 2048,
            "JTAG_flResetByTRSTPin": 1, "JTAG_flResetByTMS_RTI": 2, "lOCD_TRISTATE": 9, "lJTAG_TCK": 10,
            "lJTAG_TRST": 11, "lJTAG_TMS": 12, "lJTAG_TDI": 13, "lJTAG_TDO": 14,
        }
        for name, value in sorted(constants.items()):
            self.assertEqual(value, getattr(connect, name), name)

        for name in ("SERVICE_Scan", "SERVICE_Line"):
            self.assertIn("GUID *", repr(getattr(connect.cvar, name)), name)
            with self.assertRaises(AttributeError):
                setattr(connect.cvar, name, None)
        self.assertNotEqual(int(connect.cvar.SERVICE_Scan), int(connect.cvar.SERVICE_Line))

    def test_the_connection_librarys_helpers(self):
        self.assertEqual(5, connect.BitFieldOffs(5 << 20 | 0xFC0FFFFF))
        self.assertEqual(63, connect.BitFieldSize(0xFFFFFFFF))
        self.assertEqual(0, connect.BitFieldSize(0x03FFFFFF))
        for function, default in ((connect.PathSeparator, "."), (connect.ValueSeparator, ":"),
                                  (connect.OptionSeparator, "\n")):
            self.assertEqual(default, function("\0"))
            self.assertEqual("/", function("/"))


class PropertyTreeTest(unittest.TestCase):

    def walk(self, node, depth=0):
        lines = ["%s%s=%s" % ("  " * depth, node.Key(), node.Value())]
        for index in range(node.NumProperties()):
            lines.extend(self.walk(node.Property(index), depth + 1))
        return lines

    def test_walks_a_property_tree(self):
        root = connect.CPropertyWrapper(propertytest.propertyTree())
        self.assertTrue(root.IsValid())
        self.assertEqual(["Target=", "  CPU=core0", "    Family=PowerPC", "    Cores=2", "  Clock=80000000",
                          "  CPU=core1", "  Empty=", "  cpu=lower case"], self.walk(root))
        self.assertEqual("core0", root.PropertyValue("CPU"))
        self.assertEqual("PowerPC", root.Find("CPU").PropertyValue("Family"))
        self.assertFalse(root.Property(root.NumProperties()).IsValid())
        self.assertIsNone(root.Property(5).Key())
        self.assertIsNone(root.PropertyValue("Family"))

    def test_a_null_node_answers_nothing(self):
        null = connect.CPropertyWrapper(None)
        self.assertFalse(null.IsValid())
        self.assertIsNone(null.Key())
        self.assertIsNone(null.Value())
        self.assertEqual(0, null.NumProperties())
        self.assertFalse(null.Find("CPU").IsValid())
        self.assertIsNone(null.PropertyValue("CPU"))


if __name__ == "__main__":
    unittest.main()
