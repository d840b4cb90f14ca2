"""The exceptions of the system reach scripts as Python exceptions of the
kind that each exception class names, with the full message as text."""
import os
import re
import shutil
import sys
import tempfile
import unittest

from velmora import connect
from velmora import _connect
import causetest

try:
    EnvironmentErrorKind = EnvironmentError
except NameError:
    EnvironmentErrorKind = OSError

# number: (description, Python kind)
KINDS = {
    0: ("BREAKPOINT_EXCEPTION", Exception),
    1: ("FEATURE_NOT_IMPLEMENTED_EXCEPTION", NotImplementedError),
    2: ("FILE_NOT_FOUND_EXCEPTION", IOError),
    3: ("IEXCEPTION", Exception),
    4: ("ILLEGAL_ARGUMENT_EXCEPTION", ValueError),
    5: ("ILLEGAL_EXPRESSION_EXCEPTION", ValueError),
    6: ("ILLEGAL_SIZE_EXCEPTION", ValueError),
    7: ("ILLEGAL_STATE_EXCEPTION", AttributeError),
    8: ("INDEX_OUT_OF_BOUNDS_EXCEPTION", IndexError),
    9: ("INTERRUPTED_EXCEPTION", EnvironmentErrorKind),
    10: ("IO_EXCEPTION", IOError),
    11: ("ITEM_ALREADY_EXISTS_EXCEPTION", ValueError),
    12: ("MEMORY_ACCESS_EXCEPTION", MemoryError),
    13: ("NO_SUCH_METHOD_EXCEPTION", NameError),
    14: ("NUMBER_FORMAT_EXCEPTION", ValueError),
    15: ("PARSER_EXCEPTION", SyntaxError),
    16: ("SYSTEM_EXCEPTION", SystemError),
    17: ("TIMEOUT_EXCEPTION", Exception),
    18: ("UMI_EXCEPTION", RuntimeError),
    19: ("VERSION_CONFLICT_EXCEPTION", Exception),
    20: ("WARNING_EXCEPTION", Exception),
}


PY3 = sys.version_info[0] >= 3
# A test ID with a letter outside ASCII, as scripts pass it.
PRUEFUNG = u"Pr\u00fcfung" if PY3 else "Pr\xc3\xbcfung"


def seen(raw):
    """What a script sees of the bytes raw of an exception's text: Python 3
    gets backslash escapes for bytes that are not UTF-8, Python 2 the bytes."""
    return raw.decode("utf-8", "backslashreplace") if PY3 else raw


def raised(number):
    """The exception that exceptionsTest raises for number, or None."""
    try:
        _connect.exceptionsTest(number)
    except Exception as e:
        return e
    return None


class ExceptionsTest(unittest.TestCase):

    def test_every_number_raises_its_kind_with_the_full_message(self):
        for number in sorted(KINDS):
            description, kind = KINDS[number]
            e = raised(number)
            self.assertIsNotNone(e, number)
            # The exact class: a subclass would also pass isinstance, and
            # plain Exception must not be one of the more specific kinds.
            self.assertIs(kind, type(e), "%d: %r" % (number, e))
            text = str(e)
            self.assertTrue(re.match(r"%s  \[/unittests\.cpp, \d+\]" % description, text), text)

    def test_data_items_follow_the_location(self):
        system = str(raised(16))
        self.assertIn("]\n  __data__:\n    __sysE__: ", system)
        self.assertTrue(system.endswith("    __sysC__: 0\n"), system)
        umi = str(raised(18))
        self.assertTrue(umi.endswith("]\n  __data__:\n    __err_code__: 0\n"), umi)

    def test_plain_kinds_have_one_line(self):
        text = str(raised(7))
        self.assertNotIn("\n", text)
        self.assertTrue(text.endswith("]"), text)

    def test_other_numbers_return_none(self):
        for number in (-1, 21, 1000):
            self.assertIsNone(_connect.exceptionsTest(number))
            self.assertIsNone(connect.exceptionsTest(number))

    def test_proxy_raises_the_same(self):
        self.assertRaises(SyntaxError, connect.exceptionsTest, 15)
        self.assertRaises(AttributeError, connect.exceptionsTest, 7)

    def test_other_standard_errors_are_io_errors(self):
        # A failure of the C++ library itself, outside the family.
        try:
            connect.StrVector(2 ** 62)
        except IOError as e:
            self.assertIs(IOError, type(e))
            self.assertIn("max_size", str(e))
        else:
            self.fail("no IOError")

    def test_wrong_argument_count_is_type_error(self):
        self.assertRaises(TypeError, _connect.exceptionsTest)
        self.assertRaises(TypeError, _connect.exceptionsTest, 1, 2)


