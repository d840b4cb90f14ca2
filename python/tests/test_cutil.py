"""The string and number utilities and the core containers as scripts see
them through the module's flat functions and the proxy classes."""
import sys
import unittest

from velmora import connect
from velmora import _connect


class FlatNamesTest(unittest.TestCase):

    def test_module_functions_have_the_contract_names(self):
        names = [
            "CUtil_a2d", "CUtil_a2l", "CUtil_aOrHex2l", "CUtil_aOrHex2u", "CUtil_aOrHex2ul",
            "CUtil_d2a", "CUtil_i2hex", "CUtil_u2hex", "CUtil_l2hex", "CUtil_ul2hex",
            "CUtil_replace", "CUtil_toAscii", "CUtil_toLower", "CUtil_trim", "CUtil_trimRight",
            "CUtil_unquote", "CUtil_startsWith", "CUtil_endsWith", "CUtil_split",
            "new_CUtil", "delete_CUtil", "CUtil_swigregister",
            "new_StrVector", "delete_StrVector", "StrVector___getitem__", "StrVector___len__",
            "StrVector_swigregister", "new_IntVector", "new_StrStrMap", "StrStrMap___contains__",
            "new_StrSet", "StrSet_size", "StrSet_empty", "StrSet_clear", "StrSet_contains",
            "StrSet_remove", "StrSet_toString", "delete_StrSet",
            "exceptionsTest", "putStrStrMap", "readChar", "getModuleVersion", "getUID",
        ]
        missing = [name for name in names if not hasattr(_connect, name)]
        self.assertEqual([], missing)

    def test_class_constants_are_module_attributes(self):
        self.assertEqual((3, 7, 8, 11), (_connect.CUtil_MODULE_GRP_IDX, _connect.CUtil_SYM_NAME_GRP_IDX,
                                         _connect.CUtil_SIGNATURE_GRP_IDX, _connect.CUtil_DOWNLOAD_FILE_GRP_IDX))

    def test_str_set_offers_only_its_small_interface(self):
        # StrSet_swiginit is the proxy's constructor helper of SWIG 4.
        extra = [name for name in dir(_connect)
                 if name.startswith("StrSet_") and name not in (
                     "StrSet_size", "StrSet_empty", "StrSet_clear", "StrSet_contains",
                     "StrSet_remove", "StrSet_toString", "StrSet_swigregister",
                     "StrSet_swiginit")]
        self.assertEqual([], extra)


