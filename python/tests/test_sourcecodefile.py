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

    def write(self, text, name="calc.c"):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as out:
            out.write(text.encode("latin-1"))
        return path

    def tree(self, spec):
        parts = []
        for k in range(spec.getNoOfDerivedSpecs()):
            derived = spec.getDerivedTestSpec(k)
            below = self.tree(derived)
            parts.append(derived.getTestId() + ("(" + below + ")" if below else ""))
        return " ".join(parts)

    def test_what_a_save_writes_loads_again(self):
        other = self.write("/*# - id: x */\nint o;\n/*# - id: y\n   baseId: x */\n", "other.c")
        taken = connect.CSourceCodeFile().load(other).getTestSpecification(True) \
            .getDerivedTestSpec(0).getDerivedTestSpec(0)

        def idless_base_moved(root):
            base = root.getDerivedTestSpec(0)
            root.deleteDerivedTestSpec(0)
            root.addChildAndSetParent(-1, base)

        def moved_to_the_top_base_deleted(root):
            base = root.getDerivedTestSpec(0)
            derived = base.getDerivedTestSpec(0)
            base.deleteDerivedTestSpec(0)
            root.addDerivedTestSpec(-1, derived)
            root.deleteDerivedTestSpec(0)
            return base

        def taken_from_another_bench(root):
            root.addDerivedTestSpec(-1, taken)

        cases = [
            ("/*#\n  - func: [base]\n    tests:\n    - id: d\n */\nint a;\n/*# - id: s */\n",
             idless_base_moved, "int a;\n/*# - id: s\n\n - func: [base]\n   tests:\n   - id: d */\n", "s (d)"),
            ("/*# - id: b */\nint a;\n/*# - id: d\n   baseId: b */\n",
             moved_to_the_top_base_deleted, "int a;\n/*# - id: d */\n", "d"),
            ("/*# - id: t */\nint a;\n", taken_from_another_bench,
             "/*# - id: t */\nint a;\n\n/*#\n  - id: y\n */\n", "t y"),
        ]
        for text, edit, expected, tree in cases:
            path = self.write(text)
            sourceFile = connect.CSourceCodeFile()
            bench = sourceFile.load(path)
            held = edit(bench.getTestSpecification(False))
            self.assertTrue(sourceFile.saveAs(path, bench, True))
            self.assertEqual(expected, self.read())
            self.assertEqual("", sourceFile.getErrors())
            self.assertEqual(tree, self.tree(connect.CSourceCodeFile().load(path).getTestSpecification(True)))
            del held

    def test_a_file_its_load_would_refuse_is_not_saved(self):
        sourceFile = connect.CSourceCodeFile()
        bench = sourceFile.load(self.path)
        bench.getTestSpecification(True).getDerivedTestSpec(1).setTestId("scale one")
        with self.assertRaises(ValueError) as raised:
            sourceFile.save(bench)
        self.assertIn("does not load again", str(raised.exception))
        self.assertIn("Test ID may not contain spaces", str(raised.exception))
        self.assertEqual(SOURCE, self.read())

    def test_a_note_alone_holds_no_test_and_stays(self):
        text = "int a;\n/*#\n  # TODO: tests for a\n */\n/*~\n  # TODO: configure\n */\n/*# - id: t */\n"
        path = self.write(text)
        sourceFile = connect.CSourceCodeFile()
        bench = sourceFile.load(path)
        self.assertEqual("t", self.tree(bench.getTestSpecification(True)))
        sourceFile.save(bench)
        self.assertEqual(text, self.read())

    def test_a_carriage_return_in_a_description_is_kept(self):
        sourceFile = connect.CSourceCodeFile()
        bench = sourceFile.load(self.path)
        bench.getTestSpecification(True).getDerivedTestSpec(0).setDescription("one\rtwo\r\nthree")
        sourceFile.save(bench)
        reloaded = connect.CSourceCodeFile().load(self.path).getTestSpecification(True)
        self.assertEqual("one\rtwo\r\nthree", reloaded.getDerivedTestSpec(0).getDescription())

    def test_a_byte_that_is_no_utf8_is_placed_at_its_line(self):
        path = self.write(u"int a;\n/*#\n  - id: a\n\n    desc: caf\xe9\n */\n")
        with self.assertRaises(Exception) as raised:
            connect.CSourceCodeFile().load(path)
        message = str(raised.exception)
        self.assertIn("Cannot read or decode the input stream.", message)
        # The comment's lines count from its opener's line (line 2 of the file).
        self.assertIn("[Line: 4  Col: 11]", message)


if __name__ == "__main__":
    unittest.main()
