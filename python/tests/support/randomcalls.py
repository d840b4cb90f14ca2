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
0.

Each method of each class met is called once with None for each of its
object parameters in turn (and for the object itself); the types of the
parameters come from the answers of the module.

A companion process plays the user at the terminal: during each test run it
sends SIGINT after a random delay, as Ctrl-C does, and again while the run
goes on; so it does to any call that takes more than a few seconds. The
driver's SIGINT handler, run inside the waits of the call, makes random calls
of its own (deleting the objects the call uses among them) and raises
KeyboardInterrupt or returns. The companion also watches the calls: one that
has not returned after CALL_SECONDS gets the Python stacks (faulthandler,
where the interpreter has it) and the native ones (gdb, where installed)
written to LOG before the companion ends the driver with SIGALRM.

VELM_RANDOM_CALLS_SHAPES=off leaves out the None arguments for object
parameters and the calls from the SIGINT handler."""
from __future__ import print_function

import ctypes
import errno
import gc
import inspect
import mmap
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

from velmora import _connect
from velmora import connect

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
COMPANION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "companion.py")
TARGET = os.path.join(ROOT, "examples", "target")
DLL_NAME = "Duvalink.dll"

# A call that takes longer hangs.
CALL_SECONDS = 60
# What the companion may take to write the stacks of a call that hangs; the
# driver's own alarm ends the process after both, should the companion fail.
DUMP_SECONDS = 120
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
# tried. CUtil.d2a makes a text of as many decimals as it is given, and
# COptionValue.allocOutputBuffer a buffer of as many bytes, which every copy
# of the holder then fills.
ALLOCATING = re.compile(r"^(new \w*(Vector|Map|Array)\w*|new_\w*(Vector|Array)\w*|\w+[._](resize|reserve|assign|insert)|"
                        r"CUtil[._]d2a|COptionValue[._]allocOutputBuffer)$")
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


def retried(function, *arguments):
    """function(*arguments), again after each interruption by a signal
    (Python 2.7 does not retry)."""
    while True:
        try:
            return function(*arguments)
        except (OSError, IOError) as error:
            if error.args[0] != errno.EINTR:
                raise


class Companion(object):
    """The driver's side of companion.py: the process that sends SIGINT as
    a terminal does and that watches the calls."""

    def __init__(self, log, folder):
        watch_path = os.path.join(folder, "watch")
        with open(watch_path, "wb") as empty:
            empty.write(b"\0" * 8)
        self.file = open(watch_path, "r+b")
        self.watch = mmap.mmap(self.file.fileno(), 8)
        python_stacks = False
        try:
            import faulthandler
            faulthandler.register(signal.SIGUSR2, file=log, all_threads=True)
            python_stacks = True
        except ImportError:
            pass
        environment = dict(os.environ)
        environment.pop("LD_PRELOAD", None)
        self.process = subprocess.Popen(
            [sys.executable, COMPANION, str(os.getpid()), log.name, watch_path, str(CALL_SECONDS),
             str(DUMP_SECONDS), "1" if python_stacks else "0"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment)
        self.sent = 0

    def watch_call(self, number):
        """The call that runs now; 0 for none."""
        struct.pack_into("q", self.watch, 0, number)

    def interrupt(self, milliseconds):
        retried(os.write, self.process.stdin.fileno(), ("interrupt %d\n" % milliseconds).encode("ascii"))

    def over(self):
        """Ends the interrupt asked for last, if it is still due."""
        retried(os.write, self.process.stdin.fileno(), b"over\n")
        answer = b""
        while not answer.endswith(b"\n"):
            data = retried(os.read, self.process.stdout.fileno(), 32)
            if not data:
                raise Failure("the companion process ended")
            answer += data
        self.sent = int(answer)

    def close(self):
        self.process.stdin.close()
        self.process.wait()
        self.process.stdout.close()
        self.watch.close()
        self.file.close()


class Driver(object):

    def __init__(self, log, seed, folder, companion):
        self.log = log
        self.random = random.Random(seed)
        # The SIGINT handler's choices: how often it runs depends on the
        # machine's speed, the driver's own sequence does not.
        self.hand = random.Random(seed * 7919 + 1)
        self.shapes = os.environ.get("VELM_RANDOM_CALLS_SHAPES", "on") != "off"
        self.folder = folder
        self.companion = companion
        self.count = 0
        self.answers = 0
        # Calls under way: the driver's, and those of the SIGINT handler
        # inside them.
        self.depth = 0
        # The arguments of the driver's call under way; None between calls.
        self.current = None
        # The depth of the calls that the running SIGINT handler interrupted.
        self.handler_depth = 0
        self.handled = 0
        # Methods called with None for each object parameter, classes all of
        # whose methods were, and the number of such calls.
        self.swept = set()
        self.swept_classes = set()
        self.nulled = 0
        # The parameter whose type the last answer named.
        self.learned = None
        self.objects = []
        self.natives = {}
        self.iterators = []
        # The runner of the test runs, and one that runs none; always at
        # hand, and made anew when the calls deleted them.
        self.runners = [None, None]
        self.manager = None
        self.file_tests = []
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
        self.note("%s%d %s(%s)" % ("  " * self.depth, self.count, text,
                                   ", ".join(self.describe(value) for value in arguments)))
        # Calls made by the SIGINT handler run inside the call it interrupted,
        # which the companion and the alarm watch already. The depth counts
        # the calls under way, for the handler; it is set back as it was
        # whatever the handler raises where.
        depth = self.depth
        try:
            if depth == 0:
                self.companion.watch_call(self.count)
                signal.alarm(CALL_SECONDS + DUMP_SECONDS + 30)
                self.current = arguments
            self.depth = depth + 1
            try:
                result = function(*arguments)
            finally:
                self.depth = depth
        except SystemError as error:
            if INTERPRETER_COMPLAINT.search(str(error)):
                raise Failure("SystemError: %s" % error)
            self.answers += 1
            return None
        except KeyboardInterrupt:
            # Ctrl-C ended the call: its answer.
            self.note("  ! KeyboardInterrupt")
            self.answers += 1
            return None
        except Exception as error:
            self.note("  ! %s: %s" % (type(error).__name__, str(error).split("\n")[0][:100]))
            self.learn(key, error, self_counted)
            self.answers += 1
            return None
        finally:
            self.depth = depth
            if depth == 0:
                signal.alarm(0)
                self.companion.watch_call(0)
                self.current = None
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
            self.learned = position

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

    def pick_method(self, target):
        """A method of target's class: its key, function and whether it is
        static; None when the class has none."""
        kind = type(target)
        entry = self.classes.get(kind.__name__)
        if entry is None or not entry[1]:
            return None
        method = self.random.choice(entry[1])
        return "%s.%s" % (kind.__name__, method), getattr(kind, method), self.is_static(kind, method)

    def at_hand(self):
        return self.objects + [runner for runner in self.runners if runner is not None]

    def call_method(self, target=None):
        if target is None:
            target = self.random.choice(self.at_hand())
        picked = self.pick_method(target)
        if picked is None:
            return
        key, function, static = picked
        given = self.parameter_count(function, not static)
        arguments = self.arguments_for(key, given)
        if static:
            self.invoke(key, key, function, arguments)
        else:
            self.invoke(key, key, function, [target] + arguments, self_counted=True)

    def is_object_type(self, type_text):
        """Whether a parameter of this type takes a wrapped object, and so
        None as well."""
        name = normalized(type_text).split("::")[-1]
        if name.endswith("SPtr"):
            name = name[:-len("SPtr")]
        return name in self.classes

    def parameter_types(self, key, function, target, static):
        """The prototypes of a method, each a list of its parameter types, as
        its answers teach them: where a type is unknown, the method is called
        with a value that no conversion takes, so that the answer names it.
        None when they stay unknown."""
        known = self.signatures.setdefault(key, {"counts": set(), "prototypes": [], "types": {}})
        count = self.parameter_count(function, not static)
        if count is None and not known["prototypes"]:
            # Overloaded: more arguments than any variant takes make the
            # answer list the prototypes.
            arguments = [object()] * 12
            self.invoke(key, key, function, arguments if static else [target] + arguments,
                        self_counted=not static)
        if known["prototypes"]:
            return known["prototypes"]
        if count is None:
            return None
        types = known["types"]
        while not all(position in types for position in range(count)):
            unknown = min(position for position in range(count) if position not in types)
            arguments = [self.fitting(types[position]) for position in range(unknown)]
            arguments += [object()] * (count - unknown)
            self.learned = None
            self.invoke(key, key, function, arguments if static else [target] + arguments,
                        self_counted=not static)
            if self.learned is not None and self.learned < unknown:
                # No fitting value at hand for an earlier parameter.
                return None
            # Where no type was named, the parameters took any Python object
            # (or the call ran or failed otherwise).
            for position in range(unknown, count if self.learned is None else self.learned):
                types[position] = "PyObject"
        return [[types[position] for position in range(count)]]

    def null_sweep(self):
        """Calls a method of a class at hand that was not swept yet with
        fitting arguments but None for each of its object parameters in turn
        and for the object itself, so that every method of every class met
        gets None for each object parameter once."""
        if not self.shapes:
            return
        at_hand = {}
        for value in self.at_hand():
            name = type(value).__name__
            if name in self.classes and name not in self.swept_classes:
                at_hand.setdefault(name, []).append(value)
        if not at_hand:
            return
        name = self.random.choice(sorted(at_hand))
        kind, methods, _ = self.classes[name]
        methods = [method for method in methods if "%s.%s" % (name, method) not in self.swept]
        if not methods:
            self.swept_classes.add(name)
            return
        method = self.random.choice(methods)
        key = "%s.%s" % (name, method)
        self.swept.add(key)
        target = self.random.choice(at_hand[name])
        function = getattr(kind, method)
        static = self.is_static(kind, method)
        prototypes = self.parameter_types(key, function, target, static)
        for types in prototypes or []:
            positions = [position for position, text in enumerate(types) if self.is_object_type(text)]
            for position in positions + ([] if static else [-1]):
                self.nulled += 1
                arguments = [None if index == position else self.fitting(text) for index, text in enumerate(types)]
                if static:
                    self.invoke(key, key, function, arguments)
                else:
                    self.invoke(key, key, function, [None if position == -1 else target] + arguments,
                                self_counted=True)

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
        if self.runners[0] is None:
            self.runners[0] = self.invoke("new CTestCase", "new CTestCase", connect.CTestCase, [self.manager])
        runners = [value for value in self.objects if type(value).__name__ == "CTestCase"] + self.runners[:1]
        runners = [runner for runner in runners if runner is not None]
        if self.random.random() < 0.5:
            # Most specifications made by the calls name no function to test.
            tests = self.file_tests
        if not tests or not runners:
            return
        merged = self.invoke("CTestSpecification.merge", "CTestSpecification.merge", connect.CTestSpecification.merge,
                             [self.random.choice(tests)], self_counted=True)
        if merged is None:
            return
        timeout = self.random.choice([1000, 5000, 0, -1, 2 ** 31 - 1])
        self.interrupted("CTestCase.runTest", connect.CTestCase.runTest,
                         [self.random.choice(runners), merged, connect.StrVector(), timeout,
                          self.random.choice([False, True]), None])

    # -- Ctrl-C

    def interrupt_delay(self):
        """Milliseconds from the start of a call to its SIGINT: at once, soon,
        or when the user has waited."""
        choice = self.hand.random()
        if choice < 0.3:
            return self.hand.randrange(5)
        if choice < 0.7:
            return self.hand.randrange(5, 200)
        return self.hand.randrange(200, 1500)

    def interrupted(self, key, function, arguments):
        """Calls a method (arguments[0] the object) with SIGINT from the
        companion due at a random moment during the call."""
        if self.current is not None:
            # From the SIGINT handler: the interrupted call's SIGINTs go on.
            self.invoke(key, key, function, arguments, self_counted=True)
            return
        self.companion.interrupt(self.interrupt_delay())
        try:
            self.invoke(key, key, function, arguments, self_counted=True)
        finally:
            self.companion.over()

    def on_interrupt(self, number, frame):
        """SIGINT, inside the waits of a call: makes calls of its own (on the
        objects of the interrupted call among others) and raises
        KeyboardInterrupt or returns. The companion sends it again while the
        call goes on; inside the handler's own calls, the handler only raises
        or returns. Between calls (one that came after its call returned) it
        does nothing."""
        if self.current is None or self.depth <= self.handler_depth:
            return
        outer = self.handler_depth
        self.handler_depth = self.depth
        try:
            self.handled += 1
            self.note("%s  SIGINT" % ("  " * self.depth))
            if self.shapes and outer == 0:
                driven = self.random
                self.random = self.hand
                try:
                    for _ in range(self.random.choice([0, 1, 1, 2, 3])):
                        self.handler_call()
                finally:
                    self.random = driven
        finally:
            self.handler_depth = outer
        if self.hand.random() < 0.8:
            raise KeyboardInterrupt

    def handler_call(self):
        in_use = [value for value in self.current if hasattr(value, "this")]
        choice = self.random.randrange(3)
        if choice == 0 and in_use:
            target = self.random.choice(in_use)
            name = "delete_" + type(target).__name__
            if hasattr(_connect, name):
                self.invoke(name, "_connect." + name, getattr(_connect, name), [target])
                self.runners = [None if runner is target else runner for runner in self.runners]
        elif choice == 1 and in_use:
            self.call_method(self.random.choice(in_use))
        else:
            self.step()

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
            self.use_iterator, self.give_iterator, self.make_container, self.null_sweep,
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
    driver.manager = manager
    driver.runners = [connect.CTestCase(manager), connect.CTestCase(manager)]
    for index in range(tests.getNoOfDerivedSpecs()):
        driver.file_tests.append(tests.getDerivedTestSpec(index))
        driver.keep(driver.file_tests[-1])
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
    # Appended to only: the companion writes the stacks of a call that hangs
    # into it too.
    open(log_path, "w").close()
    companion = None
    try:
        with open(log_path, "a") as log:
            companion = Companion(log, folder)
            driver = Driver(log, seed, folder, companion)
            signal.signal(signal.SIGINT, driver.on_interrupt)
            driver.note("seed %d calls %d python %s" % (seed, calls, sys.version.split()[0]))
            manager, pid = world(driver, folder)
            driver.note("ready: %d objects" % len(driver.objects))
            try:
                while driver.count < calls:
                    try:
                        driver.step()
                    except KeyboardInterrupt:
                        # The handler's, raised just after a call returned.
                        driver.note("  ! KeyboardInterrupt")
                    if driver.random.random() < 0.002:
                        manager = driver.reconnect(manager, pid)
                        driver.manager = manager
            except Failure as failure:
                driver.note("FAILURE %s" % failure)
                print("FAILURE after call %d: %s" % (driver.count, failure))
                return 1
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            summary = ("done %d calls, %d raised; %d SIGINTs sent, %d of them during calls; None for the object "
                       "parameters of %d methods in %d calls" % (driver.count, driver.answers, companion.sent,
                                                                 driver.handled, len(driver.swept), driver.nulled))
            driver.note(summary)
            del driver
            gc.collect()
        print(summary)
        return 0
    finally:
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        if companion is not None:
            companion.close()
        os.chdir("/")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3])))
