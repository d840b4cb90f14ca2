"""How arguments and results cross the boundary: which Python values each
parameter kind takes and the exception of each refusal, the kind of every
result under Python 2, the texts taken as str only, null references, the
overload failure and exceptions outside every family."""
import math
import os
import re
import sys
import unittest

import causetest
from velmora import _connect
from velmora import connect

PY2 = sys.version_info[0] == 2
# Python 2's second integer kind; Python 3 has one.
LONG = long if PY2 else int  # noqa: F821 (long exists under Python 2 only)
BIG = LONG(1)


def describe(value):
    return "%s %r" % (type(value).__name__, value)


class BoolParameterTest(unittest.TestCase):

    def test_only_true_false_0_and_1_pass(self):
        config = connect.CConnectionConfig()
        cases = [(True, True), (False, False), (1, True), (0, False), (BIG, True), (BIG * 0, False)]
        for given, stored in cases:
            _connect.CConnectionConfig_useIPCDiscovery(config, not stored)
            _connect.CConnectionConfig_useIPCDiscovery(config, given)
            self.assertIs(stored, config.isUseIPCDiscovery(), describe(given))
        for given in (2, -1, BIG * 2, 1.0, 0.0, None, "1", "", [1]):
            with self.assertRaises(TypeError) as caught:
                _connect.CConnectionConfig_useIPCDiscovery(config, given)
            self.assertEqual("in method 'CConnectionConfig_useIPCDiscovery', argument 2 of type 'bool'",
                             str(caught.exception), describe(given))


class IntegerParameterTest(unittest.TestCase):
    """One table row per parameter kind: the values at both ends of its range
    pass, the next ones out give OverflowError, other types TypeError."""

    def setUp(self):
        self.value = connect.SValue()

    def setter(self, field):
        return lambda given: getattr(_connect, "SValue_%s_set" % field)(self.value, given)

    def getter(self, field):
        return lambda: getattr(_connect, "SValue_%s_get" % field)(self.value)

    def test_each_kind_takes_its_range(self):
        rows = [
            # name, field or function, native type, lowest, highest
            ("int8_t", "m_cValue", -128, 127),
            ("uint8_t", "m_byValue", 0, 255),
            ("int16_t", "m_sValue", -32768, 32767),
            ("uint16_t", "m_wValue", 0, 65535),
            ("int32_t", "m_iValue", -2 ** 31, 2 ** 31 - 1),
            ("uint32_t", "m_dwValue", 0, 2 ** 32 - 1),
            ("int64_t", "m_llValue", -2 ** 63, 2 ** 63 - 1),
            ("uint64_t", "m_qwValue", 0, 2 ** 64 - 1),
        ]
        for native, field, lowest, highest in rows:
            set_value, get_value = self.setter(field), self.getter(field)
            for given in (lowest, highest, int(0), BIG):
                set_value(given)
                self.assertEqual(given, get_value(), "%s %s" % (native, describe(given)))
            for given in (lowest - 1, highest + 1):
                with self.assertRaises(OverflowError) as caught:
                    set_value(given)
                self.assertEqual("in method 'SValue_%s_set', argument 2 of type '%s'" % (field, native),
                                 str(caught.exception), describe(given))
            for given in (1.0, "1", None, []):
                with self.assertRaises(TypeError) as caught:
                    set_value(given)
                self.assertEqual("in method 'SValue_%s_set', argument 2 of type '%s'" % (field, native),
                                 str(caught.exception), describe(given))

    def test_dword_and_int_parameters_of_functions(self):
        rows = [
            (_connect.CUtil_u2hex, "CUtil_u2hex", "uint32_t", 0, 2 ** 32 - 1),
            (_connect.CUtil_i2hex, "CUtil_i2hex", "int", -2 ** 31, 2 ** 31 - 1),
            (_connect.CUtil_l2hex, "CUtil_l2hex", "int64_t", -2 ** 63, 2 ** 63 - 1),
            (_connect.CUtil_ul2hex, "CUtil_ul2hex", "uint64_t", 0, 2 ** 64 - 1),
        ]
        for function, name, native, lowest, highest in rows:
            function(lowest)
            function(highest)
            for given in (lowest - 1, highest + 1):
                with self.assertRaises(OverflowError) as caught:
                    function(given)
                self.assertEqual("in method '%s', argument 1 of type '%s'" % (name, native), str(caught.exception))

    def test_long_parameters_take_32_bits_though_long_is_wider_here(self):
        rows = [
            (causetest.echoLong, "echoLong", "long", -2 ** 31, 2 ** 31 - 1),
            (causetest.echoUnsignedLong, "echoUnsignedLong", "unsigned long", 0, 2 ** 32 - 1),
        ]
        for function, name, native, lowest, highest in rows:
            self.assertEqual(lowest, function(lowest))
            self.assertEqual(highest, function(highest))
            self.assertEqual(5, function(BIG * 5))
            for given in (lowest - 1, highest + 1, 2 ** 40, -2 ** 40):
                with self.assertRaises(OverflowError) as caught:
                    function(given)
                self.assertEqual("in method '%s', argument 1 of type '%s'" % (name, native), str(caught.exception),
                                 describe(given))
            with self.assertRaises(TypeError):
                function(1.5)


