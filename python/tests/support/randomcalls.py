"""Calls the module at random, as a script that tries everything would:

    randomcalls.py LOG SEED CALLS

Connects a manager to an instance of the simulator (DUVALINK_PATH names its
folder) with the example program downloaded and its test file loaded, makes
the controllers, then makes CALLS calls chosen by the seed: methods of the
objects at hand and the module's functions with fitting and with hostile
arguments (None, wrong types, numbers beyond every range, values outside
enumerations, empty and odd texts, objects deleted meanwhile), containers
with their iterators (the containers changed between taking an iterator and
using it), del, gc.collect() and delete_<Class>. Each call is written to LOG
and flushed before it runs, so that the last line names the call that ended
the process.

An exception of Python's kinds is a call's answer. The interpreter's
SystemError for a function that returned a result with an error set (or none
without one), a call that does not return within CALL_SECONDS (the alarm ends
the process), and a crash or a sanitizer's report are failures: the driver
ends at the first, printing "FAILURE" and the call, with a status other than
0."""
from __future__ import print_function

import ctypes
import gc
import inspect
import os
import random
import re
import shutil
import signal
import sys
import tempfile

from velmora import _connect
from velmora import connect

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
TARGET = os.path.join(ROOT, "examples", "target")
DLL_NAME = "Duvalink.dll"

# A call that takes longer hangs.
CALL_SECONDS = 60
MOST_OBJECTS = 400
MOST_ITERATORS = 60

# Left out, each for its reason:
LEFT_OUT = frozenset([
    # Registering another class as a type's proxy makes the module wrap its
    # results in that class: the proxy package's own business.
    "swigregister",
    # Waits for an event that nothing sets, as long as it was asked to.
    "waitFor",
])

# What the interpreter says of a function that returned a result together
# with an error, or no result without one; a velm::SystemException is a
# SystemError of its own, with its text.
INTERPRETER_COMPLAINT = re.compile(r"returned a result with an(?: error|exception) set|"
                                   r"returned NULL without setting an (?:error|exception)|"
                                   r"error return without exception set")

# Methods and constructors that allocate as many elements as a number they
# are given says; under the address sanitizer an allocation that cannot be
# had ends the process instead of raising (IOError in a release build), so
# their numbers stay where an allocation succeeds or is refused before it is
# tried. CUtil.d2a makes a text of as many decimals as it is given.
ALLOCATING = re.compile(r"^(new \w*(Vector|Map|Array)\w*|new_\w*(Vector|Array)\w*|\w+[._](resize|reserve|assign|insert)|"
                        r"CUtil[._]d2a)$")
SIZES = [0, 1, 2, 3, 5, 100, -1, 2 ** 63, 2 ** 64, 2 ** 70]

# The Python protocol methods of the containers and iterators that scripts
# call through operators and statements.
PROTOCOL = frozenset([
    "__getitem__", "__setitem__", "__delitem__", "__len__", "__contains__", "__getslice__", "__setslice__",
    "__delslice__", "__bool__", "__nonzero__", "__next__", "__add__", "__sub__", "__iadd__", "__isub__",
    "__eq__", "__ne__", "__iter__",
])

try:
    INTEGERS = (int, long)
except NameError:
    INTEGERS = int

INTEGER_WORDS = frozenset([
    "int", "long", "short", "DWORD", "WORD", "BYTE", "size_t", "size_type", "difference_type", "ADDRESS_64",
    "HRESULT", "unsigned", "signed", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "int8_t", "int16_t",
    "int32_t", "int64_t", "ULONG", "ptrdiff_t", "areaHandle_t",
])

HUGE_INTEGERS = [-1, -2, -2 ** 31, 2 ** 31 - 1, 2 ** 31, 2 ** 32 - 1, 2 ** 32, 2 ** 63 - 1, -2 ** 63, 2 ** 63,
                 2 ** 64, -2 ** 64, 2 ** 100, -2 ** 100, 255, 256, 65535, 65536, -129, 128]
