"""What every record class of the module takes as scripts hand it values: assign
takes a record of its own kind only (another kind is refused as cast refuses
it, and the record stays as it was and writable), and every sequence section
that holds scalars refuses a nested sequence where its YAML is read, naming
the section, the form it takes and the line."""
import re
import unittest

from velmora import connect

from test_object_casts import made, record_classes

OTHER_KIND = "The record assigned is not of the kind of this record!"
# A test specification refuses another kind with the error of its cast.
REFUSALS = {"CTestSpecification": (AttributeError, "Can not cast CTestBase to CTestSpecification!")}


def sections(record):
    """The section ids of the record's class with their kinds."""
    found = []
    for section in range(64):
        try:
            found.append((section, record.getSectionType(section)))
        except ValueError:
            continue
    return found


class RecordKindsTest(unittest.TestCase):

    def test_assign_takes_a_record_of_its_own_kind_only(self):
        classes = record_classes()
        self.assertIn("CTestFunction", classes)
        for name, cls in sorted(classes.items()):
            other = connect.CTestStub() if name != "CTestStub" else connect.CTestFunction()
            record = made(cls)
            before = record.toString()
            kind, text = REFUSALS.get(name, (ValueError, OTHER_KIND))
            with self.assertRaises(kind) as refused:
                record.assign(other)
            message = str(refused.exception)
            self.assertIn(text, message, name)
            if kind is ValueError:
                self.assertIn("__className__: velm::" + name, message, name)
                self.assertIn("__assigned__: velm::" + type(other).__name__, message, name)
            self.assertEqual(before, record.toString(), name)
            # A record of its own kind is taken.
            record.assign(made(cls))

    def test_a_function_record_refuses_a_stub_and_its_test_stays_writable(self):
        spec = connect.CTestSpecification.parseTestSpec("id: t\nfunc: [f, [1], rv]\n")
        stub = connect.CTestStub()
        stub.setFunctionName("g")
        with self.assertRaises(ValueError):
            spec.getFunctionUnderTest(False).assign(stub)
        self.assertEqual("id: t\nfunc: [f, [1], rv]\n", spec.toString())
        self.assertEqual("f", spec.merge().getFunctionUnderTest(True).getName())

    def test_a_nested_sequence_is_refused_in_every_section_of_scalars(self):
        checked = set()
        for name, cls in sorted(record_classes().items()):
            record = made(cls)
            for section, kind in sections(record):
                if kind != connect.CTestObject.EYAMLSeqence:
                    continue
                key = record.getTagName(section)
                place = "%s.%s" % (name, key)
                if name == "CTestStub" and section == connect.CTestStub.E_SECTION_SCRIPT:
                    # The old form of a script function: its name, then its parameters.
                    record.setTagValue(section, "[fn, [a, b]]")
                    continue
                with self.assertRaises(SyntaxError) as refused:
                    record.setTagValue(section, "[a,\n  [b]]")
                message = str(refused.exception)
                self.assertIn("Nested sequence not allowed in section: " + key, message, place)
                self.assertIn("__expected__: a sequence of scalars", message, place)
                self.assertIn("[Line: 2  Col: 2]", message, place)
                self.assertEqual("", record.getTagValue(section), place)
                checked.add(key)
        for key in ("tags", "expressions", "params", "before", "includedFunctions", "coreIds"):
            self.assertIn(key, checked)

    def test_a_test_file_names_the_section_and_line_of_a_nested_sequence(self):
        cases = [
            ("tags", "id: t\ntags: [smoke,\n  [fast]]\nfunc: [f]\n", (3, 2)),
            ("expressions", "id: t\nfunc: [f]\nassert:\n  expressions:\n  - rv == 1\n  - [rv, 2]\n", (6, 4)),
        ]
        for key, text, (line, column) in cases:
            with self.assertRaises(SyntaxError) as refused:
                connect.CTestSpecification.parseTestSpec(text)
            message = str(refused.exception)
            self.assertIn("Nested sequence not allowed in section: " + key, message)
            self.assertIn("__expected__: a sequence of scalars", message)
            found = re.search(r"\[Line: (\d+)\s+Col: (\d+)\]", message)
            self.assertEqual((line, column), (int(found.group(1)), int(found.group(2))), message)


if __name__ == "__main__":
    unittest.main()
