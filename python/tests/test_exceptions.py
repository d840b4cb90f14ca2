"""The exceptions of the system reach scripts as Python exceptions of the
kind that each exception class names, with the full message as text."""
import re
import unittest

from velmora import connect
from velmora import _connect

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


if __name__ == "__main__":
    unittest.main()