SMALL_INTEGERS = [0, 1, 2, 3, 4, 5, 8, 10, 16, 100, 0x1000, 0x20000000]
FLOATS = [0.0, 1.5, -1.0, 1e308, -1e308, 3.5e38, float("inf"), float("-inf"), float("nan"), 2.0 ** 64]
TEXTS = ["", "x", "main", "factorial", "divide", "rv", "total", "fact5", "n", "a", "b", "main.c", "mathx.c",
         "factorial-5", "example", "/IDE/Debug.DownloadFiles", "x" * 300, "\x00", "a\x00b", "%s%n%x",
         "${_testId}", "1", "-1", "0x10", "[", "{a: b}", "a,b", ".", " ", "\t\n", "/", "\\", "..", "?*",
         u"\u00fc", "\xff\xfe"]


def normalized(type_text):
    """The type without qualifiers, references, pointers, blanks and a
    shared owner around it."""
    text = re.sub(r"\bconst\b", "", type_text).replace("&", "").replace("*", "").replace(" ", "")
    match = re.match(r"^std::shared_ptr<(.*)>$", text)
    return match.group(1) if match else text


def split_parameters(prototype):
    inner = prototype[prototype.index("(") + 1:prototype.rindex(")")]
    parameters, depth, current = [], 0, ""
    for character in inner:
        if character in "<(":
            depth += 1
        elif character in ">)":
            depth -= 1
        if character == "," and depth == 0:
            parameters.append(current.strip())
            current = ""
        else:
            current += character
    if current.strip():
        parameters.append(current.strip())
    return parameters


def native_type(value):
    """The native type that the wrapped object value holds, normalized."""
    match = re.search(r"of type '(.*)' at", repr(getattr(value, "this", None)))
    return normalized(match.group(1)) if match else None


class Failure(Exception):
    pass