class TextsThatAreNotUtf8Test(unittest.TestCase):
    """Every exception reaches the script with its whole text, also where a
    message, a data item or a cause holds bytes that are not UTF-8; valid
    UTF-8 passes unchanged."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-texts-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, raw):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as out:
            out.write(raw)
        return path

    def caught(self, kind, call):
        with self.assertRaises(kind) as caught:
            call()
        self.assertIs(kind, type(caught.exception))
        return str(caught.exception)

    def test_message_data_and_cause(self):
        text = self.caught(SyntaxError, causetest.throwWithBytesThatAreNotUtf8)
        self.assertEqual(seen(b"Pr\xc3fung  [/out.cpp, 9]\n  __data__:\n    __letter__: '\xc3'\n"
                              b"    __valid__: Pr\xc3\xbcfung\n  __desc__: inner \xfc\n  _cppFile_: /in.cpp\n"
                              b"  _cppLine_: 5\n  _cppMethod_: velm::A::b\n"), text)
        if PY3:
            self.assertTrue(text.startswith("Pr\\xc3fung  ["), text)
            self.assertIn("__letter__: '\\xc3'\n    __valid__: Pr\u00fcfung\n", text)

    def test_standard_exception(self):
        self.assertEqual(seen(b"bad \xff byte"), self.caught(IOError, causetest.throwStandardWithBytesThatAreNotUtf8))

    def test_a_letter_that_a_check_refuses(self):
        text = self.caught(ValueError, lambda: connect.CYAMLUtil.verifyLimitedScalar(PRUEFUNG, "test ID"))
        self.assertTrue(text.startswith("Only subset of all characters is allowed"), text)
        self.assertIn("    __description__: test ID\n    __invalidString__: %s\n" % PRUEFUNG, text)
        # The refused character: the letter's first byte, escaped under
        # Python 3, or the whole letter.
        self.assertTrue(re.search(r"    __forbiddenChar__: '(%s|%s)'\n" % (re.escape(seen(b"\xc3")), PRUEFUNG[2]), text),
                        text)

    def test_a_test_id_with_a_letter_outside_ascii(self):
        spec = b"id: Pr\xc3\xbcfung\nfunc: [f]\n"
        tests = b"id: root\ntests:\n- id: ok\n  func: [f]\n- id: Pr\xc3\xbcfung\n  func: [g]\n"
        bench = b"testCases:\n  id: root\n  tests:\n  - id: Pr\xc3\xbcfung\n    func: [g]\n"
        loaders = [
            ("CTestSpecification.parseTestSpec", lambda: connect.CTestSpecification.parseTestSpec(seen(spec))),
            ("CTestSpecification.load", lambda: connect.CTestSpecification.load(self.write("tests.yaml", tests))),
            ("CTestBench.parse", lambda: connect.CTestBench.parse(seen(bench))),
            ("CTestBench.load", lambda: connect.CTestBench.load(self.write("bench.yaml", bench))),
        ]
        for name, load in loaders:
            text = self.caught(SyntaxError, load)
            # The headline with the throw site, then the data items.
            self.assertTrue(re.match(r"[^\n]+  \[/\w+\.cpp, \d+\]\n  __data__:\n", text), name + ": " + text)
            self.assertIn("Only subset of all characters is allowed", text, name)
            self.assertIn("__invalidString__: %s\n" % PRUEFUNG, text, name)
            self.assertTrue(re.search(r"\[Line: \d+  Col: \d+\]", text), name + ": " + text)


if __name__ == "__main__":
    unittest.main()
