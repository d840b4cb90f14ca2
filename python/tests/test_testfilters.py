"""The per-core symbol catalogue and test filters as scripts use them: a
CTestGlobalsContainer refreshed from a simulated target of two cores (the
example program on one, a program of its own on the other), a
CTestFilterController refreshed from it, and the example's tests filtered
by function pattern and counted, with filters kept in a TestFilterVector."""
import ctypes
import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "target")
EXAMPLE_LIST = os.path.abspath(os.path.join(EXAMPLE, "app.lst"))
EXAMPLE_TESTS = os.path.abspath(os.path.join(EXAMPLE, "example_tests.yaml"))

BETA = """int b;
int beta(int x)
{
    return x * 2;
}
int main(void)
{
    b = beta(3);
    return b;
}
"""


def strings(vector):
    return list(vector)


def parsed_filter(text):
    test_filter = connect.CTestFilter()
    connect.CYAMLUtil.parseTestBase(text, test_filter)
    return test_filter


class TestFiltersTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-filters-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.assertEqual(0, self.lib.DuvalinkSim_SetCoreCount(ctypes.c_uint32(self.pid), ctypes.c_uint32(2)))
        self.mc = connect.CMulticoreConnectionMgr()
        self.mc.connectPrimaryCore([], os.path.join(self.folder, "ws.xjrf"), True, "py", "main")
        self.mc.connectCore(1, "c1")
        primary = connect.CLoaderController.DLIST_PRIMARY
        loader = self.mc.getCLoaderController("main")
        loader.clearDownloadList(primary)
        loader.addToDownloadList(primary, EXAMPLE_LIST, False, "")
        self.assertEqual(0, loader.download())
        self.download_program(BETA, "beta.c", self.mc.getConnectionMgr("c1"))
        self.globals = connect.CTestGlobalsContainer()

    def tearDown(self):
        self.globals = None
        self.mc.disconnectAll()
        self.mc = None
        SimulatorTestCase.tearDown(self)

    def test_globals_of_two_cores(self):
        cores = connect.StrVector()
        self.globals.getCores(cores)
        self.assertEqual([], strings(cores))
        self.assertTrue(self.globals.toString().startswith("No of cores: 0\n"))

        self.globals.refresh(self.mc, True)
        self.globals.getCores(cores)
        self.assertEqual(["c1", "main"], strings(cores))
        names = connect.StrVector()
        self.globals.getPartitions("main", False, names)
        self.globals.getPartitions("c1", False, names)
        self.assertEqual(["beta.c", "app.lst"], strings(names))
        modules = connect.StrVector()
        self.globals.getModules("main", 0, False, modules)
        self.assertEqual(["main.c", "geometry.c", "mathx.c", "uart.c"], strings(modules))

        functions = connect.StrVector()
        self.globals.getFunctionsForModule("main", 0, 2, functions)
        self.assertEqual(['"mathx.c#"factorial,,app.lst', '"mathx.c#"divide,,app.lst'], strings(functions))
        self.globals.getFunctionsForModule("c1", 0, -1, functions)
        self.assertEqual(['"beta.c#"beta,,beta.c', '"beta.c#"main,,beta.c'], strings(functions))
        to_module = connect.StrStrMap()
        self.globals.getFunctionToModulesMap("c1", to_module)
        self.assertEqual({'"beta.c#"beta,,beta.c': self.folder + "/", '"beta.c#"main,,beta.c': self.folder + "/"},
                         dict(to_module))

        text = self.globals.toString()
        self.assertTrue(text.startswith("No of cores: 2\nNo of HIL channels: 0\nCore:c1\n"
                                        "   Def. download file: " + os.path.join(self.folder, "beta.c") + "\n"
                                        "   No. of partitions: 1\n  Partition: beta.c\n"), text)
        self.assertIn("Core:main\n   Def. download file: " + EXAMPLE_LIST + "\n   No. of partitions: 1\n"
                      "  Partition: app.lst\n    No. of vars: 0\n    No. of labels: 0\n"
                      "    No. of functions: 9\n    No. of modules: 4\n", text)

    def test_errors_reach_the_script(self):
        self.globals.refresh(self.mc, False)
        with self.assertRaises(ValueError) as caught:
            self.globals.getPartitions("nope", True, connect.StrVector())
        self.assertIn("No data for the given core ID exists. Please refresh symbols.", str(caught.exception))
        self.assertRaises(ValueError, self.globals.getModules, "nope", 0, True, connect.StrVector())
        self.assertRaises(ValueError, self.globals.refresh, None, True)
        # Indices past the lists are the vector's own range error.
        self.assertRaises(IOError, self.globals.getModules, "main", 1, True, connect.StrVector())
        self.assertRaises(IOError, self.globals.getFunctionsForModule, "main", -1, 0, connect.StrVector())
        # An unknown core gets its empty record before the range error.
        self.assertRaises(IOError, self.globals.getFunctionsForModule, "nope", 0, -1, connect.StrVector())
        cores = connect.StrVector()
        self.globals.getCores(cores)
        self.assertEqual(["c1", "main", "nope"], strings(cores))

    def test_filter_the_examples_tests_by_function(self):
        self.globals.refresh(self.mc, False)
        env = connect.CTestEnvironmentConfig(None)
        connect.CYAMLUtil.parseTestBase("coreIds: [main, c1]\n", env)
        controller = connect.CTestFilterController()
        controller.refreshSymbols(env, self.globals)
        root = connect.CTestSpecification.load(EXAMPLE_TESTS)

        filters = connect.TestFilterVector()
        patterns = ["perimeter", "fact.*", "nothing"]
        for pattern in patterns:
            filters.append(parsed_filter("includedFunctions: ['" + pattern + "']\n"))
        # The partition comes from the core's default download file.
        filters.push_back(parsed_filter("partitions: [other\\.elf]\nincludedFunctions: ['.*']\n"))
        self.assertEqual(4, len(filters))

        def passing(spec, test_filter, ids):
            if controller.filterTestSpec(spec, False, test_filter):
                ids.append(spec.getTestId())
            for index in range(spec.getNoOfDerivedSpecs()):
                passing(spec.getDerivedTestSpec(index), test_filter, ids)
            return ids

        expected = [
            (["perimeter-stubbed", "perimeter-two-sides"], 2),
            (["factorial-5"], 1),
            ([], 0),
            ([], 0),
        ]
        for test_filter, (ids, count) in zip(filters, expected):
            self.assertEqual(ids, passing(root, test_filter, []))
            self.assertEqual(count, controller.countExecutableTests(root, 2, test_filter))
        # Depth 1 stops above the derived test; without a filter the root
        # counts too.
        self.assertEqual(1, controller.countExecutableTests(root, 1, filters[0]))
        self.assertEqual(5, controller.countExecutableTests(root, 2, None))
        self.assertIn("  coreId: main\n  CoreInfo:\n    m_defaultPartition: app.lst\n", controller.toString())


if __name__ == "__main__":
    unittest.main()
