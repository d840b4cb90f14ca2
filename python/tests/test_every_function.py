"""Calls every function of _connect: once with no arguments, with None and with
an object of a wrong type for each argument, and for methods also with a
real object of the class first. Arguments before the probed one are made
acceptable from the types the failures name, so that None reaches the
operation where a conversion lets it through. Every call must return or
raise a Python exception; the function's name is printed before its calls,
so that a crash of the interpreter names it."""
import ctypes
import os
import re
import shutil
import signal
import sys
import tempfile
import unittest

from velmora import _connect
from velmora import connect  # registers the classes, so results come back as proxies

from simsupport import DLL_NAME, simulator_path

# Waits for a key on the console.
LEFT_OUT = frozenset(["readChar"])

# Argument counts at which a call waits without end: an event's wait with no
# time-out.
WAITS_FOREVER = frozenset([("CEvent_waitFor", 1)])

# No conversion of the module accepts it.
WRONG = object()

# A call that takes longer than this hangs; the default action of the alarm
# ends the process, and the last name printed tells which call it was.
SECONDS_PER_FUNCTION = 60

MOST_ARGUMENTS = 12

ARGUMENT_TYPE = re.compile(r"argument (\d+) of type '(.*)'")
EXACT_COUNT = re.compile(r"expected (\d+) arguments?, got")
AT_LEAST = re.compile(r"expected at least (\d+) arguments?, got")
AT_MOST = re.compile(r"expected at most (\d+) arguments?, got")
TAKES_EXACTLY = re.compile(r"takes exactly (\d+|one) arguments? \(")
PROTOTYPES_HEADER = "Possible C/C++ prototypes are:"

INTEGER_WORDS = ("int", "long", "short", "DWORD", "WORD", "BYTE", "size_t", "size_type", "difference_type",
                 "ADDRESS_64", "HRESULT", "unsigned", "signed", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
                 "int8_t", "int16_t", "int32_t", "int64_t", "ULONG")


def normalized(type_text):
    """The type without qualifiers, references, pointers, blanks and a
    shared owner around it: 'std::shared_ptr< velm::CTestBench > const &'
    gives 'velm::CTestBench'."""
    text = re.sub(r"\bconst\b", "", type_text).replace("&", "").replace("*", "").replace(" ", "")
    match = re.match(r"^std::shared_ptr<(.*)>$", text)
    return match.group(1) if match else text


def split_parameters(prototype):
    """The parameter types of a prototype such as 'ns::C::f(int,std::map< a,b > const &)'."""
    inner = prototype[prototype.index("(") + 1:prototype.rindex(")")]
    if not inner.strip():
        return []
    parameters, depth, current = [], 0, ""
    for character in inner:
        if character in "<(":
            depth += 1
        elif character in ">)":
            depth -= 1
        if character == "," and depth == 0:
            parameters.append(current)
            current = ""
        else:
            current += character
    parameters.append(current)
    return [parameter.strip() for parameter in parameters]


def prototypes_of(text):
    if PROTOTYPES_HEADER not in text:
        return []
    lines = text.split(PROTOTYPES_HEADER, 1)[1].split("\n")
    return [line.strip() for line in lines if "(" in line]


def argument_counts(function):
    """The argument counts the function may take, learnt from the interpreter's
    and the wrapper's texts for wrong counts."""
    counts = set()
    texts = []
    for given in (0, MOST_ARGUMENTS):
        try:
            function(*([None] * given))
            counts.add(given)
            continue
        except Exception as error:
            texts.append(str(error))
    lowest, highest = None, None
    for text in texts:
        if "takes no arguments" in text:
            counts.add(0)
        match = TAKES_EXACTLY.search(text) or EXACT_COUNT.search(text)
        if match:
            counts.add(1 if match.group(1) == "one" else int(match.group(1)))
        match = AT_LEAST.search(text)
        if match:
            lowest = int(match.group(1))
        match = AT_MOST.search(text)
        if match:
            highest = int(match.group(1))
        for prototype in prototypes_of(text):
            parameters = len(split_parameters(prototype))
            counts.update([parameters, parameters + 1])
    if lowest is not None or highest is not None:
        counts.update(range(lowest or 0, (highest if highest is not None else MOST_ARGUMENTS) + 1))
    if not counts:
        counts.update(range(0, 5))
    return sorted(count for count in counts if count <= MOST_ARGUMENTS)


