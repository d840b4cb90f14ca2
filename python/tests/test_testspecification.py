"""Test specifications as scripts use them: a commented file with a derived
test is loaded, the derived test's merged function and stubs are read, a
parameter is changed and the file saved with its comments; kept elements,
temporaries, other threads and wrong calls never crash the interpreter."""
import gc
import os
import resource
import shutil
import signal
import tempfile
import threading
import unittest

from velmora import connect

S = connect.CTestSpecification

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "target",
                       "example_tests.yaml")

# The file opens with a comment, which is written back in its place.
FILE = ("# Tests of the geometry module.\n"
        "id: base # the base test\n"
        "func: [perimeter, [corners, 4], rv]\n"
        "stubs:\n"
        "# distance always gives 5\n"
        "- stubbedFunc: distance\n"
        "  retValName: d\n"
        "  assignSteps:\n"
        "  - assign:\n"
        "      d: 5 # each call\n"
        "assert:\n"
        "  expressions:\n"
        "  - rv == 20\n"
        "tests:\n"
        "# two sides only\n"
        "- id: derived\n"
        "  func:\n"
        "    params: [corners, 2] # the count\n"
        "  assert:\n"
        "    expressions:\n"
        "    - rv == 10\n")

SAVED = FILE.replace("params: [corners, 2] # the count", "params: [corners, 3] # the count")


class TestSpecificationFileTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-spec-")
        self.path = os.path.join(self.folder, "tests.yaml")
        self.write(FILE)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, text, path=None):
        with open(path or self.path, "w") as out:
            out.write(text)

    def read(self, path=None):
        with open(path or self.path) as source:
            return source.read()

    def test_load_merge_change_a_parameter_and_save(self):
        root = S.load(self.path)
        derived = root.findDerivedTestSpec("derived", 0)
        merged = derived.merge()
        function = merged.getFunctionUnderTest(True)
        params = connect.StrVector()
        function.getPositionParams(params)
        self.assertEqual(("perimeter", ["corners", "2"], "rv"),
                         (function.getName(), list(params), function.getRetValueName()))
        self.assertEqual(1, merged.getStubs(True).size())
        stub = merged.getStub("distance")
        self.assertEqual("d", stub.getRetValName())
        step = connect.CTestEvalAssignStep.cast(stub.getAssignmentSteps(True).get(0))
        self.assertEqual("5", step.getAssignments(True).getValue("d"))
        # The derived test's own data has no stubs: they come from the base.
        self.assertIsNone(derived.getStub("distance"))

        connect.CSequenceAdapter(derived.getFunctionUnderTest(False), connect.CTestFunction.E_SECTION_PARAMS,
                                 False).setValue(1, "3")
        root.save(self.path)
        self.assertEqual(SAVED, self.read())
        self.assertEqual(SAVED, S.load(self.path).toString())

    def test_unchanged_round_trip_keeps_the_text(self):
        S.load(self.path).save(self.path)
        self.assertEqual(FILE, self.read())

    def test_changing_the_merged_view_leaves_the_file_data(self):
        root = S.load(self.path)
        merged = root.getDerivedTestSpec(0).merge()
        step = connect.CTestEvalAssignStep.cast(merged.getStub("distance").getAssignmentSteps(True).get(0))
        step.getAssignments(False).setValue("d", "7")
        connect.CSequenceAdapter(merged.getFunctionUnderTest(False), connect.CTestFunction.E_SECTION_PARAMS,
                                 False).setValue(0, "other")
        self.assertEqual(FILE, root.toString())

    def test_chained_calls_on_temporaries(self):
        self.assertEqual("5", connect.CTestEvalAssignStep.cast(S.load(self.path).getStub("distance")
                                                            .getAssignmentSteps(True).get(0))
                         .getAssignments(True).getValue("d"))
        self.assertEqual("base : perimeter", S.load(self.path).merge().getUILabel())
        self.assertEqual(2, S.load(self.path).getNoOfTests(True))
        self.assertEqual("derived", S.parseTestSpec(FILE).findDerivedTestSpec("derived", -1).getTestId())
        root = S.load(self.path)
        self.assertEqual("perimeter", root.getDerivedTestSpec(0).merge().getFunctionUnderTest(True).getName())
        self.assertEqual("base", root.getDerivedTestSpec(0).getParentTestSpecification().getTestId())

    def test_elements_kept_after_the_file_is_dropped(self):
        root = S.load(self.path)
        derived = root.getDerivedTestSpec(0)
        stub = root.getStub("distance")
        stubs = root.getStubs(False)
        merged = derived.merge()
        del root
        gc.collect()
        junk = [S.parseTestSpec(FILE) for _ in range(10)]
        del junk
        self.assertEqual("distance", stub.getFunctionName())
        self.assertEqual(1, stubs.size())
        self.assertEqual("derived", derived.getTestId())
        # Its base is gone with what it held: merging refuses instead of
        # giving a form without the function and the stubs.
        self.assertIsNone(derived.getParentTestSpecification())
        self.assertRaises(AttributeError, derived.merge)
        self.assertEqual("perimeter", merged.getFunctionUnderTest(True).getName())

    def test_merging_below_a_released_root_raises(self):
        cases = [
            lambda: S.load(self.path).getDerivedTestSpec(0).merge(),
            lambda: S.load(self.path).getDerivedTestSpec(0).isSectionMerged(S.E_SECTION_STUBS),
            lambda: S.load(self.path).getDerivedTestSpec(0).isInheritSection(S.E_SECTION_STUBS),
            lambda: S.load(self.path).getDerivedTestSpec(0).getMergedTestScope(),
        ]
        for action in cases:
            with self.assertRaises(AttributeError) as raised:
                action()
            self.assertIn("The base test specification of this derived test specification has been released",
                          str(raised.exception))
            self.assertIn("testId", str(raised.exception))
        # Kept, the root gives its values as before.
        root = S.load(self.path)
        self.assertEqual("perimeter", root.getDerivedTestSpec(0).merge().getFunctionUnderTest(True).getName())

    def test_append_then_load_each_document(self):
        first_size = os.path.getsize(self.path)
        extra = S.parseTestSpec("id: extra # appended\nfunc: [factorial, [5], rv]\n")
        extra.save(self.path, True)
        self.assertEqual("base", S.load(self.path).getTestId())
        appended = S.load(self.path, first_size)
        self.assertEqual(("extra", "factorial"),
                         (appended.getTestId(), appended.getFunctionUnderTest(True).getName()))

    def test_append_to_a_file_the_script_made(self):
        # A test specification and a bench, each appended to a missing file,
        # an empty one, one with a line, and the null device.
        savers = [
            ("spec", lambda path: S.parseTestSpec("id: t1\nfunc: [f, [1], rv]\n").save(path, True),
             lambda path, at: S.load(path, at).getTestId(), "id: t0\n"),
            ("bench", lambda path: connect.CTestBench.parse("testCases: {tests: [{id: t1}]}\n")
             .save(path, True),
             lambda path, at: connect.CTestBench.load(path, at).getTestSpecification(True)
             .getDerivedTestSpec(0).getTestId(), "testCases: {tests: [{id: t0}]}\n"),
        ]
        made = ["tests.yaml"]
        for name, save, test_id, line in savers:
            for kind, earlier in (("missing", ""), ("empty", ""), ("line", line)):
                path = os.path.join(self.folder, "%s-%s.yaml" % (name, kind))
                made.append(os.path.basename(path))
                if kind == "empty":
                    open(path, "w").close()
                elif kind == "line":
                    self.write(earlier, path)
                save(path)
                self.assertTrue(self.read(path).startswith(earlier), (name, kind))
                self.assertEqual("t1", test_id(path, len(earlier)), (name, kind))
                if earlier:
                    self.assertEqual("t0", test_id(path, 0), name)
            save(os.devnull)
        self.assertEqual(sorted(made), sorted(os.listdir(self.folder)))

    def test_a_failed_save_leaves_the_old_file(self):
        spec = S.load(self.path)
        spec.setTestId("changed")
        folder = os.path.join(self.folder, "folder.yaml")
        os.mkdir(folder)
        targets = [os.path.join(self.folder, "missing", "tests.yaml"), folder]
        for target in targets:
            self.assertRaises(SystemError, spec.save, target)
        self.assertEqual(FILE, self.read())
        self.assertEqual(["folder.yaml", "tests.yaml"], sorted(os.listdir(self.folder)))
        self.assertEqual([], os.listdir(folder))

    def test_a_full_disk_fails_the_save_and_keeps_the_file(self):
        big = S.parseTestSpec("id: big\ntests:\n" +
                              "".join("- id: t%d\n  desc: words that fill the file\n" % k
                                      for k in range(3000)))
        limit = resource.getrlimit(resource.RLIMIT_FSIZE)
        handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (1024, limit[1]))
        try:
            with self.assertRaises(SystemError) as raised:
                big.save(self.path)
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, limit)
            signal.signal(signal.SIGXFSZ, handler)
        self.assertIn("Can not save test specification to file!", str(raised.exception))
        self.assertIn("__file__: " + self.path, str(raised.exception))
        self.assertEqual(FILE, self.read())
        self.assertEqual(["tests.yaml"], os.listdir(self.folder))

    def test_saving_through_a_link_keeps_the_link(self):
        link = os.path.join(self.folder, "link.yaml")
        os.symlink("tests.yaml", link)
        spec = S.load(link)
        spec.setTestId("changed")
        spec.save(link)
        self.assertEqual("tests.yaml", os.readlink(link))
        self.assertEqual("changed", S.load(self.path).getTestId())

    def test_wrong_calls_raise(self):
        root = S.load(self.path)
        cases = [
            (IOError, lambda: S.load(os.path.join(self.folder, "none.yaml"))),
            (SyntaxError, lambda: S.parseTestSpec("id: a\nnoSuchSection: 1\n")),
            (ValueError, lambda: root.deleteDerivedTestSpec(3)),
            (IndexError, lambda: root.removeStub(5)),
            (ValueError, lambda: root.addDerivedTestSpec(0, None)),
            (ValueError, lambda: S.getInheritRule(None, S.E_SECTION_FUNC)),
            (ValueError, lambda: connect.CTestStub.cast(root)),
            (TypeError, lambda: root.getNoOfTests(2)),
            (ValueError, lambda: root.serializeWithoutDerived(None)),
            (ValueError, lambda: root.serializeMember(None, S.E_SECTION_ID)),
            (ValueError, lambda: root.serializeExcept(None, S.E_SECTION_TESTS)),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)
        self.assertIsNone(root.findDerivedTestSpec("none", -1))
        self.assertEqual(FILE, root.toString())

    def test_inherit_rule_true_removes_the_own_value(self):
        root = S.load(self.path)
        derived = root.getDerivedTestSpec(0)
        derived.getImports(False).getSectionSources(S.E_SECTION_ASSERT, False).setInheritance(connect.E_TRUE)
        self.assertTrue(derived.isInheritSection(S.E_SECTION_ASSERT))
        self.assertTrue(derived.getAssert(True).isEmpty())
        expressions = connect.StrVector()
        derived.merge().getAssert(True).getExpressions(expressions)
        self.assertEqual(["rv == 20"], list(expressions))

    def test_the_example_file(self):
        root = S.load(EXAMPLE)
        found = []
        for test_id in ("factorial-5", "perimeter-stubbed", "perimeter-two-sides"):
            test = root.findDerivedTestSpec(test_id, -1)
            merged = test.merge()
            params = connect.StrVector()
            merged.getFunctionUnderTest(True).getPositionParams(params)
            stub = merged.getStub("distance")
            found.append((test_id, merged.getFunctionUnderTest(True).getName(), list(params),
                          stub is not None and stub.getRetValName(), merged.getTestPoints(True).size()))
            self.assertEqual("", merged.validate())
        self.assertEqual([("factorial-5", "factorial", ["5"], False, 0),
                          ("perimeter-stubbed", "perimeter", ["corners", "4"], "d", 1),
                          ("perimeter-two-sides", "perimeter", ["corners", "2"], "d", 1)], found)
        statistics = root.findDerivedTestSpec("factorial-5", 0).getAnalyzer(True).getCoverage(True).getStatistics(0)
        self.assertEqual(("factorial", 100.0), (statistics.getFunctionName(), statistics.getBytesExecuted()))

    def test_other_threads(self):
        results = []

        def load_and_merge():
            root = S.load(self.path)
            for _ in range(20):
                merged = root.getDerivedTestSpec(0).merge()
            results.append((merged.getFunctionUnderTest(True).getName(), merged.getStubs(True).size()))

        threads = [threading.Thread(target=load_and_merge) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([("perimeter", 1)] * 4, results)


if __name__ == "__main__":
    unittest.main()
