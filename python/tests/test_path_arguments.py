"""A path reaches the platform and the connection library as a zero-terminated
text: a NUL inside would end it there, and the call would act on another
file. Every path-taking function of the module refuses such a text with
ValueError (IllegalArgumentException) naming the function and the parameter,
before anything runs. The functions are those whose wrapper checks a path
parameter; one that this test cannot call fails it unless NOT_REACHED names
it."""
import os
import re
import unittest

from velmora import _connect
from velmora import connect

import velmora
from simsupport import SimulatorTestCase, set_host_folder
from test_every_function import (WRONG, ObjectPool, Prober, argument_counts, candidates, normalized, prototypes_of,
                                 split_parameters)

# Functions (with the position of the path) that this test cannot call yet:
# no object of their class, or of an argument before the path, comes from a
# constructor or an argument-free call (an analyzer document, a test run or a
# parsed test file is needed). The wrapper checks them alike; a function
# that becomes reachable fails the test until it leaves this list.
NOT_REACHED = frozenset([
    ("CAnalyzerDocController_exportAs", 3), ("CAnalyzerDocController_exportAsAndLaunchViewer", 3),
    ("CCodeStore_load", 3), ("CCodeStore_report", 2), ("CCodeStore_reportDif", 2), ("CCodeStore_save", 3),
    ("CCoverageData2_createInstance", 2), ("CDocumentController_saveAs", 2), ("CDocumentController_saveCopy", 2),
    ("CProfilerData2_createInstance", 2), ("CProfilerFormatBase_setOptions", 3),
    ("CScriptConfig_setWorkingDir", 2), ("CTestAnalyzerTrace_setExportFileName", 2),
    ("CTestAnalyzer_setDocumentFileName", 2), ("CTestBench_copyFileToEmitter", 1),
    ("CTestCase_finalizeCoverage", 3), ("CTestEnvironmentConfig_setWorkspace", 2),
    ("CTestGroupResult_finalizeResults", 6), ("CTestResult_addDiagram", 2),
    ("CTestResult_setAnalyzerResults", 2), ("CTestResult_setAnalyzerResults", 3),
    ("CTestResult_setAnalyzerResults", 4), ("CTestResult_setAnalyzerResults", 5),
    ("CTestResult_setDefaultDownloadFile", 2), ("CTraceConfigWizard_configureOptions", 3),
    ("CTraceData_createInstance", 2), ("CTraceFormatBase_setOptions", 3),
])
REFUSED = "A path must not hold a NUL character!"
CHECK = re.compile(r'velm_isPathWithoutNul\([^;]*?"(\w+)", (\d+), "(\w+)"\)')


def checked_parameters():
    """(function, position, parameter) of every path parameter that the
    wrapper of _connect checks, read from the generated wrapper."""
    wrapper = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(velmora.__file__))),
                           "connect_wrap.cxx")
    with open(wrapper) as source:
        found = set((name, int(position), parameter) for name, position, parameter in CHECK.findall(source.read()))
    return sorted(found)


