"""Texts that an operation gives back through a reference (the merged-filter
record of a test specification, the parts of a qualified symbol name) reach
scripts through StrVector objects that the script passes, as the lists that
operations fill do: afterwards each holds exactly the text given back. The
functions are found in the module's wrapper, so that a new one without a row
here fails the test."""
import gc
import os
import re
import unittest

from velmora import _connect
from velmora import connect

WRAPPER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(_connect.__file__))), "connect_wrap.cxx")

TEXT_OUTPUT = re.compile(r'"in method \'" "(\w+)" "\', argument " "(\d+)" " of type \'" "std::string &" "\'"\s*'
                         r'": a StrVector expected')


def text_outputs():
    """{function: [argument positions]} of every text output parameter of
    the module's functions."""
    with open(WRAPPER) as wrapper:
        text = wrapper.read()
    found = {}
    for function, argument in TEXT_OUTPUT.findall(text):
        found.setdefault(function, []).append(int(argument))
    return found


def receivers(count, text="old"):
    return [connect.StrVector([text, "more"]) for _ in range(count)]


def texts(vectors):
    return [list(vector) for vector in vectors]


def filtered_spec():
    spec = connect.CTestSpecification.parseTestSpec("id: base\ntests:\n- id: derived\n")
    spec.setMergedFilterInfo("core1", "app.elf", "main.c", "scale", "base", connect.StrVector(["fast", "unit"]))
    return spec


# The text outputs by function: argument positions counted from 1, the
# object first. The tests below call each function as scripts do.
ROWS = {
    "CTestSpecification_getMergedFilterInfo": [2, 3, 4, 5, 6],
    "CUtil_parseQualifiedFuncName": [2, 3, 4, 5],
}


class TextOutputsTest(unittest.TestCase):

    def test_every_text_output_has_a_row(self):
        self.assertEqual(ROWS, text_outputs())

    def test_the_merged_filter_record_is_read_into_the_vectors(self):
        outputs, tags = receivers(5), connect.StrVector(["old"])
        self.assertTrue(filtered_spec().getMergedFilterInfo(*(outputs + [tags])))
        self.assertEqual([["core1"], ["app.elf"], ["main.c"], ["scale"], ["base"]], texts(outputs))
        self.assertEqual(["fast", "unit"], list(tags))

    def test_a_merged_copy_carries_the_record(self):
        outputs, tags = receivers(5), connect.StrVector()
        self.assertTrue(filtered_spec().merge().getMergedFilterInfo(*(outputs + [tags])))
        self.assertEqual([["core1"], ["app.elf"], ["main.c"], ["scale"], ["base"]], texts(outputs))
        derived = filtered_spec().getDerivedTestSpec(0)
        self.assertFalse(derived.getMergedFilterInfo(*(outputs + [tags])))

    def test_without_a_record_every_output_is_emptied(self):
        spec = filtered_spec()
        spec.clearMergedFilterInfo(False)
        outputs, tags = receivers(5), connect.StrVector(["old"])
        self.assertFalse(spec.getMergedFilterInfo(*(outputs + [tags])))
        self.assertEqual([[""]] * 5, texts(outputs))
        self.assertEqual([], list(tags))

    def test_a_qualified_name_is_split_into_the_vectors(self):
        cases = (
            ('"main.c#"counter(int),,app.elf', [["main.c"], ["counter"], ["(int)"], ["app.elf"]]),
            (connect.CUtil.getQualifiedName("src/main.c", "counter", "app.elf"),
             [["main.c"], ["counter"], [""], ["app.elf"]]),
            ("counter", [[""], ["counter"], [""], [""]]),
            ("", [[""], [""], [""], [""]]),
        )
        for name, expected in cases:
            outputs = receivers(4)
            self.assertIsNone(connect.CUtil.parseQualifiedFuncName(name, *outputs))
            self.assertEqual(expected, texts(outputs), name)

    def test_a_name_that_does_not_match_raises_and_leaves_the_outputs_cleared(self):
        outputs = receivers(4)
        with self.assertRaises(ValueError) as raised:
            connect.CUtil.parseQualifiedFuncName('"a.c#"(', *outputs)
        self.assertIn("Invalid format of qualified symbol name!", str(raised.exception))
        self.assertEqual([[""]] * 4, texts(outputs))

    def test_what_is_not_a_string_vector_is_refused_before_the_call(self):
        for wrong, kind, text in (
                ("x", TypeError, "in method 'CUtil_parseQualifiedFuncName', argument 5 of type 'std::string &': "
                                 "a StrVector expected, which receives the text"),
                (["x"], TypeError, "argument 5 of type 'std::string &'"),
                (connect.IntVector([1]), TypeError, "argument 5 of type 'std::string &'"),
                (None, ValueError, "invalid null reference in method 'CUtil_parseQualifiedFuncName', argument 5 "
                                   "of type 'std::string &'")):
            outputs = receivers(3)
            with self.assertRaises(kind) as raised:
                connect.CUtil.parseQualifiedFuncName("counter", *(outputs + [wrong]))
            self.assertIn(text, str(raised.exception))
            self.assertEqual([["old", "more"]] * 3, texts(outputs), repr(wrong))

    def test_a_deleted_vector_is_refused(self):
        outputs = receivers(4)
        _connect.delete_StrVector(outputs[1])
        with self.assertRaises(ValueError):
            connect.CUtil.parseQualifiedFuncName("counter", *outputs)
        self.assertEqual([["old", "more"]] * 2, texts([outputs[0], outputs[2]]))

    def test_an_iterator_of_a_filled_vector_refuses_afterwards(self):
        outputs = receivers(4)
        iterator = outputs[1].iterator()
        connect.CUtil.parseQualifiedFuncName("counter", *outputs)
        self.assertRaises(RuntimeError, iterator.value)

    def test_temporaries_and_texts_kept_from_them(self):
        kept = []
        for _ in range(3):
            outputs = receivers(5)
            filtered_spec().getMergedFilterInfo(*(outputs + [connect.StrVector()]))
            kept.append(outputs[3][0])
            del outputs
            gc.collect()
        self.assertEqual(["scale"] * 3, kept)


if __name__ == "__main__":
    unittest.main()
