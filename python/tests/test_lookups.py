"""Names, addresses and source lines of a program in the simulated target
through velmora.connect's address controller, and the search for a test
point's line in the source, locally and on the IDE's host."""

import os
import unittest

from velmora import connect

import simsupport
from simsupport import SimulatorTestCase

PROGRAM = """int counter;

int square(int x)
{
    return x * x; // TID: sq
}

int main(void)
{
    counter = square(3);
    return counter;
}
"""

Desc = connect.CLineDescription
Debug = connect.DuvalinkDebug


class LookupsTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-lookups-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.source = self.download_program(PROGRAM)
        self.addr = connect.CAddressController(self.cmgr)

    def tearDown(self):
        del self.addr
        SimulatorTestCase.tearDown(self)

    def test_names_addresses_and_lines(self):
        square = self.addr.getFunctionAddress("square")
        self.assertEqual(0, square.getMemArea())
        self.assertIn("CMemAddress:\n  memArea: 0\n  address: ", square.toString())
        info = self.addr.getSymbolInfo(Debug.gafVariables, "counter")
        self.assertEqual(4, info.getSizeMAUs())
        self.assertEqual(connect.SType.tSigned, info.getMType().m_byType)
        self.assertEqual(0x10008, self.addr.getLabelAddress("_halt").getAddress())
        self.assertEqual(info.getAddress(), self.addr.getExpressionAddress("counter").getAddress())
        self.assertEqual("square", self.addr.getSymbolAtAddress(Debug.sFunctions, 0, square.getAddress()))
        self.assertEqual("square", self.addr.getAnySymbolAtAddress(Debug.sFunctions, 0, square.getAddress() + 8,
                                                                   Debug.sScopeNarrow))
        names = connect.StrVector()
        kinds = connect.IntVector()
        self.addr.getFunctionNames(connect.AddressVector([square.getAddress(), 0x10008, 0xABC0]), names, kinds)
        self.assertEqual(["square", "_halt", "0xabc0"], list(names))
        self.assertEqual([Debug.sFunctions, Debug.sLabels, Debug.sConstants], list(kinds))
        addresses = self.addr.getAddressOfSourceLine(self.source, 5)
        self.assertEqual(1, len(addresses))
        location = self.addr.getSourceLineAtAddress(addresses[0])
        self.assertEqual(self.source, location.getFileName())
        self.assertEqual(5, location.getLineNumber())
        self.assertEqual(0, len(self.addr.getAddressOfSourceLine(self.source, 2)))
        self.assertEqual("", self.addr.getSourceLineAtAddress(0x10008).getFileName())
        self.assertEqual(4, self.addr.getCodeArea(True))

    def test_code_area_follows_the_cpu_family(self):
        self.assertEqual(0, simsupport.set_cpu_family(self.lib, self.pid, connect.CCPUInfo.cpu_PowerPC))
        self.assertEqual(1, self.addr.getCodeArea(True))
        self.assertEqual(0, self.addr.getCodeArea(False))

    def test_symbol_not_found_and_bad_arguments(self):
        self.assertRaises(ValueError, self.addr.getFunctionAddress, "counter")
        try:
            self.addr.getVariableAddress("nosuch")
            self.fail("no exception")
        except ValueError as e:
            self.assertIn("Symbol 'nosuch' not found!", str(e))
        self.assertRaises(OverflowError, self.addr.getAnySymbolAtAddress, Debug.sFunctions, 0, -1, Debug.sScopeExact)
        self.assertRaises(TypeError, self.addr.getFunctionNames, ["x"], connect.StrVector(), connect.IntVector())

    def test_source_location_locally_and_on_the_host(self):
        self.assertEqual(0, simsupport.set_host_folder(self.lib, self.pid, self.folder))
        for where in (Desc.ELocalHost, Desc.ECorvaneHost):
            by_id = Desc(Desc.E_RESOURCE_FUNCTION, "square", 0, True, 0, Desc.E_SEARCH_COMMENT,
                         Desc.E_MATCH_TEST_POINT_ID, "", 0, where)
            found = self.addr.getSourceLocation(by_id, "sq")
            self.assertEqual(self.source, found.getFileName())
            self.assertEqual(5, found.getLineNumber())
            by_regex = Desc(Desc.E_RESOURCE_FILE, self.source, 0, True, 0, Desc.E_SEARCH_CODE, Desc.E_MATCH_REG_EX,
                            r"return \w+;", 0, where)
            self.assertEqual(11, self.addr.getSourceLocation(by_regex).getLineNumber())
        self.assertIn("lineNumber: 11", self.addr.getSourceLocation(by_regex).toString())
        self.assertIn("sourceLocation: 1\n", by_regex.toString())
        self.assertEqual(Desc.ELocalHost, Desc(Desc.E_RESOURCE_FILE, "a.c", 0, False, 0, Desc.E_SEARCH_ANY,
                                               Desc.E_MATCH_PLAIN, "", 0).getFileLocation())
        bad = Desc(Desc.E_RESOURCE_FILE, self.source, 0, True, 0, Desc.E_SEARCH_ANY, Desc.E_MATCH_REG_EX, "(", 0)
        self.assertRaises(ValueError, self.addr.getSourceLocation, bad, "tp")
        outside = Desc(Desc.E_RESOURCE_FILE, "../x.c", 0, True, 0, Desc.E_SEARCH_ANY, Desc.E_MATCH_PLAIN, "x", 0,
                       Desc.ECorvaneHost)
        self.assertRaises(IOError, self.addr.getSourceLocation, outside)
        self.assertEqual("TID: ", connect.CAddressController.getTestPointIdPrefix())


if __name__ == "__main__":
    unittest.main()
