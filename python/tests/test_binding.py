"""Rules of the binding that hold for every class of the module: None as the
object of a method, names added with %extend, bools given as 0 and 1, and
the integer forms of an option write."""
import ctypes
import os
import re
import unittest

from velmora import _connect
from velmora import connect

from simsupport import SimulatorTestCase

PYTHON_FOLDER = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PATTERN = "/IDE/Debug.StackUsage.Pattern"
USE = "/IDE/Debug.StackUsage.Use"
PRECISION = "/IDE/Debug.Symbols.Format.VagueFloatPrecision"


def registered_classes():
    """The classes that the module registers, read from the module itself."""
    suffix = "_swigregister"
    return sorted(name[:-len(suffix)] for name in dir(_connect) if name.endswith(suffix))


# Not wrappers of a method; and the operators of SWIG's iterator, which
# answer NotImplemented for whatever they refuse, as Python asks of them.
SKIPPED_MEMBERS = ("__init__", "thisown", "__add__", "__sub__", "__iadd__", "__isub__", "__eq__", "__ne__")


def instance_members(class_name):
    """(module function, argument counts to try) behind each of the class's
    own methods and field getters, the object counted."""
    proxy = getattr(connect, class_name)
    members = []
    for name, member in sorted(vars(proxy).items()):
        if isinstance(member, (staticmethod, classmethod)) or name in SKIPPED_MEMBERS:
            continue
        if isinstance(member, property):
            getter = member.fget
            if getter is not None and getattr(_connect, getattr(getter, "__name__", ""), None) is getter:
                members.append((getter.__name__, [1]))
            continue
        code = getattr(member, "__code__", None)
        if code is None or "_connect" not in code.co_names:
            continue
        # An overloaded method takes *args: each count up to five is tried.
        counts = list(range(1, 6)) if code.co_flags & 0x04 else [code.co_argcount]
        members.extend((called, counts) for called in code.co_names
                       if called.startswith(class_name + "_") and hasattr(_connect, called))
    return members


class NoneAsTheObjectTest(unittest.TestCase):

    def test_every_registered_class_refuses_none_as_its_object(self):
        # None for every argument: where the others convert, the object is
        # refused; a method whose other arguments refuse None says so first.
        uncovered = []
        for class_name in registered_classes():
            members = instance_members(class_name)
            refused = 0
            for wrapper, counts in members:
                expected = "invalid null reference in method '%s', argument 1 of type '" % wrapper
                for count in counts:
                    try:
                        result = getattr(_connect, wrapper)(*([None] * count))
                    except (ValueError, TypeError, NotImplementedError) as error:
                        if str(error).startswith(expected):
                            self.assertIsInstance(error, ValueError)
                            refused += 1
                        else:
                            self.assertNotEqual([1], counts, "%s: %s" % (wrapper, error))
                    else:
                        self.fail("%s ran with None as its object and gave %r" % (wrapper, result))
            if members and refused == 0:
                uncovered.append(class_name)
        # Every class with a method or field of its own was among them.
        self.assertEqual([], uncovered)
        # A destructor refuses None like every other method.
        with self.assertRaises(ValueError) as raised:
            _connect.delete_CIDEData(None)
        self.assertEqual("invalid null reference in method 'delete_CIDEData', argument 1 of type 'velm::CIDEData *'",
                         str(raised.exception))

    def test_methods_with_arguments_refuse_none_through_the_proxies(self):
        cases = [
            (connect.CIDEController.getPath, (None, 1), "CIDEController_getPath", "velm::CIDEController *"),
            (connect.CWorkspaceController.save, (None,), "CWorkspaceController_save", "velm::CWorkspaceController *"),
            (connect.CIDEData.getLeft, (None,), "CIDEData_getLeft", "velm::CIDEData const *"),
            (connect.StrVector.push_back, (None, "a"), "StrVector_push_back", "std::vector< std::string > *"),
            (connect.CTestSpecification.setTestId, (None, "t"), "CTestSpecification_setTestId",
             "velm::CTestSpecification *"),
        ]
        for method, arguments, wrapper, native in cases:
            # Python 2 checks the object of an unbound method itself; its
            # function is what Python 3 calls.
            function = getattr(method, "__func__", method)
            with self.assertRaises(ValueError) as caught:
                function(*arguments)
            self.assertEqual("invalid null reference in method '%s', argument 1 of type '%s'" % (wrapper, native),
                             str(caught.exception))


