"""The test bench and its groups as scripts use them: a whole test file read
from a string and from disk, test ids read through chained calls on
temporaries, sections and groups kept after the bench is dropped, saving to
a temporary file and reading it back, and reading on other threads."""
import gc
import os
import shutil
import tempfile
import threading
import unittest

from velmora import connect

B = connect.CTestBench
G = connect.CTestGroup

FILE = ("env:\n"
        "  version: 9.12.288\n"
        "  coreIds: [core0] # the only core\n"
        "reportConfig:\n"
        "  outFormat: xml\n"
        "testFilters:\n"
        "- filterId: fast\n"
        "  coreId: core0\n"
        "groups:\n"
        "  id: root\n"
        "  children:\n"
        "  # modules of the first partition\n"
        "  - id: g1\n"
        "    filter: {coreId: core0, partitions: [p1], modules: [a.c, b.c]}\n"
        "    children:\n"
        "    - id: g11\n"
        "testCases:\n"
        "  tests:\n"
        "  - id: t1 # first\n"
        "    func: [f1]\n"
        "  - id: t2\n"
        "    tests:\n"
        "    - id: t21\n")

# A derived test case that takes the function and a stub from its base.
MERGING = ("env:\n"
           "  version: 9.12.288\n"
           "testCases:\n"
           "  tests:\n"
           "  - id: base\n"
           "    coreId: core1\n"
           "    func: [f, [1], rv]\n"
           "    stubs:\n"
           "    - stubbedFunc: g\n"
           "    tests:\n"
           "    - id: derived\n"
           "      func:\n"
           "        params: [2]\n"
           "      imports:\n"
           "        coreId: {inherit: false}\n")


def merged_view(test):
    merged = test.merge()
    params = connect.StrVector()
    merged.getFunctionUnderTest(True).getPositionParams(params)
    return (merged.getTestId(), merged.getFunctionUnderTest(True).getName(), list(params),
            merged.getCoreId(), merged.getStubs(True).size())


def ids(node):
    children = node.getChildren(True)
    return [connect.CTestTreeNode.cast(children.get(i)).getId() for i in range(children.size())]


class TestBenchTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-bench-")
        self.path = os.path.join(self.folder, "tests.yaml")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def read(self):
        with open(self.path) as f:
            return f.read()

    def test_test_ids_through_chained_calls(self):
        self.assertEqual(["t1", "t2"], ids(B.parse(FILE).getTestSpecification(True)))
        self.assertEqual("t21", B.parse(FILE).getTestSpecification(True).getDerivedTestSpec(1)
                         .getDerivedTestSpec(0).getTestId())
        self.assertEqual("core0", B.parse(FILE).getTestFilter("fast").getCoreId())
        self.assertIsNone(B.parse(FILE).getTestFilter("Fast"))
        self.assertEqual("9.12.288", B.parse(FILE).getTestEnvironmentConfig(True).getVersion())
        self.assertEqual("g1 : (0) core0/p1/a.c+b.c/",
                         G.cast(B.parse(FILE).getGroup(True).getChildren(True).get(0)).getUILabel())
        self.assertEqual("", B.parse(FILE).getWarnings())

    def test_derived_tests_merge_with_their_bases(self):
        with open(self.path, "w") as f:
            f.write(MERGING)
        S = connect.CTestSpecification
        for bench in (B.load(self.path), B.parse(MERGING)):
            root = bench.getTestSpecification(True)
            base = root.getDerivedTestSpec(0)
            derived = base.getDerivedTestSpec(0)
            self.assertEqual(("base", "f", ["1"], "core1", 1), merged_view(base))
            self.assertEqual(("derived", "f", ["2"], "", 1), merged_view(derived))
            self.assertTrue(derived.isSectionMerged(S.E_SECTION_STUBS))
            self.assertTrue(derived.isInheritSection(S.E_SECTION_STUBS))
            self.assertFalse(derived.isInheritSection(S.E_SECTION_CORE_ID))
            self.assertEqual(S.E_UNIT_TEST, derived.getMergedTestScope())
            self.assertIsNone(root.getParentTestSpecification())
            self.assertIsNone(connect.CTestTreeNode.cast(bench))
        # A temporary bench: its bare root held nothing to inherit.
        self.assertEqual(("base", "f", ["1"], "core1", 1),
                         merged_view(B.parse(MERGING).getTestSpecification(True).getDerivedTestSpec(0)))
        # A temporary base that held values: refused, not merged without them.
        with self.assertRaises(AttributeError) as raised:
            B.parse(MERGING).getTestSpecification(True).getDerivedTestSpec(0).getDerivedTestSpec(0).merge()
        self.assertIn("has been released", str(raised.exception))

    def test_parts_outlive_the_bench(self):
        bench = B.parse(FILE)
        root = bench.getTestSpecification(True)
        group = G.cast(bench.getGroup(True).getChildren(True).get(0))
        sub = G.cast(group.getChildren(True).get(0))
        env = bench.getTestEnvironmentConfig(True)
        del bench
        gc.collect()
        self.assertEqual(["t1", "t2"], ids(root))
        self.assertEqual("g1", group.getId())
        self.assertEqual(group.getId(), sub.getParentGroup().getId())
        self.assertIsNone(group.getParentGroup())
        self.assertEqual("9.12.288", env.getVersion())

    def test_save_to_a_temporary_file_and_reload(self):
        with open(self.path, "w") as f:
            f.write(FILE)
        bench = B.load(self.path)
        self.assertEqual(self.path, bench.getFileName())
        bench.getTestSpecification(False).getDerivedTestSpec(0).setTestId("renamed")
        added = G()
        added.setTagValue(G.E_SECTION_GROUP_ID, "added")
        bench.getGroup(False).addChildAndSetParent(-1, added)
        copy = os.path.join(self.folder, "copy.yaml")
        bench.save(copy)
        self.assertEqual(copy, bench.getFileName())
        again = B.load(copy)
        self.assertEqual(["renamed", "t2"], ids(again.getTestSpecification(True)))
        self.assertEqual(["g1", "added"], ids(again.getGroup(True)))
        self.assertEqual(FILE.replace("t1 # first", "renamed # first")
                         .replace("    - id: g11\n", "    - id: g11\n  - id: added\n"),
                         again.toString())

    def test_failed_save_leaves_the_file(self):
        with open(self.path, "w") as f:
            f.write(FILE)
        bench = B.parse("testCases: {tests: [{id: other}]}\n")
        folder = os.path.join(self.folder, "folder.yaml")
        os.mkdir(folder)
        for target in [os.path.join(self.folder, "missing", "tests.yaml"), folder]:
            self.assertRaises(SystemError, bench.save, target)
        self.assertEqual(FILE, self.read())
        self.assertEqual(["folder.yaml", "tests.yaml"], sorted(os.listdir(self.folder)))
        self.assertEqual("", bench.getFileName())

    def test_wrong_calls_raise(self):
        bench = B.parse(FILE)
        group = bench.getGroup(True)
        cases = [
            (IOError, lambda: B.load(os.path.join(self.folder, "none.yaml"))),
            (SyntaxError, lambda: B.parse("noSuchSection: 1\n")),
            (SyntaxError, lambda: B.parse("tests: [{id: a}]\ntestCases: {tests: [{id: b}]}\n")),
            (AttributeError, lambda: B.cast(group)),
            (ValueError, lambda: G.cast(bench)),
            (ValueError, lambda: G.cast(bench.getTestSpecification(True))),
            (ValueError, lambda: group.getScriptFunction(G.E_SECTION_FILTER, True)),
            (TypeError, lambda: group.addChildAndSetParent("x", None)),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)
        self.assertRaises(Exception, group.getTestOwnerGroup, 0)
        self.assertIsNone(B.cast(None))
        self.assertEqual(-1, group.deleteChild(None))
        self.assertEqual(FILE, bench.toString())

    def test_groups_hold_placed_test_cases(self):
        bench = B.parse(FILE)
        group = G.cast(bench.getGroup(True).getChildren(True).get(0))
        t1 = bench.getTestSpecification(True).getDerivedTestSpec(0)
        owner = G(group, t1)
        group.addTestOwnerGroup(owner)
        group.addTestCase(t1)
        group.addTestCase(t1)
        self.assertTrue(owner.isTestSpecOwner())
        self.assertEqual("t1 : f1", owner.getUILabel())
        self.assertEqual(1, group.getNoOfTestCasesInGroup())
        self.assertEqual(1, group.getTestOwnerGroupsSize())
        self.assertEqual("t1", group.getTestOwnerGroup(0).getOwnedTestSpec().getTestId())
        self.assertTrue(group.containsTestCase(t1))
        self.assertEqual("g1 : (1) core0/p1/a.c+b.c/", group.getUILabel())
        group.clearTestSpecs()
        self.assertFalse(group.hasTestSpecs())
        self.assertEqual(0, group.getNoOfTestCasesInGroup())
        self.assertEqual(0, G.ECore)
        self.assertEqual(4, G.ECustom)

    def test_another_thread(self):
        bench = B.parse(FILE)
        results = []

        def read():
            for _ in range(20):
                results.append(ids(B.parse(FILE).getTestSpecification(True)) +
                               ids(bench.getGroup(True)))

        threads = [threading.Thread(target=read) for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([["t1", "t2", "g1"]] * 60, results)


if __name__ == "__main__":
    unittest.main()