class ObjectPool(object):
    """One real object per native type, from the constructors and from every
    result that a call handed back, so that later calls can use it."""

    def __init__(self):
        self.by_type = {}

    def type_of(self, value):
        match = re.search(r"of type '(.*)' at", repr(getattr(value, "this", value)))
        return normalized(match.group(1)) if match else None

    def add(self, value, replace=False):
        native = self.type_of(value)
        if native is None:
            return
        for key in (native, native.split("::")[-1], type(value).__name__):
            if replace or key not in self.by_type:
                self.by_type[key] = value

    def find(self, type_text):
        name = normalized(type_text)
        for key in (name, name.split("::")[-1]):
            if key in self.by_type:
                return self.by_type[key]
        return None


def candidates(type_text, pool):
    """Values that the parameter of this native type may accept, in order."""
    name = normalized(type_text)
    words = re.findall(r"[A-Za-z_0-9]+", name)
    if name == "bool":
        return [False, True]
    if name == "char" and "*" not in type_text:
        return ["a"]
    if name in ("char", "std::string", "std::basic_string<char>") or name.endswith("::string"):
        return ["x"]
    if name in ("double", "float"):
        return [0.0]
    found = pool.find(type_text)
    if found is not None:
        return [found]
    if any(word in INTEGER_WORDS for word in words):
        return [0, 1]
    # An enumeration or a type the pool does not know yet.
    return [0, "x", 0.0, False]


class Prober(object):
    """Calls one function in the ways the module's docstring describes."""

    def __init__(self, pool, log):
        self.pool = pool
        self.log = log
        self.calls = 0

    def call(self, function, arguments):
        self.calls += 1
        try:
            result = function(*arguments)
        except Exception as error:
            return None, str(error)
        self.pool.add(result)
        return result, None

    def learn(self, function, arguments, owner_fixed):
        """Replaces the arguments that fail one after the other by values of
        the types the failures name; each failing call has the later
        arguments still None. The arguments that worked last."""
        tried = {}
        for _ in range(3 * len(arguments) + 4):
            _, text = self.call(function, arguments)
            if text is None:
                return arguments, True
            match = ARGUMENT_TYPE.search(text)
            if not match:
                break
            position = int(match.group(1)) - 1
            if position >= len(arguments) or (owner_fixed and position == 0):
                break
            choices = candidates(match.group(2), self.pool)
            index = tried.get(position, -1) + 1
            if index >= len(choices):
                break
            tried[position] = index
            arguments = list(arguments)
            arguments[position] = choices[index]
        return arguments, False

    def overloaded_arguments(self, function, count, owner):
        """Arguments made from each prototype of an overloaded function
        whose parameter count fits."""
        _, text = self.call(function, [None] * count)
        sets = []
        for prototype in prototypes_of(text or ""):
            parameters = split_parameters(prototype)
            if len(parameters) == count:
                sets.append([candidates(parameter, self.pool)[0] for parameter in parameters])
            elif owner is not None and len(parameters) + 1 == count:
                sets.append([owner] + [candidates(parameter, self.pool)[0] for parameter in parameters])
        return sets

    def probe(self, function, count, owner):
        """Each argument None and of a wrong type in turn, the others as
        learnt (the owner first when there is one)."""
        first = [owner] if owner is not None else []
        start = [None] * (count - len(first))
        self.call(function, [None] * count)
        self.call(function, [WRONG] * count)
        if owner is not None:
            self.call(function, first + [None] * (count - 1))
            self.call(function, first + [WRONG] * (count - 1))
        learnt, _ = self.learn(function, first + start, owner is not None)
        argument_sets = [learnt] + self.overloaded_arguments(function, count, owner)
        for arguments in argument_sets:
            for position in range(len(first), count):
                for replacement in (None, WRONG):
                    changed = list(arguments)
                    changed[position] = replacement
                    self.call(function, changed)
            self.call(function, arguments)


def owner_for(name, pool, classes):
    """A real object of the class whose method the function is, if one was made."""
    for class_name in classes:
        if name.startswith(class_name + "_"):
            return pool.by_type.get(class_name)
    return None


def ordered(names):
    """Constructors first, so that their objects serve the methods; then the
    methods; the functions that end objects or change the registry last."""
    def rank(name):
        if name.startswith("new_"):
            return 0
        if name.startswith("delete_"):
            return 2
        if name.endswith(("_swigregister", "_swiginit", "_swigconstant")):
            return 3
        return 1
    return sorted(names, key=lambda name: (rank(name), name))