class Driver(object):

    def __init__(self, log, seed, folder):
        self.log = log
        self.random = random.Random(seed)
        self.folder = folder
        self.count = 0
        self.answers = 0
        self.objects = []
        self.natives = {}
        self.iterators = []
        self.runners = []
        self.signatures = {}
        self.classes = self.wrapped_classes()
        self.names = sorted(name for name in dir(_connect)
                            if callable(getattr(_connect, name)) and not name.startswith("_")
                            and not any(part in name for part in LEFT_OUT))

    # -- what there is to call

    def wrapped_classes(self):
        classes = {}
        for name in dir(connect):
            value = getattr(connect, name)
            if inspect.isclass(value) and hasattr(value, "thisown"):
                methods = [method for method in dir(value)
                           if (not method.startswith("_") or method in PROTOCOL) and method not in LEFT_OUT
                           and method != "thisown" and callable(getattr(value, method, None))]
                classes[name] = (value, methods, hasattr(_connect, "new_" + name))
        return classes

    def is_static(self, kind, method):
        for base in inspect.getmro(kind):
            if method in base.__dict__:
                return isinstance(base.__dict__[method], staticmethod)
        return False

    # -- calling

    def describe(self, value):
        if hasattr(value, "this") or type(value).__name__ == "SwigPyIterator":
            return "%s@%x" % (type(value).__name__, id(value))
        text = repr(value)
        return text if len(text) <= 60 else text[:40] + "...(%d)" % len(text)

    def note(self, text):
        self.log.write("%s\n" % text)
        self.log.flush()

    def invoke(self, key, text, function, arguments, self_counted=False):
        """Calls function(*arguments) after logging it; its result, or None
        after a Python exception, which teaches the signature of key."""
        if ALLOCATING.match(key):
            arguments = [self.random.choice(SIZES) if isinstance(value, INTEGERS) and 10 ** 6 <= value < 2 ** 63
                         else value for value in arguments]
        self.count += 1
        self.note("%d %s(%s)" % (self.count, text, ", ".join(self.describe(value) for value in arguments)))
        signal.alarm(CALL_SECONDS)
        try:
            result = function(*arguments)
        except SystemError as error:
            if INTERPRETER_COMPLAINT.search(str(error)):
                raise Failure("SystemError: %s" % error)
            self.answers += 1
            return None
        except Exception as error:
            self.note("  ! %s: %s" % (type(error).__name__, str(error).split("\n")[0][:100]))
            self.learn(key, error, self_counted)
            self.answers += 1
            return None
        finally:
            signal.alarm(0)
        if hasattr(result, "this") or type(result).__name__ == "SwigPyIterator":
            self.note("  = %s" % self.describe(result))
        self.keep(result)
        return result

    def learn(self, key, error, self_counted):
        text = str(error)
        known = self.signatures.setdefault(key, {"counts": set(), "prototypes": [], "types": {}})
        match = re.search(r"takes (?:exactly )?(\d+) (?:positional )?arguments? \(|takes (\d+) positional argument",
                          text)
        if match:
            count = int(match.group(1) or match.group(2)) - (1 if self_counted else 0)
            known["counts"].add(count)
        if "Possible C/C++ prototypes are:" in text and not known["prototypes"]:
            lines = text.split("Possible C/C++ prototypes are:", 1)[1].split("\n")
            known["prototypes"] = [split_parameters(line.strip()) for line in lines if "(" in line]
        match = re.search(r"argument (\d+) of type '(.*?)'", text)
        if match:
            position = int(match.group(1)) - (2 if self_counted else 1)
            known["types"][position] = match.group(2)

    def keep(self, result):
        values = result if isinstance(result, (list, tuple)) else [result]
        for value in values[:4]:
            if type(value).__name__ == "SwigPyIterator":
                self.iterators.append(value)
                if len(self.iterators) > MOST_ITERATORS:
                    self.iterators.pop(self.random.randrange(len(self.iterators)))
            elif hasattr(value, "this"):
                self.objects.append(value)
                self.natives[id(value)] = native_type(value)
                if len(self.objects) > MOST_OBJECTS:
                    self.objects.pop(self.random.randrange(len(self.objects)))

    # -- arguments

    def hostile(self):
        choice = self.random.randrange(9)
        if choice == 0:
            return None
        if choice == 1:
            return self.random.choice(HUGE_INTEGERS)
        if choice == 2:
            return self.random.choice(FLOATS)
        if choice == 3:
            return self.random.choice(TEXTS)
        if choice == 4 and self.objects:
            return self.random.choice(self.objects)
        if choice == 5 and self.iterators:
            return self.random.choice(self.iterators)
        if choice == 6:
            return self.random.choice([[], [1, "x"], {"a": "b"}, (1,), object(), connect, b"bytes", True])
        if choice == 7:
            return slice(self.random.choice([None, 0, -1, 2 ** 63, -2 ** 63, 1.5]),
                         self.random.choice([None, 2, -2 ** 70, 2 ** 70]), self.random.choice([None, 0, -1, 2, 2 ** 64]))
        return self.random.choice(SMALL_INTEGERS)

    def objects_of(self, name):
        short = name.split("::")[-1]
        return [value for value in self.objects if self.natives.get(id(value)) in (name, short)
                or type(value).__name__ == short]

    def fitting(self, type_text):
        name = normalized(type_text)
        words = set(re.findall(r"[A-Za-z_0-9]+", name))
        if name == "bool":
            return self.random.choice([True, False])
        if name in ("double", "float"):
            return self.random.choice([0.0, 1.0, 2.5, 100.0])
        if name == "char" and "*" not in type_text:
            return self.random.choice(["a", "x", "."])
        if "string" in name or name == "char":
            return self.random.choice(TEXTS[:16] + [os.path.join(self.folder, "out%d.txt" % self.random.randrange(4))])
        if name == "PySliceObject":
            return slice(self.random.choice([None, 0, 1, -1]), self.random.choice([None, 2, -1]),
                         self.random.choice([None, 1, -1, 2]))
        if name == "PyObject":
            return self.random.choice([[], ["a", "b"], {"k": "v"}, 1, "x"])
        found = self.objects_of(name)
        if found:
            return self.random.choice(found)
        if words & INTEGER_WORDS:
            return self.random.choice(SMALL_INTEGERS)
        # An enumeration, or a class of which nothing was made yet.
        return self.random.choice([0, 1, 2, 3, -1, 99, 2 ** 31 - 1, None])

    def arguments_for(self, key, given):
        known = self.signatures.get(key)
        if known and known["prototypes"] and self.random.random() < 0.8:
            parameters = self.random.choice(known["prototypes"])
            types = dict(enumerate(parameters))
            count = len(parameters)
        else:
            counts = sorted(known["counts"]) if known and known["counts"] else []
            if given is not None and self.random.random() < 0.85:
                count = given
            elif counts and self.random.random() < 0.85:
                count = self.random.choice(counts)
            else:
                count = self.random.randrange(5)
            types = known["types"] if known else {}
        arguments = []
        for position in range(count):
            if self.random.random() < 0.15:
                arguments.append(self.hostile())
            elif position in types:
                arguments.append(self.fitting(types[position]))
            else:
                arguments.append(self.random.choice(SMALL_INTEGERS + TEXTS[:6] + [None])
                                 if not self.objects or self.random.random() < 0.6
                                 else self.random.choice(self.objects))
        return arguments

    def parameter_count(self, function, skip_self):
        """The number of parameters of a proxy function, None when it takes
        any (an overloaded one)."""
        try:
            if hasattr(inspect, "signature"):
                parameters = list(inspect.signature(function).parameters.values())
                if any(parameter.kind == parameter.VAR_POSITIONAL for parameter in parameters):
                    return None
                return len(parameters) - (1 if skip_self else 0)
            spec = inspect.getargspec(function)
            if spec.varargs:
                return None
            return len(spec.args) - (1 if skip_self else 0)
        except (TypeError, ValueError):
            return None

    # -- actions

    def call_method(self):
        if not self.objects:
            return
        target = self.random.choice(self.objects)
        kind = type(target)
        entry = self.classes.get(kind.__name__)
        if entry is None or not entry[1]:
            return
        method = self.random.choice(entry[1])
        key = "%s.%s" % (kind.__name__, method)
        static = self.is_static(kind, method)
        function = getattr(kind, method)
        given = self.parameter_count(function, not static)
        arguments = self.arguments_for(key, given)
        if static:
            self.invoke(key, key, function, arguments)
        else:
            self.invoke(key, key, function, [target] + arguments, self_counted=True)

    def construct(self):
        name = self.random.choice(sorted(self.classes))
        kind, _, constructible = self.classes[name]
        if not constructible:
            return
        key = "new " + name
        self.invoke(key, key, kind, self.arguments_for(key, None))

    def call_function(self):
        name = self.random.choice(self.names)
        if name.startswith("delete_") and self.random.random() < 0.7:
            return
        self.invoke(name, "_connect." + name, getattr(_connect, name), self.arguments_for(name, None))

    def delete(self):
        if not self.objects:
            return
        choice = self.random.randrange(4)
        index = self.random.randrange(len(self.objects))
        if choice == 0:
            target = self.objects[index]
            name = "delete_" + type(target).__name__
            if hasattr(_connect, name):
                self.invoke(name, "_connect." + name, getattr(_connect, name), [target])
        elif choice == 1:
            self.note("%d del %s" % (self.count, self.describe(self.objects[index])))
            del self.objects[index]
        elif choice == 2 and self.iterators:
            index = self.random.randrange(len(self.iterators))
            self.note("%d del %s" % (self.count, self.describe(self.iterators[index])))
            del self.iterators[index]
        else:
            self.count += 1
            self.note("%d gc.collect()" % self.count)
            gc.collect()

    def containers(self):
        return [value for value in self.objects if hasattr(value, "begin") and hasattr(value, "__len__")]

    def take_iterator(self):
        found = self.containers()
        if not found:
            return
        container = self.random.choice(found)
        name = type(container).__name__
        method = self.random.choice(["begin", "end", "rbegin", "rend", "iterator", "key_iterator",
                                     "value_iterator", "find", "lower_bound", "upper_bound"])
        if not hasattr(container, method):
            method = "begin"
        arguments = [self.random.choice(["a", "b", "k", ""])] if method in ("find", "lower_bound", "upper_bound") else []
        self.invoke(name + "." + method, name + "." + method, getattr(type(container), method),
                    [container] + arguments, self_counted=True)

    def element_for(self, container):
        name = type(container).__name__
        if name == "StrVector" or name.endswith("Map"):
            return self.random.choice(TEXTS[:12])
        if name in ("IntVector", "VectorBYTE", "VectorDWORD", "AddressVector"):
            return self.random.choice(SMALL_INTEGERS[:8])
        probe = self.signatures.get(name + ".append")
        if probe and 0 in probe["types"]:
            return self.fitting(probe["types"][0])
        return self.hostile()

    def change_container(self):
        found = self.containers()
        if not found:
            return
        container = self.random.choice(found)
        name = type(container).__name__
        element = self.element_for(container)
        is_map = name.endswith("Map")
        if is_map:
            changes = [("__setitem__", [element, self.element_for(container)]), ("__delitem__", [element]),
                       ("erase", [element]), ("clear", []), ("swap", [self.random.choice(found)])]
        else:
            changes = [("append", [element]), ("push_back", [element]), ("pop", []), ("pop_back", []),
                       ("clear", []), ("resize", [self.random.choice([0, 1, 3, 6])]),
                       ("reserve", [self.random.choice([0, 10, 100])]), ("assign", [2, element]),
                       ("__setitem__", [self.random.choice([0, -1, 1]), element]),
                       ("__setitem__", [slice(0, self.random.choice([0, 1, 2])), type(container)()]),
                       ("__delitem__", [self.random.choice([0, -1, slice(None, None, 2)])]),
                       ("swap", [self.random.choice(found)])]
        method, arguments = self.random.choice(changes)
        if self.random.random() < 0.1:
            arguments = [self.hostile() for _ in arguments]
        key = name + "." + method
        self.invoke(key, key, getattr(type(container), method), [container] + arguments, self_counted=True)

    def use_iterator(self):
        if not self.iterators:
            return
        iterator = self.random.choice(self.iterators)
        other = self.random.choice(self.iterators)
        steps = self.random.choice([0, 1, 2, 3, -1, -2, 2 ** 63 - 1, -2 ** 63, 2 ** 64, 10 ** 6])
        uses = [
            ("value", []), ("next", []), ("__next__", []), ("previous", []), ("copy", []),
            ("incr", [self.random.choice([1, 2, 0])]), ("decr", [self.random.choice([1, 2, 0])]),
            ("advance", [steps]), ("distance", [other]), ("equal", [other]), ("__eq__", [other]),
            ("__ne__", [other]), ("__sub__", [other]), ("__sub__", [steps]), ("__add__", [steps]),
            ("__iadd__", [steps]), ("__isub__", [steps]),
        ]
        method, arguments = self.random.choice(uses)
        if self.random.random() < 0.1:
            arguments = [self.hostile() for _ in arguments]
        key = "SwigPyIterator." + method
        self.invoke(key, key, getattr(type(iterator), method), [iterator] + arguments, self_counted=True)

    def give_iterator(self):
        found = self.containers()
        if not found or not self.iterators:
            return
        container = self.random.choice(found)
        name = type(container).__name__
        first = self.random.choice(self.iterators)
        last = self.random.choice(self.iterators)
        element = self.element_for(container)
        if name.endswith("Map"):
            calls = [("erase", [first]), ("erase", [first, last])]
        else:
            calls = [("erase", [first]), ("erase", [first, last]), ("insert", [first, element]),
                     ("insert", [first, self.random.choice([0, 1, 2, -1, 2 ** 64]), element])]
        method, arguments = self.random.choice(calls)
        key = name + "." + method
        self.invoke(key, key, getattr(type(container), method), [container] + arguments, self_counted=True)

    def make_container(self):
        name = self.random.choice([name for name in sorted(self.classes)
                                   if name.endswith(("Vector", "Map")) or name.startswith("Vector")])
        kind = self.classes[name][0]
        key = "new " + name
        container = self.invoke(key, key, kind, [])
        if container is not None:
            for _ in range(self.random.randrange(4)):
                element = self.element_for(container)
                if name.endswith("Map"):
                    self.invoke(name + ".__setitem__", name + ".__setitem__", kind.__setitem__,
                                [container, element, self.element_for(container)], self_counted=True)
                elif hasattr(kind, "append"):
                    self.invoke(name + ".append", name + ".append", kind.append, [container, element],
                                self_counted=True)

    def run_test(self):
        """Runs a test of the test file, or of a specification made or
        changed since, with a test runner at hand."""
        tests = [value for value in self.objects if type(value).__name__ == "CTestSpecification"]
        runners = [value for value in self.objects if type(value).__name__ == "CTestCase"] + self.runners
        if not tests or not runners:
            return
        merged = self.invoke("CTestSpecification.merge", "CTestSpecification.merge", connect.CTestSpecification.merge,
                             [self.random.choice(tests)], self_counted=True)
        if merged is None:
            return
        timeout = self.random.choice([1000, 5000, 0, -1, 2 ** 31 - 1])
        self.invoke("CTestCase.runTest", "CTestCase.runTest", connect.CTestCase.runTest,
                    [self.random.choice(runners), merged, connect.StrVector(), timeout,
                     self.random.choice([False, True]), None], self_counted=True)

    def reconnect(self, manager, pid):
        """A manager connected to the instance pid again, after the calls
        disconnected or deleted manager."""
        attached = self.invoke("ConnectionMgr.isAttached", "ConnectionMgr.isAttached", connect.ConnectionMgr.isAttached,
                               [manager], self_counted=True)
        if attached is None:
            manager = self.invoke("new ConnectionMgr", "new ConnectionMgr", connect.ConnectionMgr, [])
        if not attached and manager is not None:
            self.invoke("ConnectionMgr.connect", "ConnectionMgr.connect", connect.ConnectionMgr.connect, [manager, pid],
                        self_counted=True)
        return manager

    def step(self):
        action = self.random.choice([
            self.call_method, self.call_method, self.call_method, self.call_method, self.call_method,
            self.construct, self.call_function, self.call_function, self.delete, self.take_iterator,
            self.take_iterator, self.change_container, self.use_iterator, self.use_iterator,
            self.use_iterator, self.give_iterator, self.make_container,
        ])
        if self.random.random() < 0.01:
            action = self.run_test
        action()