def snapshot(folder):
    """Every file below folder with its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as source:
                files[os.path.relpath(path, folder)] = source.read()
    return files


class Pool(ObjectPool):
    """The pool of the calls of every function; a parameter typed by a
    shared-pointer alias (velm::ConnectionMgrSPtr) takes an object of its
    class."""

    def find(self, type_text):
        found = ObjectPool.find(self, type_text)
        if found is not None:
            return found
        name = normalized(re.sub(r"SPtr\b", "", type_text)).split("::")[-1]
        found = ObjectPool.find(self, name)
        wanted = getattr(connect, name, None)
        if found is None and isinstance(wanted, type):
            found = next((value for value in self.by_type.values() if isinstance(value, wanted)), None)
            if found is None:
                try:
                    found = wanted()
                except Exception:
                    return None
                self.add(found)
        return found


class PathArgumentTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-paths-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.saved_directory = os.getcwd()
        self.files = os.path.join(self.folder, "files")
        os.mkdir(self.files)
        os.chdir(self.files)
        self.assertEqual(0, set_host_folder(self.lib, self.pid, self.files))
        self.victim = os.path.join(self.files, "victim.txt")
        with open(self.victim, "wb") as out:
            out.write(b"the victim's own bytes\n")
        self.with_nul = self.victim + "\0.other"

    def tearDown(self):
        os.chdir(self.saved_directory)
        SimulatorTestCase.tearDown(self)

    def assert_refused(self, call, function, parameter, position):
        with self.assertRaises(ValueError) as raised:
            call()
        text = str(raised.exception)
        self.assertTrue(text.startswith(REFUSED), text)
        for item in ("__function__: " + function, "__parameter__: " + parameter, "__position__: %d" % position):
            self.assertIn(item, text)

    def test_the_calls_that_acted_on_another_file(self):
        with open(os.path.join(self.files, "r.bin"), "wb") as out:
            out.write(b"remote bytes")
        spec = connect.CTestSpecification.parseTestSpec("id: saved\n")
        remote = connect.CRemoteFileController(self.cmgr)
        before = snapshot(self.files)
        cases = [
            (lambda: connect.CUtil.fileCrc32(self.with_nul), "CUtil_fileCrc32", "fileName", 1),
            (lambda: remote.readFromRemote("r.bin", self.with_nul), "CRemoteFileController_readFromRemote",
             "localPath", 3),
            (lambda: remote.writeToRemote(self.with_nul, "r.bin"), "CRemoteFileController_writeToRemote",
             "localPath", 2),
            (lambda: remote.remove("r.bin\0zzz"), "CRemoteFileController_remove", "remotePath", 2),
            (lambda: remote.exists("r.bin\0zzz"), "CRemoteFileController_exists", "remotePath", 2),
            (lambda: spec.save(self.with_nul), "CTestSpecification_save", "fileName", 2),
            (lambda: spec.save(self.with_nul, True), "CTestSpecification_save", "fileName", 2),
        ]
        for call, function, parameter, position in cases:
            self.assert_refused(call, function, parameter, position)
        self.assertEqual(before, snapshot(self.files))
        # The same calls with the path alone work.
        self.assertTrue(remote.exists("r.bin"))
        remote.readFromRemote("r.bin", self.victim)
        self.assertEqual(b"remote bytes", snapshot(self.files)["victim.txt"])

    def test_every_checked_path_parameter_refuses_a_nul(self):
        checked = checked_parameters()
        names = set(name for name, _, _ in checked)
        for expected in ("CUtil_fileCrc32", "CRemoteFileController_readFromRemote",
                         "CRemoteFileController_remove", "CTestSpecification_save", "CTestBench_save",
                         "CSourceCodeFile_saveAs", "CDocumentController_saveAs", "new_CLogger"):
            self.assertIn(expected, names)
        classes = sorted((name[:-len("_swigregister")] for name in dir(_connect) if name.endswith("_swigregister")),
                         key=len, reverse=True)
        pool = Pool()
        pool.add(self.cmgr, replace=True)
        prober = Prober(pool, None)
        # One object of every class that a constructor makes, for the
        # methods and for the other arguments.
        for name in sorted(name for name in dir(_connect) if name.startswith("new_")):
            maker = getattr(_connect, name)
            for count in argument_counts(maker):
                if prober.learn(maker, [WRONG] * count, False)[1]:
                    break
        pool.add(connect.CWorkspaceController(self.cmgr).getDuvalinkIDE())
        before = snapshot(self.files)
        not_refused = []
        for name, position, parameter in checked:
            function = getattr(_connect, name)
            owner = self.owner(name, pool, classes)
            answer = self.refusal(prober, function, owner, position, name, parameter)
            if answer is not True and (name, position) not in NOT_REACHED:
                not_refused.append("%s, argument %d (%s): %s" % (name, position, parameter, answer))
            if answer is True and (name, position) in NOT_REACHED:
                not_refused.append("%s, argument %d (%s): reached, no longer to be left out" %
                                   (name, position, parameter))
        self.maxDiff = None
        self.assertEqual([], not_refused)
        self.assertEqual(before, snapshot(self.files))

    def owner(self, name, pool, classes):
        """A real object of the class whose method the function is, of the
        class itself or of a subclass; None for a free function."""
        class_name = next((each for each in classes if name.startswith(each + "_")), None)
        return pool.find(class_name) if class_name is not None and not name.startswith("new_") else None

    def overloaded(self, prober, function, count, first):
        """Arguments made from each prototype of an overloaded function
        whose parameter count fits, the object first when there is one."""
        _, text = prober.call(function, [WRONG] * count)
        sets = []
        for prototype in prototypes_of(text or ""):
            parameters = split_parameters(prototype)
            if len(first) + len(parameters) == count:
                sets.append(first + [candidates(parameter, prober.pool)[0] for parameter in parameters])
        return sets

    def refusal(self, prober, function, owner, position, name, parameter):
        """True when some call with a NUL in the parameter at position, the
        other arguments made acceptable from the types that their failures
        name (an object of no type fails every conversion), raised the
        refusal for that parameter; else what the last call raised."""
        text = None
        # A static function of a class takes no object first.
        for first in ([owner], []) if owner is not None else ([],):
            for count in argument_counts(function):
                if count < max(position, len(first)):
                    continue
                start = first + [WRONG] * (count - len(first))
                start[position - 1] = self.with_nul
                learnt, _ = prober.learn(function, start, bool(first))
                for arguments in [learnt] + self.overloaded(prober, function, count, first):
                    arguments = list(arguments)
                    arguments[position - 1] = self.with_nul
                    _, text = prober.call(function, arguments)
                    if text is not None and text.startswith(REFUSED) and \
                            ("__function__: " + name) in text and ("__parameter__: " + parameter) in text:
                        return True
        return text


if __name__ == "__main__":
    unittest.main()