class EveryFunctionTest(unittest.TestCase):

    def setUp(self):
        self.saved_directory = os.getcwd()
        self.saved_path = os.environ.get("DUVALINK_PATH")
        self.folder = tempfile.mkdtemp(prefix="velm-py-every-")
        shutil.copy(simulator_path(), os.path.join(self.folder, DLL_NAME))
        self.sim = ctypes.CDLL(os.path.join(self.folder, DLL_NAME))
        self.sim.DuvalinkSim_Reset()
        os.environ["DUVALINK_PATH"] = self.folder
        work = os.path.join(self.folder, "work")
        os.mkdir(work)
        os.chdir(work)

    def tearDown(self):
        os.chdir(self.saved_directory)
        if self.saved_path is None:
            os.environ.pop("DUVALINK_PATH", None)
        else:
            os.environ["DUVALINK_PATH"] = self.saved_path
        shutil.rmtree(self.folder, ignore_errors=True)

    def connected_manager(self):
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        self.sim.DuvalinkSim_CreateInstance(os.path.join(self.folder, "ws.xjrf").encode("ascii"), b"every",
                                            None, ctypes.byref(pid), ctypes.byref(port))
        manager = connect.ConnectionMgr()
        manager.connect(pid.value)
        return manager

    def test_every_function_returns_or_raises(self):
        names = [name for name in dir(_connect)
                 if callable(getattr(_connect, name)) and not name.startswith("_") and name not in LEFT_OUT]
        classes = sorted((name[:-len("_swigregister")] for name in names if name.endswith("_swigregister")),
                         key=len, reverse=True)
        pool = ObjectPool()
        pool.add(self.connected_manager(), replace=True)
        prober = Prober(pool, sys.stdout)
        previous_alarm = signal.signal(signal.SIGALRM, signal.SIG_DFL)
        try:
            for name in ordered(names):
                sys.stdout.write(name + "\n")
                sys.stdout.flush()
                signal.alarm(SECONDS_PER_FUNCTION)
                function = getattr(_connect, name)
                owner = owner_for(name, pool, classes)
                if name.startswith("delete_") and owner is not None:
                    # Ending the pool's object would leave later calls nothing
                    # to work on; a fresh one, where one can be made, instead.
                    maker = getattr(_connect, "new_" + name[len("delete_"):], None)
                    owner, _ = prober.call(maker, []) if maker is not None else (None, None)
                for count in argument_counts(function):
                    if count == 0 or (name, count) in WAITS_FOREVER:
                        continue
                    prober.probe(function, count, None)
                    if owner is not None:
                        prober.probe(function, count, owner)
                if name.endswith("_swigregister"):
                    # The probes stored None and other objects as the class;
                    # the package's own class goes back for the later tests.
                    function(getattr(connect, name[:-len("_swigregister")]))
                signal.alarm(0)
        finally:
            signal.alarm(0)
            signal.signal(signal.SIGALRM, previous_alarm)
        sys.stdout.write("%d functions, %d calls\n" % (len(names), prober.calls))
        self.assertGreater(len(names), 1000)


def vector_classes():
    return sorted(name[:-len("_pop_back")] for name in dir(_connect) if name.endswith("_pop_back"))