def world(driver, folder):
    """The connected manager with the example program downloaded and its
    test file loaded, the controllers and a few containers, in the driver's
    objects."""
    shutil.copy(os.path.join(os.environ["DUVALINK_PATH"], DLL_NAME), os.path.join(folder, DLL_NAME))
    os.environ["DUVALINK_PATH"] = folder
    library = ctypes.CDLL(os.path.join(folder, DLL_NAME))
    library.DuvalinkSim_Reset()
    program = os.path.join(folder, "target")
    shutil.copytree(TARGET, program)
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    library.DuvalinkSim_CreateInstance(os.path.join(program, "random.xjrf").encode("utf-8"), b"random", None,
                                       ctypes.byref(pid), ctypes.byref(port))
    manager = connect.ConnectionMgr()
    manager.connect(pid.value)
    loader = connect.CLoaderController(manager)
    loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, "app.lst", False, "")
    loader.download()
    tests = connect.CTestSpecification.load(os.path.join(program, "example_tests.yaml"))
    bench = connect.CTestBench.load(os.path.join(program, "example_bench.yaml"))
    bench.setTestSpecification(tests)
    driver.keep([manager, tests, bench, loader])
    driver.runners.append(connect.CTestCase(manager))
    for index in range(tests.getNoOfDerivedSpecs()):
        driver.keep(tests.getDerivedTestSpec(index))
    for name, (kind, _, constructible) in sorted(driver.classes.items()):
        if not constructible:
            continue
        for arguments in ([manager], []):
            try:
                driver.keep(kind(*arguments))
                break
            except Exception:
                pass
    return manager, pid.value


def main(log_path, seed, calls):
    # The default action of the alarm ends the process: a call that hangs.
    signal.signal(signal.SIGALRM, signal.SIG_DFL)
    folder = tempfile.mkdtemp(prefix="velm-random-")
    os.chdir(folder)
    try:
        with open(log_path, "w") as log:
            driver = Driver(log, seed, folder)
            driver.note("seed %d calls %d python %s" % (seed, calls, sys.version.split()[0]))
            manager, pid = world(driver, folder)
            driver.note("ready: %d objects" % len(driver.objects))
            try:
                while driver.count < calls:
                    driver.step()
                    if driver.random.random() < 0.002:
                        manager = driver.reconnect(manager, pid)
            except Failure as failure:
                driver.note("FAILURE %s" % failure)
                print("FAILURE after call %d: %s" % (driver.count, failure))
                return 1
            driver.note("done %d calls, %d raised" % (driver.count, driver.answers))
            del driver
            gc.collect()
        print("done %d calls" % calls)
        return 0
    finally:
        os.chdir("/")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])))
