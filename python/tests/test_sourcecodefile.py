"""Test specifications in the comments of a C source file, as scripts use
them: loaded into a bench, filtered, edited, saved and loaded again, with
objects kept after the file object is gone, from another thread, and with
errors reaching the script as exceptions."""
import gc
import os
import shutil
import tempfile
import threading
import unittest

from velmora import connect

SOURCE = ("/*~\n"
          "  env:\n"
          "    version: 9.12.288\n"
          "  testFilters:\n"
          "  - filterId: adders\n"
          "    includedFunctions: ['add.*']\n"
          " */\n"
          "int add(int a, int b)\n"
          "{\n"
          "    return a + b;\n"
          "}\n"
          "/*#\n"
          "  - id: add1\n"
          "    func: [add, [1, 2], rv]\n"
          "    assert:\n"
          "      expressions: [rv == 3]\n"
          " */\n"
          "int scale(int x) { return 2 * x; }\n"
          "/*# - id: scale1\n"
          "   func: [scale, [2], rv] */\n")


class SourceCodeFileTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, "calc.c")
        with open(self.path, "wb") as out:
            out.write(SOURCE.encode("ascii"))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def read(self):
        with open(self.path, "rb") as source:
            return source.read().decode("ascii")

    def test_load_filter_edit_save_and_reload(self):
        sourceFile = connect.CSourceCodeFile()
        bench = sourceFile.load(self.path)
        root = bench.getTestSpecification(True)
        self.assertEqual(2, root.getNoOfDerivedSpecs())
        adders = bench.getTestFilter("adders")
        picked = [root.getDerivedTestSpec(k).getTestId()
                  for k in range(root.getNoOfDerivedSpecs())
                  if adders.filterFunction("", "", root.getDerivedTestSpec(k)
                                           .getFunctionUnderTest(True).getName())]
        self.assertEqual(["add1"], picked)

        root.getDerivedTestSpec(1).setTestId("scale2")
        root.getDerivedTestSpec(0).setDescription("adds")
        sourceFile.save(bench)
        sourceFile.close()
        text = self.read()
        self.assertTrue(text.startswith("/*~\n  env:\n"), text)
        self.assertIn("int add(int a, int b)\n{\n    return a + b;\n}\n", text)
        self.assertIn("/*# - id: scale2\n", text)

        again = connect.CSourceCodeFile()
        reloaded = again.load(self.path).getTestSpecification(True)
        self.assertEqual("scale2", reloaded.getDerivedTestSpec(1).getTestId())
        self.assertEqual("adds", reloaded.getDerivedTestSpec(0).getDescription())
        self.assertEqual("", again.getErrors())

    def test_derived_tests_merge_with_their_bases(self):
        derived_source = SOURCE + ("/*# - id: scale-derived\n"
                                   "   baseId: scale1\n"
                                   "   func:\n"
                                   "     params: [5] */\n")
        with open(self.path, "wb") as out:
            out.write(derived_source.encode("ascii"))
        sourceFile = connect.CSourceCodeFile()
        root = sourceFile.load(self.path).getTestSpecification(True)
        found = []
        for test_id in ("add1", "scale1", "scale-derived"):
            merged = root.findDerivedTestSpec(test_id, -1).merge()
            params = connect.StrVector()
            merged.getFunctionUnderTest(True).getPositionParams(params)
            found.append((merged.getTestId(), merged.getFunctionUnderTest(True).getName(), list(params)))
        self.assertEqual([("add1", "add", ["1", "2"]), ("scale1", "scale", ["2"]),
                          ("scale-derived", "scale", ["5"])], found)
        derived = root.findDerivedTestSpec("scale-derived", -1)
        self.assertTrue(derived.isSectionMerged(connect.CTestSpecification.E_SECTION_FUNC))
        self.assertEqual(connect.CTestSpecification.E_UNIT_TEST, derived.getMergedTestScope())
        sourceFile.close()

    def test_a_closing_mark_in_a_text_refuses_the_save(self):
        sourceFile = connect.CSourceCodeFile()
        bench = sourceFile.load(self.path)
        bench.getTestSpecification(True).getDerivedTestSpec(1).setDescription("x */ y")
        with self.assertRaises(ValueError) as raised:
            sourceFile.save(bench)
        self.assertIn("scale1", str(raised.exception))
        self.assertIn("desc", str(raised.exception))
        self.assertEqual(SOURCE, self.read())

    def test_objects_outlive_the_file_object(self):
        bench = connect.CSourceCodeFile().load(self.path)
        spec = bench.getTestSpecification(True).getDerivedTestSpec(0)
        del bench
        gc.collect()
        self.assertEqual("add1", spec.getTestId())
        # A temporary file object deletes its private copy when it goes.
        self.assertEqual("scale1", connect.CSourceCodeFile().load(self.path)
                         .getTestSpecification(True).getDerivedTestSpec(1).getTestId())

    def test_errors_reach_the_script(self):
        sourceFile = connect.CSourceCodeFile()
        self.assertRaises(IOError, sourceFile.load, "")
        self.assertRaises(Exception, sourceFile.save, None)
        broken = os.path.join(self.folder, "broken.c")
        with open(broken, "wb") as out:
            out.write(b"/*#\n  - id: a\n")
        self.assertRaises(ValueError, connect.CSourceCodeFile().load, broken)
        opened = connect.CSourceCodeFile()
        bench = opened.load(self.path)
        self.assertRaises(Exception, opened.saveAs, self.path, None, True)
        self.assertRaises(IOError, opened.load, self.path)
        self.assertFalse(opened.saveAs(self.path, bench, False))

    def test_from_another_thread(self):
        results = []

        def work():
            sourceFile = connect.CSourceCodeFile()
            bench = sourceFile.load(self.path)
            bench.getTestSpecification(True).getDerivedTestSpec(0).setTestId("t")
            sourceFile.save(bench)
            results.append(self.read())

        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
        self.assertIn("  - id: t\n", results[0])


if __name__ == "__main__":
    unittest.main()