class MendedCrashTest(unittest.TestCase):
    """The calls that crashed the interpreter before, each refused now."""

    def assert_refused(self, exception, text, function, *arguments):
        with self.assertRaises(exception) as raised:
            function(*arguments)
        self.assertIn(text, str(raised.exception))

    def test_none_where_the_operation_reads_through_it(self):
        record = connect.SValue()
        record.m_aAddress.m_aAddress = 0x1234
        cases = [
            (_connect.CProfilerTimeEvent_handle2EventType, (None,),
             "invalid null reference in method 'CProfilerTimeEvent_handle2EventType', argument 1 of type"),
            (_connect.SValue_m_aAddress_set, (record, None),
             "invalid null reference in method 'SValue_m_aAddress_set', argument 2 of type 'CAddress'"),
        ]
        for function, arguments, text in cases:
            self.assert_refused(ValueError, text, function, *arguments)
        self.assertEqual(0x1234, record.m_aAddress.m_aAddress)

    def test_the_ends_of_an_empty_vector(self):
        classes = vector_classes()
        self.assertIn("StrVector", classes)
        for name in classes:
            vector = getattr(_connect, "new_" + name)()
            for method in ("front", "back", "pop_back"):
                self.assert_refused(IndexError, "index out of range", getattr(_connect, name + "_" + method), vector)
        vector = connect.StrVector(["a", "b"])
        self.assertEqual(("a", "b"), (vector.front(), vector.back()))
        vector.pop_back()
        self.assertEqual(["a"], list(vector))

    def test_a_group_takes_no_empty_owner_group_or_test_case(self):
        group = connect.CTestGroup()
        self.assert_refused(ValueError, "Can not add an empty test owner group.", group.addTestOwnerGroup, None)
        self.assert_refused(ValueError, "Can not add an empty test case to a group.", group.addTestCase, None)
        self.assertFalse(group.hasTestSpecs())
        self.assertEqual(0, group.getNoOfTestCasesInGroup())
        self.assertTrue(group.getUILabel().startswith("/ : (0)"), group.getUILabel())

    def test_swiginit_with_something_that_is_no_native_object(self):
        vector = connect.StrVector(["a"])
        for value in (None, 1, "x"):
            self.assert_refused(TypeError, "Attempt to append a non SwigPyObject", _connect.StrVector_swiginit,
                                vector, value)
        self.assertEqual(["a"], list(vector))


class IteratorEndTest(unittest.TestCase):
    """Iterators know the ends of their container and keep it alive."""

    def test_stepping_in_place_keeps_the_iterator(self):
        vector = connect.StrVector(["a", "b", "c"])
        iterator = vector.begin()
        # The result dropped at once, as a script that ignores it does.
        self.assertIs(iterator, _connect.SwigPyIterator___iadd__(iterator, 2))
        self.assertEqual("c", iterator.value())
        self.assertIs(iterator, _connect.SwigPyIterator___isub__(iterator, 1))
        self.assertEqual("b", iterator.value())
        iterator += 1
        self.assertEqual("c", iterator.value())

    def test_reading_or_stepping_past_an_end(self):
        for items in ([], ["a", "b"]):
            vector = connect.StrVector(items)
            stepped = vector.begin()
            for _ in items:
                stepped.incr()
            ends = [vector.end(), vector.rend(), stepped]
            for end in ends:
                self.assertRaises(StopIteration, end.value)
                self.assertRaises(StopIteration, end.incr)
                self.assertRaises(StopIteration, end.next)
            self.assertRaises(StopIteration, vector.begin().decr)
            self.assertRaises(StopIteration, vector.rbegin().decr)
        vector = connect.StrVector(["a", "b"])
        self.assertEqual(("a", "b", "b"), (vector.begin().value(), vector.rbegin().value(), vector.end().decr().value()))

    def test_an_iterator_keeps_its_container(self):
        iterator = connect.StrVector(["kept" * 20]).begin()
        junk = [connect.StrVector(["x" * 80] * 8) for _ in range(50)]
        del junk
        self.assertEqual("kept" * 20, iterator.value())

    def test_positions_of_another_container_or_past_the_end(self):
        vector = connect.StrVector(["a", "b", "c"])
        other = connect.StrVector(["a", "b", "c"])
        cases = [
            (vector.erase, (other.begin(),)),
            (vector.erase, (vector.end(),)),
            (vector.erase, (vector.begin() + 2, vector.begin() + 1)),
            (vector.erase, (vector.begin(), other.end())),
            (vector.insert, (other.begin(), "x")),
            (vector.insert, (other.end(), 2, "x")),
        ]
        for function, arguments in cases:
            with self.assertRaises(ValueError) as raised:
                function(*arguments)
            self.assertIn("not a position of this container", str(raised.exception))
        self.assertEqual(["a", "b", "c"], list(vector))
        vector.insert(vector.end(), "d")
        vector.erase(vector.begin() + 1, vector.begin() + 3)
        vector.erase(vector.begin())
        self.assertEqual(["d"], list(vector))
        mapping = connect.StrStrMap()
        mapping["k"] = "v"
        alien = connect.StrStrMap()
        alien["k"] = "v"
        self.assertRaises(ValueError, mapping.erase, alien.begin())
        self.assertRaises(ValueError, mapping.erase, mapping.end())
        self.assertRaises(StopIteration, mapping.find("missing").value)
        mapping.erase(mapping.begin())
        self.assertEqual(0, len(mapping))


if __name__ == "__main__":
    unittest.main()