class ConversionTest(unittest.TestCase):

    def test_arguments_of_the_wrong_type_are_refused(self):
        try:
            _connect.CUtil_a2l(12)
        except TypeError as e:
            self.assertEqual("in method 'CUtil_a2l', argument 1 of type 'std::string const &'", str(e))
        else:
            self.fail("no TypeError")
        if sys.version_info[0] == 2:
            self.assertRaises(TypeError, _connect.CUtil_a2l, unicode("12"))  # noqa: F821
        self.assertRaises(TypeError, _connect.CUtil_i2hex, 1.5)
        self.assertRaises(OverflowError, _connect.CUtil_u2hex, -1)

    def test_parsing(self):
        cases = [
            (_connect.CUtil_a2d, "1.5x", 1.5),
            (_connect.CUtil_a2d, " 2", 2.0),
            (_connect.CUtil_a2l, "1-2", 1),
            (_connect.CUtil_a2l, "-9223372036854775808", -9223372036854775808),
            (_connect.CUtil_aOrHex2l, "0x1F", 31),
            (_connect.CUtil_aOrHex2l, "0xFFFFFFFFFFFFFFFF", -1),
            (_connect.CUtil_aOrHex2u, "4294967295", 4294967295),
            (_connect.CUtil_aOrHex2ul, "-1", 18446744073709551615),
            (_connect.CUtil_aOrHex2ul, "010", 8),
        ]
        for function, text, expected in cases:
            self.assertEqual(expected, function(text), (function, text))

    def test_formatting(self):
        self.assertEqual("1.23457e+06", connect.CUtil.d2a(1234567.0))
        self.assertEqual("2.500", _connect.CUtil_d2a(2.5, 3))
        self.assertEqual("ffffffff", _connect.CUtil_i2hex(-1))
        self.assertEqual("ffffffffffffffff", _connect.CUtil_l2hex(-1))
        self.assertEqual("ff", _connect.CUtil_u2hex(255))
        self.assertEqual("ffffffffffffffff", _connect.CUtil_ul2hex(18446744073709551615))
        self.assertEqual("a..b", _connect.CUtil_replace("a.b", ".", ".."))
        self.assertEqual("", _connect.CUtil_trim("   "))
        self.assertEqual("   ", connect.CUtil.trimRight("   "))
        self.assertTrue(_connect.CUtil_startsWith("T.NET", "T."))

    def test_errors_raise_value_error_with_the_exact_message(self):
        cases = [
            (_connect.CUtil_a2l, "12 ", "Integer expected: 12 ", ""),
            (_connect.CUtil_aOrHex2l, "0xg1", "Invalid character in hex number!",
             "\n  __data__:\n    __number__: 0xg1\n    __char__: 103\n"),
            (_connect.CUtil_aOrHex2u, "-1", "Integer out of range for uint32_t: -1",
             "\n  __data__:\n    __lowBound__: 0\n    __highBound__: 4294967295\n"),
            (_connect.CUtil_a2d, "abc", "Conversion from string to double failed!",
             "\n  __data__:\n    __string__: abc\n    __exception__: invalid stod argument\n"),
        ]
        for function, text, description, data in cases:
            try:
                function(text)
            except ValueError as e:
                message = str(e)
                self.assertTrue(message.startswith(description + "  [/cutil.cpp, "), message)
                self.assertEqual("]" + data, message[message.index("]"):])
            else:
                self.fail("no exception for %r" % text)

    def test_split_fills_the_given_vector(self):
        pieces = connect.StrVector()
        pieces.append("kept")
        _connect.CUtil_split("a,,b", ",", pieces)
        self.assertEqual(["kept", "a", "", "b"], list(pieces))
        self.assertEqual(("a", ""), tuple(connect.CUtil.split("a,", ",")))


class ContainerTest(unittest.TestCase):

    def test_put_str_str_map(self):
        values = connect.StrStrMap()
        connect.putStrStrMap(values, "k", "v1")
        _connect.putStrStrMap(values, "k", "v2")
        self.assertEqual({"k": "v2"}, values.asdict())

    def test_str_set(self):
        keys = connect.StrSet()
        self.assertTrue(keys.empty())
        self.assertEqual("{}", keys.toString())
        try:
            keys.remove(None)
        except ValueError as e:
            self.assertTrue(str(e).startswith(
                "invalid null reference in method 'StrSet_remove', argument 2 of type "), str(e))
        else:
            self.fail("no ValueError")
        try:
            keys.remove("a")
        except IndexError as e:
            self.assertEqual("key in set not found", str(e))
        else:
            self.fail("no IndexError")

    def test_standard_exception_becomes_io_error(self):
        try:
            connect.StrVector(2 ** 62)
        except IOError as e:
            self.assertEqual("cannot create std::vector larger than max_size()", str(e))
        else:
            self.fail("no IOError")

    def test_read_char_without_waiting_key_is_zero(self):
        self.assertEqual(0, _connect.readChar())

    def test_container_errors(self):
        values = connect.StrStrMap()
        putStrStrMap = _connect.putStrStrMap
        putStrStrMap(values, "a", "1")
        empty = connect.StrVector()
        filled = connect.StrVector()
        filled.append("x")
        cases = [
            (IndexError, "key not found", lambda: values["missing"]),
            (IndexError, "key not found", lambda: values.__delitem__("missing")),
            (IndexError, "pop from empty container", empty.pop),
            (IndexError, "index out of range", lambda: filled[1]),
            (ValueError, "slice step cannot be zero", lambda: filled[0:1:0]),
        ]
        for kind, text, action in cases:
            try:
                action()
            except kind as e:
                self.assertEqual(text, str(e).strip("'"))
            else:
                self.fail("no %s for %s" % (kind.__name__, text))
        self.assertEqual({"a": "1"}, values.asdict())

    def test_int_vector_index_errors(self):
        numbers = connect.IntVector()
        numbers.append(3)
        self.assertEqual(3, numbers[-1])
        self.assertRaises(IndexError, numbers.__getitem__, 1)
        self.assertRaises(IndexError, numbers.__getitem__, -2)


if __name__ == "__main__":
    unittest.main()