class FloatingParameterTest(unittest.TestCase):

    def test_double_takes_numbers_and_refuses_a_long_too_large(self):
        value = connect.SValue()
        for given, stored in ((2.5, 2.5), (3, 3.0), (BIG * 7, 7.0), (float("inf"), float("inf")), (2 ** 1000, 2.0 ** 1000)):
            _connect.SValue_m_dValue_set(value, given)
            self.assertEqual(stored, _connect.SValue_m_dValue_get(value))
            self.assertIs(float, type(_connect.SValue_m_dValue_get(value)))
        for given in (10 ** 400, -10 ** 400, "2.5", None):
            with self.assertRaises(TypeError) as caught:
                _connect.SValue_m_dValue_set(value, given)
            self.assertEqual("in method 'SValue_m_dValue_set', argument 2 of type 'double'", str(caught.exception))

    def test_float_refuses_finite_values_beyond_its_range_only(self):
        largest = 3.4028234663852886e38
        for given in (largest, -largest, 1.5, 7, float("inf"), -float("inf")):
            self.assertEqual(given, causetest.echoFloat(given), describe(given))
        self.assertTrue(math.isnan(causetest.echoFloat(float("nan"))))
        for given in (3.5e38, -3.5e38, 1e300, 2 ** 200):
            with self.assertRaises(OverflowError) as caught:
                causetest.echoFloat(given)
            self.assertEqual("in method 'echoFloat', argument 1 of type 'float'", str(caught.exception))


