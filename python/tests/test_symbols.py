"""The symbol catalogue through velmora.connect: functions with a call
through a pointer, the partitions, the plug-in objects of CDataController2
read after release, and the records as scripts build them."""

import gc
import os
import unittest

from velmora import connect

import simsupport
from simsupport import SimulatorTestCase

APP = """int twice(int v);
int (*handler)(int);
int apply(int v)
{
    int doubled = handler(v);
    return doubled + twice(v);
}
int main(void)
{
    handler = twice;
    return apply(4);
}
"""

UTIL = """#define SCALE 2
int twice(int v)
{
    return v * SCALE;
}
"""

Eclipse = connect.DuvalinkEclipse


class SymbolsTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-symbols-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.write_source("app.c", APP)
        self.write_source("util.c", UTIL)
        loader = connect.CLoaderController(self.cmgr)
        for name in ("app.c", "util.c"):
            loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(self.folder, name),
                                     False, "")
        self.assertEqual(0, loader.download())
        self.data = connect.CDataController(self.cmgr)
        self.data2 = connect.CDataController2(self.cmgr)

    def tearDown(self):
        del self.data
        del self.data2
        gc.collect()
        self.assertEqual(0, simsupport.live_eclipse_roots(self.lib))
        SimulatorTestCase.tearDown(self)

    def twice_address(self):
        globals_ = self.data2.getGlobals(Eclipse.gvfFunctions | Eclipse.gvfPartitionSpecify, 1)
        try:
            return globals_.Functions().at(0).Address()
        finally:
            self.data2.release(globals_)

    def test_functions_with_a_call_through_a_pointer(self):
        functions = connect.FunctionVector()
        self.data.getFunctions(0, functions)
        self.assertEqual(["apply", "main"], [f.getName() for f in functions])
        apply = functions[0]
        self.assertEqual("\"app.c#\"apply,,app.c", apply.getQualifiedName())
        self.assertEqual(["v"], [p.getName() for p in apply.getParameters()])
        self.assertEqual(["doubled"], [v.getName() for v in apply.getLocalVars()])
        calls = connect.AddressVector()
        apply.getCallsFromFunction(calls)
        self.assertEqual([self.twice_address()], list(calls))

        globals_ = self.data2.getGlobals(Eclipse.gvfFunctions, 0)
        callees = globals_.Functions().at(0).Callees()
        self.assertEqual(2, callees.size())
        self.assertEqual([False, True], [callees.at(i).DirectCall() for i in range(2)])
        self.assertEqual(self.twice_address(), callees.at(1).Callee())
        self.assertIsNone(callees.at(2))
        self.data2.release(globals_)

        symbols = connect.StrVector()
        self.data.getSymbols(connect.CDataController.estFunctions, symbols, connect.CDataController.PARTITION_DEFAULT)
        self.assertEqual(["apply", "main"], list(symbols))
        self.assertRaises(ValueError, self.data.getSymbols, 7, symbols)

    def test_partitions_and_their_symbols(self):
        paths = connect.StrVector()
        names = connect.StrVector()
        self.data.getPartitions(paths, names)
        self.assertEqual(["app.c", "util.c"], list(names))
        self.assertEqual([self.folder + os.sep] * 2, list(paths))
        macro_names = connect.StrVector()
        values = connect.StrVector()
        self.data.getMacros(1, macro_names, values)
        self.assertEqual((["SCALE"], ["2"]), (list(macro_names), list(values)))

        configuration = self.data2.getConfiguration(0)
        partitions = configuration.Partitions()
        self.assertEqual(["app.c", "util.c"], [partitions.at(i).Name() for i in range(partitions.size())])
        self.data2.release(configuration)

    def test_plugin_objects_read_after_release(self):
        globals_ = self.data2.getGlobals(Eclipse.gvfFunctions | Eclipse.gvfTypes, 0)
        functions = globals_.Functions()
        apply = functions.at(0)
        parameters = apply.Parameters()
        type_item = globals_.Types().at(0)
        descriptor = type_item.Type()
        self.data2.release(globals_)
        # A second release ends no further claim.
        self.data2.release(globals_)
        del globals_, functions
        gc.collect()
        self.assertEqual(1, simsupport.live_eclipse_roots(self.lib))
        self.assertEqual("apply", apply.Name())
        self.assertEqual("v", parameters.at(0).Name())
        self.assertEqual(connect.IVariable.tSimple, parameters.at(0).Type())
        self.assertEqual(type_item.TypeName(), "void")
        self.assertEqual(connect.SType2.t2Regular, descriptor.m_byType2)
        del apply, type_item
        self.assertEqual(1, simsupport.live_eclipse_roots(self.lib))
        del parameters, descriptor
        gc.collect()
        self.assertEqual(0, simsupport.live_eclipse_roots(self.lib))

    def test_records_as_scripts_build_them(self):
        variable = connect.CVariable("n", "\"a.c#\"n", "int", 4, connect.IVariable.tArray)
        self.assertEqual(connect.IVariable.tArray, variable.getTypeAsEnum())
        self.assertEqual(4, variable.getSize())
        composite = connect.CVariable("s", "s", "struct s", 0, 8, connect.IVariable.tStruct, "main", 0x20000000)
        self.assertEqual("main", composite.getScope())
        descriptor = connect.SType2()
        self.assertEqual((0, 0, 0, 0), (descriptor.m_byType, descriptor.m_byType2, descriptor.m_dw1,
                                        descriptor.m_dw2))
        descriptor.m_byType2 = connect.SType2.t2Class
        descriptor.m_dw1 = 3
        self.assertEqual(3, connect.CType("class c", descriptor).getType().m_dw1)
        self.assertEqual(-1, connect.CDataController.PARTITION_DEFAULT)
        self.assertEqual(-2, connect.CDataController.PARTITION_CURRENT)
        self.assertEqual(0x200000, Eclipse.gvfPartitionCurrent)


if __name__ == "__main__":
    unittest.main()
