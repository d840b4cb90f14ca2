"""A script that would make a test specification hold itself, directly or
through the records it holds, gets ValueError from every insert, whatever
the parent links say, and every later walk ends; a script that builds derived
tests deeper than a load reads gets the refusal at save, with the file kept."""
import os
import shutil
import tempfile
import unittest

from velmora import connect

S = connect.CTestSpecification
TESTS = S.E_SECTION_TESTS


def spec(test_id):
    made = S()
    made.setTestId(test_id)
    return made


def list_of(element):
    made = connect.CTestBaseList()
    made.add(-1, element)
    return made


# How b comes to lie below a.
HOLDINGS = [
    ("derived, no parent link", lambda a, b: a.addDerivedTestSpec(-1, b)),
    ("derived, parent link", lambda a, b: a.addChildAndSetParent(-1, b)),
    ("through its list", lambda a, b: a.getChildren(False).add(-1, b)),
]

# The inserts that would put a below b.
INSERTS = [
    ("addDerivedTestSpec", lambda b, a: b.addDerivedTestSpec(-1, a)),
    ("addChild without parent", lambda b, a: b.addChild(-1, a, TESTS, False)),
    ("addChildAndSetParent", lambda b, a: b.addChildAndSetParent(-1, a)),
    ("add to the children", lambda b, a: b.getChildren(False).add(-1, a)),
    ("setSectionValue of the record", lambda b, a: b.setSectionValue(TESTS, a)),
    ("setSectionValue of a list", lambda b, a: b.setSectionValue(TESTS, list_of(a))),
    ("setSectionValue of a's own list", lambda b, a: b.setSectionValue(TESTS, a.getChildren(False))),
    ("moveElements", lambda b, a: b.getChildren(False).moveElements(list_of(a))),
]


class RecordLoopsTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-loops-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_every_insert_refuses_a_loop_and_every_walk_ends(self):
        for holding_name, hold in HOLDINGS:
            for insert_name, insert in INSERTS:
                case = "%s / %s" % (holding_name, insert_name)
                a, b = spec("a"), spec("b")
                hold(a, b)
                with self.assertRaises(ValueError, msg=case) as raised:
                    insert(b, a)
                self.assertIn("can not hold itself", str(raised.exception), case)
                self.assertEqual(0, b.getNoOfDerivedSpecs(), case)
                self.assertEqual(2, a.getNoOfTests(False), case)
                self.assertIsNone(b.findDerivedTestSpec("a", -1), case)
                self.assertIn("- id: b", a.toString(), case)
                self.assertEqual(2, S.cast(connect.CTestBase.cast(a.copy())).getNoOfTests(False), case)
                saved = os.path.join(self.folder, "a.yaml")
                a.save(saved, False)
                self.assertEqual(2, S.load(saved, 0).getNoOfTests(False), case)

    def test_a_specification_can_not_take_itself(self):
        for insert_name, insert in INSERTS:
            if insert_name == "setSectionValue of a's own list":
                continue  # storing its own list again is no loop
            a = spec("a")
            with self.assertRaises(ValueError, msg=insert_name):
                insert(a, a)
            self.assertEqual(1, a.getNoOfTests(False), insert_name)

    def test_derived_tests_deeper_than_a_load_reads_are_refused_at_save(self):
        saved = os.path.join(self.folder, "deep.yaml")
        with open(saved, "w") as out:
            out.write("id: kept\n")
        root = spec("t0")
        innermost = root
        for level in range(1, 601):
            derived = spec("t%d" % level)
            innermost.addDerivedTestSpec(-1, derived)
            innermost = derived
        with self.assertRaises(AttributeError) as raised:
            root.save(saved, False)
        self.assertIn("nested deeper than a reader accepts", str(raised.exception))
        with open(saved) as kept:
            self.assertEqual("id: kept\n", kept.read())


if __name__ == "__main__":
    unittest.main()