class ResultKindTest(unittest.TestCase):
    """Under Python 2 the Part's kinds: int for int and enums, long for
    short, long, unsigned and 64-bit results, container sizes and unsigned
    class constants. Under Python 3 the values alone."""

    def test_record_fields(self):
        value = connect.SValue()
        rows = [("m_cValue", int), ("m_iValue", int), ("m_byValue", LONG), ("m_sValue", LONG), ("m_wValue", LONG),
                ("m_dwValue", LONG), ("m_llValue", LONG), ("m_qwValue", LONG)]
        for field, kind in rows:
            getattr(_connect, "SValue_%s_set" % field)(value, 1)
            result = getattr(_connect, "SValue_%s_get" % field)(value)
            self.assertIs(kind, type(result), field)
        stype = connect.SType()
        _connect.SType_m_byBitSize_set(stype, 32)
        self.assertIs(LONG, type(_connect.SType_m_byBitSize_get(stype)))

    def test_function_results(self):
        rows = [
            (lambda: _connect.CUtil_a2l("-5"), LONG, -5),
            (lambda: _connect.CUtil_aOrHex2u("0x10"), LONG, 16),
            (lambda: _connect.CUtil_aOrHex2ul("0x10"), LONG, 16),
            (lambda: _connect.CUtil_startsWith("ab", "a"), bool, True),
            (lambda: _connect.CUtil_a2d("2.5"), float, 2.5),
            (lambda: _connect.CValueType_getInt(connect.CValueType(32, 5)), int, 5),
        ]
        for call, kind, expected in rows:
            result = call()
            self.assertIs(kind, type(result), describe(result))
            self.assertEqual(expected, result)

    def test_container_sizes_and_elements(self):
        strings = connect.StrVector()
        strings.push_back("a")
        octets = connect.VectorBYTE()
        octets.push_back(7)
        numbers = connect.IntVector()
        numbers.push_back(7)
        names = connect.StrSet()
        rows = [
            (_connect.StrVector_size(strings), LONG, 1),
            (_connect.StrVector___len__(strings), LONG, 1),
            (_connect.StrVector_capacity(strings) >= 1, bool, True),
            (type(_connect.StrVector_capacity(strings)) is LONG, bool, True),
            (_connect.VectorBYTE___getitem__(octets, 0), LONG, 7),
            (_connect.VectorBYTE_front(octets), LONG, 7),
            (_connect.VectorBYTE_size(octets), LONG, 1),
            (_connect.IntVector___getitem__(numbers, 0), int, 7),
            (_connect.StrSet_size(names), int, 0),
        ]
        for result, kind, expected in rows:
            self.assertIs(kind, type(result), describe(result))
            self.assertEqual(expected, result)

    def test_class_constants(self):
        rows = [
            ("IHILChannel_mc_fl_Available", LONG, 0x80000000),
            ("DuvalinkIDE_daMask", LONG, 0xF0000000),
            ("SInstruction_flRead", LONG, 64),
            ("DuvalinkIDE_sfasError", LONG, 0x8000),
            ("CExecutionController_TOUT_INF", int, 4),
            ("CDataController_PARTITION_DEFAULT", int, -1),
            ("CTestCoverageResult_E_SECTION_BYTES_ALL", int, 0),
            ("SType_tSigned", int, 2),
            ("CUtil_MODULE_GRP_IDX", int, 3),
            ("IHILChannel_mc_cit_AIN", LONG, 2),
        ]
        for name, kind, expected in rows:
            value = getattr(_connect, name)
            self.assertIs(kind, type(value), name)
            self.assertEqual(expected, value, name)
        for name, kind, expected in (("top", LONG, 0x80000000), ("low", LONG, 1), ("plain", int, 3)):
            value = getattr(causetest.UnsignedFlags, name)
            self.assertIs(kind, type(value), name)
            self.assertEqual(expected, value, name)


class TextParameterTest(unittest.TestCase):

    def test_str_passes_and_the_other_text_kind_is_refused(self):
        accent = u"\u00e9t\u00e9"
        if PY2:
            # The bytes of a str pass unchanged; unicode objects are refused.
            self.assertEqual("x\xc3\xa9", _connect.CUtil_trim(" x\xc3\xa9 "))
            refused = [u"abc", accent]
        else:
            # A str crosses as UTF-8 and comes back the same; bytes are refused.
            self.assertEqual(accent, _connect.CUtil_trim(" " + accent + " "))
            strings = connect.StrVector()
            strings.push_back(accent)
            self.assertEqual(b"\xc3\xa9t\xc3\xa9", strings[0].encode("utf-8"))
            refused = [b"abc", bytearray(b"abc")]
        for given in refused + [5, 1.5]:
            for function, name, native in ((_connect.CUtil_trim, "CUtil_trim", "std::string const &"),
                                           (causetest.describeText, "describeText", "char const *")):
                with self.assertRaises(TypeError) as caught:
                    function(given)
                self.assertEqual("in method '%s', argument 1 of type '%s'" % (name, native), str(caught.exception),
                                 describe(given))

    def test_a_str_that_utf8_cannot_hold_is_refused_and_the_next_call_works(self):
        if PY2:
            return
        lone_surrogate = u"a\udcff"
        with self.assertRaises(TypeError):
            _connect.CUtil_trim(lone_surrogate)
        # Overloaded: every variant's check refuses it without an error left behind.
        with self.assertRaises(NotImplementedError):
            _connect.CUtil_replace(lone_surrogate, "a", "b")
        self.assertEqual("b", _connect.CUtil_replace("a", "a", "b"))

    def test_null_references_and_null_pointers(self):
        with self.assertRaises(ValueError) as caught:
            _connect.CUtil_trim(None)
        self.assertEqual("invalid null reference in method 'CUtil_trim', argument 1 of type 'std::string const &'",
                         str(caught.exception))
        with self.assertRaises(ValueError) as caught:
            _connect.StrVector_swap(connect.StrVector(), None)
        self.assertEqual("invalid null reference in method 'StrVector_swap', argument 2 of type "
                         "'std::vector< std::string > &'", str(caught.exception))
        self.assertEqual("null", causetest.describeText(None))
        self.assertEqual("text:abc", causetest.describeText("abc"))
        # A text that a C string can not hold whole is refused, not cut at the NUL.
        with self.assertRaises(ValueError) as caught:
            causetest.describeText("ab\0cd")
        self.assertIn("must not hold a NUL character!", str(caught.exception))
        self.assertIn("__text__: ab\\0cd\n", str(caught.exception))