def extended_names():
    """(Python class, name, is constructor) of every method that the
    interface files add with %extend, after their %rename."""
    texts = []
    for name in sorted(os.listdir(PYTHON_FOLDER)):
        if name.endswith(".i"):
            with open(os.path.join(PYTHON_FOLDER, name)) as source:
                texts.append(re.sub(r"//[^\n]*", "", source.read()))
    text = "\n".join(texts)
    renames = dict(((match.group(2), match.group(3)), match.group(1)) for match in
                   re.finditer(r"%rename\((\w+)\)\s+(?:\w+::)*(\w+)::(\w+)\s*;", text))
    templates = {}
    for match in re.finditer(r"%template\((\w+)\)\s+(?:\w+::)*(\w+)\s*<", text):
        templates.setdefault(match.group(2), []).append(match.group(1))
    # A class renamed as a whole is reached under its new name.
    for match in re.finditer(r"%rename\((\w+)\)\s+(?:\w+::)*(\w+)\s*;", text):
        templates.setdefault(match.group(2), [match.group(1)])
    found = []
    for match in re.finditer(r"%extend\s*((?:\w+::)*(\w+))?\s*\{", text):
        native = match.group(2)
        if text.rfind("%define", 0, match.start()) > text.rfind("%enddef", 0, match.start()):
            # A macro's %extend adds to each class that uses the macro.
            continue
        if native is None:
            native = re.findall(r"\bclass\s+(\w+)", text[:match.start()])[-1]
        depth = 1
        statement = ""
        names = []
        for char in text[match.end():]:
            if char == "{":
                if depth == 1:
                    names.append(statement)
                    statement = ""
                depth += 1
            elif char == "}":
                depth -= 1
                if depth == 0:
                    break
            elif depth == 1:
                statement += char
                if char == ";":
                    names.append(statement)
                    statement = ""
        for declaration in names:
            called = re.search(r"(~?\w+)\s*\(", declaration)
            # A destructor adds no name: collecting the wrapper calls it.
            if called is None or called.group(1).startswith("~"):
                continue
            method = called.group(1)
            for python_class in templates.get(native, [native]):
                found.append((python_class, renames.get((native, method), method), method == native))
    return found


class ExtendedNamesTest(unittest.TestCase):

    def test_every_extended_name_is_reachable(self):
        found = extended_names()
        self.assertIn(("StrSet", "toString", False), found)
        self.assertIn(("COptionValue", "getOptionValue", False), found)
        unreachable = []
        for python_class, name, is_constructor in found:
            if is_constructor:
                reachable = hasattr(_connect, "new_" + python_class)
            else:
                reachable = hasattr(getattr(connect, python_class, None), name)
            if not reachable:
                unreachable.append(python_class + "." + name)
        self.assertEqual([], unreachable)

    def test_a_tree_node_and_its_subclasses_give_their_hash(self):
        specification = connect.CTestSpecification()
        group = connect.CTestGroup()
        for node in (specification, group):
            self.assertEqual(node.hashCodeAsPtr(), node.hashCodeAsPtr())
            self.assertNotEqual(0, node.hashCodeAsPtr())
        self.assertNotEqual(specification.hashCodeAsPtr(), group.hashCodeAsPtr())
        self.assertTrue(hasattr(connect.CTestTreeNode, "hashCodeAsPtr"))


