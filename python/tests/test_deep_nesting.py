"""Deep files: text nested one level past the limit is refused while it is
read, with the line named; the deepest file that is accepted is written,
copied, merged, printed and released without harm, also in another thread."""
import gc
import os
import shutil
import tempfile
import threading
import unittest

from velmora import connect

S = connect.CTestSpecification

LIMIT = 1000
# Each derived test lies two collections below its base (the list and its
# own mapping).
DEEPEST = (LIMIT - 1) // 2


def derived_tests(levels):
    """Derived tests nested the given number of levels in block form; the
    deepest adds a list of tags one collection deeper."""
    lines = ["id: t0", "func: [f, [1], r]"]
    indent = ""
    for level in range(1, levels + 1):
        lines.append(indent + "tests:")
        lines.append(indent + "- id: t%d" % level)
        indent += "  "
    lines.append(indent + "tags: [deepest]")
    return "\n".join(lines) + "\n"


def deepest_of(spec):
    while spec.getNoOfDerivedSpecs() > 0:
        spec = spec.getDerivedTestSpec(0)
    return spec


class DeepNestingTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.path = os.path.join(self.folder, "deep.yaml")
        with open(self.path, "w") as out:
            out.write(derived_tests(DEEPEST))

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_one_past_the_limit_is_refused_naming_the_line(self):
        cases = [
            ("derived tests", derived_tests(DEEPEST + 1), 2 + 2 * (DEEPEST + 1)),
            ("sequences", "# a list\n" + "[" * (LIMIT + 1) + "x" + "]" * (LIMIT + 1) + "\n", 2),
        ]
        for name, text, line in cases:
            try:
                if name == "sequences":
                    connect.CYAMLUtil.verifyList(text)
                else:
                    S.parseTestSpec(text)
                self.fail(name + ": read")
            except SyntaxError as e:
                message = str(e)
                self.assertIn("YAML collections are nested too deep!", message, name)
                self.assertIn("__line__: %d\n" % line, message, name)
                self.assertIn("[Line: %d  Col: " % line, message, name)

    def test_plain_nesting_at_the_limit_is_read(self):
        connect.CYAMLUtil.verifyList("[" * LIMIT + "x" + "]" * LIMIT)

    def walk(self, results):
        root = S.load(self.path)
        copy = S.cast(connect.CTestBase.cast(root.copy()))
        merged = deepest_of(copy).merge()
        saved = os.path.join(self.folder, "saved-%d.yaml" % threading.current_thread().ident)
        copy.save(saved)
        results.append((root.getNoOfTests(False), root.equalsData(copy),
                        root.toString() == copy.toString(), merged.getTestId(),
                        merged.getFunctionUnderTest(True).getName(),
                        S.load(saved).equalsData(root)))
        del merged, copy, root
        gc.collect()

    def test_every_walk_over_the_deepest_file(self):
        results = []
        self.walk(results)
        self.assertEqual([(DEEPEST + 1, True, True, "t%d" % DEEPEST, "f", True)], results)

    def test_every_walk_over_the_deepest_file_in_another_thread(self):
        results = []
        thread = threading.Thread(target=self.walk, args=(results,))
        thread.start()
        thread.join()
        self.assertEqual([(DEEPEST + 1, True, True, "t%d" % DEEPEST, "f", True)], results)


if __name__ == "__main__":
    unittest.main()