WRAPPER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(_connect.__file__))), "connect_wrap.cxx")
FUNCTION_START = "\nSWIGINTERN PyObject *_wrap_"
ARGUMENT_TYPE = re.compile(r'argument " "(\d+)"" of type \'" "([^"]*)""\'')
VARIANT_CALL = re.compile(r"return _wrap_(\w+)__SWIG_(\d+)\(")


def wrapper_text():
    with open(WRAPPER) as wrapper:
        return wrapper.read()


def float_and_double_variants(text):
    """(function, position, whether the double variant is tried first) for
    every two variants of an overloaded function of the wrapper text that
    differ only by float and double at one argument."""
    parameters = {}
    order = {}
    for body in text.split(FUNCTION_START)[1:]:
        name = body.split("(", 1)[0]
        variant = re.match(r"(\w+)__SWIG_(\d+)$", name)
        if variant:
            parameters[(variant.group(1), variant.group(2))] = dict(
                (int(position), kind) for position, kind in ARGUMENT_TYPE.findall(body))
        for function, number in VARIANT_CALL.findall(body):
            if function == name:
                order.setdefault(function, [])
                if number not in order[function]:
                    order[function].append(number)
    found = []
    for function, numbers in sorted(order.items()):
        for first in numbers:
            for second in numbers:
                one, other = parameters.get((function, first)), parameters.get((function, second))
                if not one or not other or set(one) != set(other):
                    continue
                differing = [position for position in one if one[position] != other[position]]
                if len(differing) == 1 and (one[differing[0]], other[differing[0]]) == ("float", "double"):
                    found.append((function, differing[0], numbers.index(second) < numbers.index(first)))
    return sorted(found)


# A dispatcher of two variants of f that differ by float and double at the
# second argument; the order of their calls is filled in.
PROBE_WRAPPER = """
SWIGINTERN PyObject *_wrap_f__SWIG_0(PyObject *self, Py_ssize_t nobjs, PyObject **swig_obj) {
  SWIG_exception_fail(SWIG_ArgError(res1), "in method '" "f" "', argument " "1"" of type '" "int""'");
  SWIG_exception_fail(SWIG_ArgError(res2), "in method '" "f" "', argument " "2"" of type '" "float""'");
}
SWIGINTERN PyObject *_wrap_f__SWIG_1(PyObject *self, Py_ssize_t nobjs, PyObject **swig_obj) {
  SWIG_exception_fail(SWIG_ArgError(res1), "in method '" "f" "', argument " "1"" of type '" "int""'");
  SWIG_exception_fail(SWIG_ArgError(res2), "in method '" "f" "', argument " "2"" of type '" "double""'");
}
SWIGINTERN PyObject *_wrap_f(PyObject *self, PyObject *args) {
  if (_v) {
    return _wrap_f__SWIG_%s(self, argc, argv);
  }
  if (_v) {
    return _wrap_f__SWIG_%s(self, argc, argv);
  }
}
"""