class BoolParameterTest(SimulatorTestCase):

    def test_a_bool_takes_true_false_0_and_1_only(self):
        ide = connect.CIDEController(self.cmgr)
        for given, expected in ((1, True), (0, False), (True, True), (False, False)):
            ide.setMsgBoxHook(given)
            self.assertEqual(expected, ide.isMsgBoxHookOn(), given)
        for given in (2, -1, 1.0, None, "1"):
            with self.assertRaises(TypeError) as caught:
                ide.setMsgBoxHook(given)
            self.assertEqual("in method 'CIDEController_setMsgBoxHook', argument 2 of type 'bool'",
                             str(caught.exception), given)
        # An overloaded method whose other forms take no number there.
        loader = connect.CLoaderController(self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, "a.c", 0, "")
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, "/abs/b.c", 1, "")
        names = [member.fileName for member in loader.getDownloadList(connect.CLoaderController.DLIST_PRIMARY, 0)]
        self.assertEqual(["a.c", "/abs/b.c"], names)
        # No variant takes the 2: the overload fails as a whole.
        with self.assertRaises(NotImplementedError):
            loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, "c.c", 2, "")
        del loader
        del ide

    def test_overloads_whose_bools_stand_beside_no_number_take_0_and_1(self):
        project = connect.CProjectController(self.cmgr)
        config = connect.CProfilerExportConfig()
        cases = [
            # call, the operations it sends
            (lambda: project.build(1), ["DuvalinkProject::Operation(0x15"]),
            (lambda: project.build(0), ["DuvalinkProject::Operation(0x5"]),
            (lambda: project.make(1), ["DuvalinkProject::Operation(0x14"]),
            (lambda: project.link(0), ["DuvalinkProject::Operation(0x3"]),
        ]
        for call, sent in cases:
            self.lib.DuvalinkSim_ClearJournal()
            try:
                call()
            except EnvironmentError:
                pass  # no project to build: the operation was sent all the same
            self.lib.DuvalinkSim_Journal.restype = ctypes.c_char_p
            operations = [line for line in self.lib.DuvalinkSim_Journal().decode("utf-8").splitlines()
                          if line.startswith("DuvalinkProject::Operation(")]
            self.assertEqual(len(sent), len(operations), operations)
            for expected, line in zip(sent, operations):
                self.assertTrue(line.startswith(expected + ","), (expected, line))
        config.setAreaExportSections(1, 0, 1)
        self.assertEqual((True, False, True), (config.isExportFunctions(), config.isExportData(),
                                               config.isExportAUX()))
        config.setAreaExportSections(0, 0, 1, 0)
        self.assertEqual((False, True, False), (config.isExportFunctions(), config.isExportData(),
                                                config.isExportAUX()))
        project = None

    def test_where_a_number_form_exists_0_and_1_stay_numbers(self):
        stream = connect.CStringStream()
        emitter = connect.EmitterFactory.createYamlEmitter(stream)
        emitter.startStream()
        emitter.startDocument(True)
        emitter.mapStart()
        emitter.writeMappingPair("one", 1)
        emitter.writeMappingPair("zero", 0)
        emitter.writeMappingPair("yes", True)
        emitter.mapEnd()
        emitter.endDocument(True)
        emitter.endStream()
        self.assertEqual("one: 1\nzero: 0\nyes: true\n", stream.getString())


class OptionWriteFormsTest(SimulatorTestCase):

    def journal(self):
        self.lib.DuvalinkSim_Journal.restype = ctypes.c_char_p
        text = self.lib.DuvalinkSim_Journal().decode("utf-8")
        self.lib.DuvalinkSim_ClearJournal()
        return [line for line in text.splitlines() if line.startswith("DuvalinkIDE3::Option(0xF")]

    def test_each_python_value_takes_its_write(self):
        ide = connect.CIDEController(self.cmgr)
        cases = [
            (lambda: ide.setOption(PATTERN, -5), '0xF1, "", "%s", {in="-5",' % PATTERN, "-5"),
            (lambda: ide.setOption_i64(PATTERN, -6), '0xF1, "", "%s", {in="-6",' % PATTERN, "-6"),
            (lambda: ide.setOption_i64(PATTERN, 8), '0xF1, "", "%s", {in="8",' % PATTERN, "8"),
            # An integer takes the int64_t form, declared before the DWORD one.
            (lambda: ide.setOption(PATTERN, 5), '0xF1, "", "%s", {in="5",' % PATTERN, "5"),
            (lambda: ide.setOption(PATTERN, 1), '0xF1, "", "%s", {in="1",' % PATTERN, "1"),
            (lambda: ide.setOption(PATTERN, 0xFFFFFFFF), '0xF1, "", "%s", {in="4294967295",' % PATTERN,
             "4294967295"),
            (lambda: ide.setOption_u32(PATTERN, 5), '0xF2, "", "%s", {in=NULL, int=5,' % PATTERN, "5"),
            (lambda: ide.setOption(USE, True), '0xF1, "", "%s", {in="1",' % USE, "1"),
            (lambda: ide.setOption(PRECISION, 2.5), '0xF3, "", "%s", {in=NULL, int=0, float=2.5,' % PRECISION,
             "2.5"),
        ]
        for write, sent, read_back in cases:
            self.journal()
            write()
            lines = self.journal()
            self.assertEqual(1, len(lines), lines)
            self.assertTrue(lines[0].startswith("DuvalinkIDE3::Option(" + sent), lines[0] + " / " + sent)
            url = re.search(r'"(/IDE/[^"]+)"', sent).group(1)
            self.assertEqual(read_back, ide.getOptionStr(url))


if __name__ == "__main__":
    unittest.main()