class OverloadTest(unittest.TestCase):

    PROTOTYPES = ("Wrong number or type of arguments for overloaded function 'new_COptionValue'.\n"
                  "  Possible C/C++ prototypes are:\n"
                  "    velm::COptionValue::COptionValue()\n"
                  "    velm::COptionValue::COptionValue(std::string const &)\n"
                  "    velm::COptionValue::COptionValue(DWORD)\n"
                  "    velm::COptionValue::COptionValue(double)\n"
                  "    velm::COptionValue::COptionValue(velm::COptionValue const &)\n")

    def test_no_matching_variant_raises_not_implemented_with_the_prototypes(self):
        for arguments in ((1, 2), ([],), ({},), (1, 2, 3, 4)):
            with self.assertRaises(NotImplementedError) as caught:
                _connect.new_COptionValue(*arguments)
            self.assertEqual(self.PROTOTYPES, str(caught.exception), arguments)

    def test_a_function_that_is_not_overloaded_counts_its_arguments_with_type_error(self):
        with self.assertRaises(TypeError) as caught:
            _connect.CUtil_trim()
        self.assertIn("CUtil_trim", str(caught.exception))

    def test_an_integer_takes_the_signed_64_bit_variant_declared_first(self):
        rows = [
            # arguments, signed type, bit size
            ((32, 5), True, 32),
            ((32, -5), True, 32),
            ((32, 2 ** 63), False, 32),
            ((64, 2 ** 64 - 1), False, 64),
        ]
        for arguments, is_signed, bits in rows:
            value = connect.CValueType(*arguments)
            self.assertEqual(is_signed, value.isTypeSigned(), arguments)
            self.assertEqual(bits, value.getBitSize(), arguments)

    def test_a_python_float_takes_the_double_variant(self):
        double_type, float_type = connect.SType(), connect.SType()
        double_type.m_byType, double_type.m_byBitSize = connect.SType.tFloat, 64
        float_type.m_byType, float_type.m_byBitSize = connect.SType.tFloat, 32
        rows = [
            # arguments, bit size, the value read back
            ((0.1,), 64, 0.1),
            ((1.5,), 64, 1.5),
            ((1e300,), 64, 1e300),
            ((float("inf"),), 64, float("inf")),
            ((double_type, 0.1), 64, 0.1),
            ((double_type, -2.0 / 3.0), 64, -2.0 / 3.0),
        ]
        for arguments, bits, value in rows:
            made = connect.CValueType(*arguments)
            self.assertTrue(made.isTypeFloat(), arguments)
            self.assertEqual((bits, value), (made.getBitSize(), made.getDouble()), arguments)
        # As in C++ with a double: the double variant wants a 64-bit type.
        with self.assertRaises(IOError) as caught:
            connect.CValueType(float_type, 0.5)
        self.assertTrue(str(caught.exception).startswith("Invalid bit size for doubles (should be 64): 32"))
        # A 32-bit value from the library's value record, as a float is held.
        raw = connect.SValue()
        raw.m_dValue = 0.5
        self.assertEqual((32, 0.5), (connect.CValueType(float_type, raw).getBitSize(),
                                     connect.CValueType(float_type, raw).getFloat()))

    def test_every_overloaded_function_tries_double_before_float(self):
        found = float_and_double_variants(wrapper_text())
        self.assertIn(("new_CValueType", 1), [(function, position) for function, position, _ in found])
        self.assertIn(("new_CValueType", 2), [(function, position) for function, position, _ in found])
        self.assertEqual([], [(function, position) for function, position, double_first in found
                              if not double_first])

    def test_the_scan_finds_a_float_variant_tried_first(self):
        for order, double_first in ((("0", "1"), False), (("1", "0"), True)):
            probe = PROBE_WRAPPER % order
            self.assertEqual([("f", 2, double_first)], float_and_double_variants(probe), order)

    def test_an_integer_written_as_a_pair_keeps_every_digit(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createYamlEmitter(stream)
        emitter.startStream()
        emitter.startDocument(True)
        emitter.mapStart()
        for key, value in (("big", 1234567890123), ("negative", -1234567), ("top", 2 ** 64 - 1), ("f", 2.5)):
            emitter.writeMappingPair(key, value)
        emitter.mapEnd()
        emitter.endDocument(True)
        emitter.endStream()
        self.assertEqual("big: 1234567890123\nnegative: -1234567\ntop: 18446744073709551615\nf: 2.5\n",
                         stream.getString())


class UnknownExceptionTest(unittest.TestCase):

    def test_an_exception_outside_every_family_becomes_runtime_error(self):
        with self.assertRaises(RuntimeError) as caught:
            causetest.throwOutsideEveryFamily()
        self.assertEqual("Unknown C++ exception", str(caught.exception))
        # The module goes on working.
        self.assertIsNone(_connect.exceptionsTest(99))


if __name__ == "__main__":
    unittest.main()
