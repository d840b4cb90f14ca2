"""A recorded Python script replays as written, under Python 2.7 and 3: the
breakpoint example recorded and replayed in fresh interpreters leaves the
target as the example left it, so does a recording of test runs, a text that
is not ASCII comes back as it was given, and a document's name is recorded as
a plain literal."""
import ast
import os
import re
import subprocess
import sys
import tempfile
import shutil
import unittest

from velmora import connect

from simsupport import DLL_NAME, SimulatorTestCase, simulator_path

TESTS = os.path.dirname(os.path.abspath(__file__))
REPLAY = os.path.join(TESTS, "support", "replay.py")
EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(TESTS)), "examples")
WORKSPACE = os.path.join(EXAMPLES, "target", "breakpoint.xjrf")
START = "/IDE/Debug.StackUsage.Start"
NAME = b"Jos\xc3\xa9".decode("utf-8")


def run_fresh(folder, arguments):
    """Runs replay.py in a fresh interpreter like this one; its output."""
    environment = dict(os.environ)
    environment["DUVALINK_PATH"] = folder
    environment["PYTHONIOENCODING"] = "utf-8"
    environment.pop("DUVALINK_SHAREDMEM_PID", None)
    environment.pop("DUVALINK_TCP_PORT", None)
    environment["PYTHONPATH"] = os.pathsep.join(
        [EXAMPLES] + [path for path in environment.get("PYTHONPATH", "").split(os.pathsep) if path])
    process = subprocess.Popen([sys.executable, REPLAY] + arguments, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=environment)
    out, err = process.communicate()
    out = out.decode("utf-8")
    if process.returncode != 0:
        raise AssertionError("replay.py %s failed:\n%s\n%s" % (" ".join(arguments), out, err.decode("utf-8")))
    return out


def state_of(output):
    return output[output.index("--- state\n"):]


class BreakpointExampleReplayTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-replay-")
        shutil.copy(simulator_path(), os.path.join(self.folder, DLL_NAME))

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_recorded_example_replays_to_the_same_target_state(self):
        recording = os.path.join(self.folder, "breakpoints.py")
        probes = ["fact5", "total"]
        example = run_fresh(self.folder, ["example", recording] + probes)
        self.assertIn("fact5 = 20\n", example)
        with open(recording, "rb") as recorded:
            lines = recorded.read().decode("utf-8").splitlines()
        self.assertEqual("# -*- coding: utf-8 -*-", lines[0])
        self.assertTrue(lines[1].startswith("from velmora_recording import *"), lines[1])
        self.assertIn('print("Logged script disconnected!")   # see ConnectionMgr::disconnect()', lines)

        replayed = run_fresh(self.folder, ["recording", WORKSPACE, recording] + probes)
        self.assertEqual(state_of(example), state_of(replayed))
        self.assertIn("fact5 = 20\n", state_of(replayed))
        self.assertIn("Logged script disconnected!\n", replayed)


class NonAsciiTextReplayTest(SimulatorTestCase):

    def test_a_recorded_text_that_is_not_ascii_replays(self):
        recording = os.path.join(self.folder, "options.py")
        manager = connect.ConnectionMgr()
        manager.initLogger("options", recording, connect.CLogger.PYTHON)
        manager.connect(self.pid)
        ide = connect.CIDEController(manager)
        value = NAME if sys.version_info[0] >= 3 else NAME.encode("utf-8")
        ide.setOption(START, value)
        ide.setMsgBoxHook(True)
        self.assertEqual(value, ide.getOptionStr(START))
        del ide
        manager.disconnect()
        del manager

        replayed = run_fresh(self.folder, ["recording", os.path.join(self.folder, "ws.xjrf"), recording,
                                           "option:" + START])
        self.assertIn(u"option:%s = %s\n" % (START, NAME), replayed)


class DocumentsProjectAndHILReplayTest(SimulatorTestCase):

    def test_a_recording_of_documents_project_and_hil_replays(self):
        recording = os.path.join(self.folder, "documents.py")
        saved = os.path.join(self.folder, "replay.trd")
        manager = connect.ConnectionMgr()
        manager.initLogger("documents", recording, connect.CLogger.PYTHON)
        manager.connect(self.pid)
        self.download_program("int main(void)\n{\n    return 0;\n}\n", cmgr=manager)
        document = connect.CAnalyzerDocController(manager, connect.CAnalyzerDocController.ANALYZER, "replay.trd", "w")
        document.setAnalysisType(document.createTrigger("run"), connect.CAnalyzerDocController.ECoverage)
        document.select("run")
        document.start()
        document.stop()
        document.save()
        document.close()
        connect.CDocumentController(manager, "replay.trd", "u").close()
        connect.CTerminalDocController(manager).close()
        connect.CProjectController(manager).getStatus()
        connect.CHILController(manager).write("HIL.DOUT.DOUT0:1")
        del document
        manager.disconnect()
        del manager
        with open(recording) as text:
            lines = text.read().splitlines()
        for created in ("vc.CAnalyzerDocCtrl(cmgr", "vcFactory.getDocumentCtrl(", "vcFactory.getTerminalDocCtrl()",
                        "vcFactory.getProjectCtrl()", "hilCtrl.write("):
            self.assertTrue([line for line in lines if created in line], created)
        os.remove(saved)

        replayed = run_fresh(self.folder, ["recording", os.path.join(self.folder, "ws.xjrf"), recording,
                                           "*(unsigned int *)0x40000308"])
        self.assertIn("*(unsigned int *)0x40000308 = 1\n", state_of(replayed))
        self.assertTrue(os.path.exists(saved))


DAQ_PROGRAM = """unsigned int counter;
int main(void)
{
    counter++;
    return 0;
}
"""


def record_profiler(test, manager):
    manager.connect(test.pid)
    document = connect.CProfilerController2(manager, "profiler.trd", "w")
    document.save()
    document.close()


def record_coverage(test, manager):
    manager.connect(test.pid)
    document = connect.CAnalyzerDocController(manager, connect.CAnalyzerDocController.CODE_COVERAGE,
                                              "coverage.trd", "w")
    document.save()
    document.close()


def record_daq(test, manager):
    manager.connect(test.pid)
    test.download_program(DAQ_PROGRAM, cmgr=manager)
    daq = connect.CDAQController(manager)
    daq.configReset()
    daq.configAdd("counter")
    daq.configAdd(4, 0, 0x20000010)
    daq.configAddDIN(1)
    daq.configAddDINMask(6)
    daq.configAddAIN(0, False)
    daq.enableGlobal(True)
    daq.enableCore(False)
    daq.info()
    daq.status()
    daq.read(connect.DAQSampleVector(), 10)


def record_connect_mru_ex(test, manager):
    os.environ["DUVALINK_SHAREDMEM_PID"] = str(test.pid)
    manager.connectMRUEx(os.path.join(test.folder, "ws.xjrf"), True, "", "", True)


def record_find_existing(test, manager):
    manager.findExistingInstance("", connect.CConnectionConfig())
    manager.connect(test.pid)


def record_find_or_start(test, manager):
    manager.findOrStartInstance(connect.CConnectionConfig())
    manager.connect(test.pid)


def record_start_new(test, manager):
    manager.startNewInstance(connect.CConnectionConfig())
    manager.connect(test.pid)


class RecordedFormsReplayTest(SimulatorTestCase):
    """Each object name and line form that a recording writes replays."""

    def record(self, name, calls):
        """The recording of the calls, copied while its manager is still
        connected, so that lines appended to the copy run on the replayed
        objects; the copy's path and its lines."""
        recording = os.path.join(self.folder, name + ".rec")
        manager = connect.ConnectionMgr()
        manager.initLogger(name, recording, connect.CLogger.PYTHON)
        calls(self, manager)
        with open(recording) as text:
            lines = text.read().splitlines()
        manager.disconnect()
        del manager
        return os.path.join(self.folder, name + ".py"), lines

    def test_each_recorded_form_replays_in_a_fresh_interpreter(self):
        workspace = os.path.join(self.folder, "ws.xjrf")
        cases = [
            # name, calls, a line they record, lines run after the replay, their output
            ("profiler", record_profiler, ' = vc.CProfilerController2(cmgr, "profiler.trd", "w")',
             ["print('saved %%s' %% os.path.exists(os.path.join(r'%s', 'profiler.trd')))" % self.folder], "saved True"),
            ("coverage", record_coverage, ' = vc.CCoverageController(cmgr, "coverage.trd", "w")',
             ["print('saved %%s' %% os.path.exists(os.path.join(r'%s', 'coverage.trd')))" % self.folder], "saved True"),
            ("daq", record_daq, "daqCtrl.read(10);",
             ["print('items %d %d' % (daqCtrl.info().getNumItems(), len(daqCtrl.read(10))))"], "items 5 0"),
            ("mruex", record_connect_mru_ex, 'connectionMgr.connectMRUEx("%s", "");' % workspace,
             ["print('connected %s' % connectionMgr.isConnected())"], "connected True"),
            ("existing", record_find_existing, 'connectionMgr.findExistingInstance("");',
             ["print('connected %s' % connectionMgr.isConnected())"], "connected True"),
            ("findorstart", record_find_or_start, "connectionMgr.findOrStartInstance();",
             ["print('connected %s' % connectionMgr.isConnected())"], "connected True"),
            ("startnew", record_start_new, "connectionMgr.startNewInstance();",
             ["print('connected %s' % connectionMgr.isConnected())"], "connected True"),
        ]
        for name, calls, form, checks, expected in cases:
            script, lines = self.record(name, calls)
            self.assertTrue([line for line in lines if form in line], (name, lines))
            with open(script, "w") as out:
                out.write("\n".join(lines + ["import os"] + checks) + "\n")
            for saved in ("profiler.trd", "coverage.trd"):
                if os.path.exists(os.path.join(self.folder, saved)):
                    os.remove(os.path.join(self.folder, saved))
            replayed = run_fresh(self.folder, ["recording", workspace, script])
            self.assertIn(expected + "\n", replayed, name)
            os.environ.pop("DUVALINK_SHAREDMEM_PID", None)


TEST_PROGRAM = """int calls;
int seen;
int ended;
int sensor(int id) { return id; }
int reads(int id)
{
    seen = sensor(id) + 1;
    return seen;
}
int twice(int a)
{
    calls++;
    return 2 * a;
}
int main(void)
{
    ended = 1;
    return 0;
}
"""
UNIT_TEST = """id: unit
func: [reads, [3], rv]
stubs:
- stubbedFunc: sensor
  retValName: r
  assignSteps:
  - assign: {r: 40}
"""
SYSTEM_TEST = ("id: system\ntestScope: systemTest\n"
               "endStopCondition: {stopType: rtExpression, rtExpression: ended == 1}\n")


def with_program(test, manager):
    """Connects and downloads the program alone, also after another row's."""
    manager.connect(test.pid)
    connect.CLoaderController(manager).clearDownloadList(connect.CLoaderController.DLIST_PRIMARY)
    test.download_program(TEST_PROGRAM, cmgr=manager)


def run_case(case, parameter, value):
    """Runs a test case that the script made, with its parameter set, until
    it stops; its state."""
    case.init()
    case.modify(parameter, value)
    case.run()
    case.waitUntilStopped(0, 50)
    return case.getStatus()


def record_call(test, manager):
    with_program(test, manager)
    test.assertEqual("8", connect.CExecutionController(manager).call("twice", "4").split()[0])


def record_for_handle(test, manager):
    with_program(test, manager)
    made = connect.CTestCaseController(manager, "twice", "rv")
    made.createParameter(0, "a", "")
    attached = connect.CTestCaseController(manager, made.getTestCaseHandle())
    test.assertEqual(connect.DuvalinkTest.stateEnded, run_case(attached, "a", "4"))


def record_unit_test(test, manager):
    with_program(test, manager)
    runner = connect.CTestCase(manager)
    runner.runTest(connect.CTestSpecification.parseTestSpec(UNIT_TEST), connect.StrVector())
    test.assertFalse(runner.getTestResults().isError())


def record_system_test_steps(test, manager):
    """A system test run by the runner's steps up to its end, whose test the
    runner has not destroyed yet."""
    with_program(test, manager)
    runner = connect.CTestCase(manager)
    spec = connect.CTestSpecification.parseTestSpec(SYSTEM_TEST)
    runner.runTest_init_target(spec, False, False)
    runner.runTest_init_test(False, False, 0)
    runner.runTest_exec_begin()
    runner.runTest_exec_loopStart(spec, False, False)
    while not runner.runTest_exec_waitForStop(spec, 0):
        pass
    runner.runTest_exec_end()
    test.assertEqual(connect.DuvalinkTest.stateEnded, runner.getTestController().getStatus())


def stop_in_stub(test, manager, make_stub):
    """A test case of reads made by the script, whose stub make_stub makes;
    it runs until it stops in the stub."""
    with_program(test, manager)
    case = connect.CTestCaseController(manager, "reads", "rv")
    case.createParameter(0, "id", "")
    make_stub(manager).createReturnValue("r")
    test.assertEqual(connect.DuvalinkTest.stateStub, run_case(case, "id", "3"))


def record_stub_for_a_function(test, manager):
    stop_in_stub(test, manager, lambda made_on: connect.CTestStubController(made_on, "sensor"))


def record_stub_created_later(test, manager):
    def make(made_on):
        stub = connect.CTestStubController(made_on)
        stub.create(connect.DuvalinkTest.sfeAutoBreakpoints, "sensor")
        return stub
    stop_in_stub(test, manager, make)


def record_two_live_stubs(test, manager):
    """The first of two live stubs of a test case gets its variables after
    the second was made; the run stops in the first."""
    with_program(test, manager)
    case = connect.CTestCaseController(manager, "reads", "rv")
    case.createParameter(0, "id", "")
    first = case.createStub("sensor")
    case.createStub("twice")
    first.createParameter(0, "a1")
    first.createReturnValue("r1")
    test.assertEqual(connect.DuvalinkTest.stateStub, run_case(case, "id", "3"))
    test.assertEqual("sensor", case.getActiveStub().getStubName())


def record_two_live_test_cases(test, manager):
    """The first of two live test cases of one function runs after the
    second was made."""
    with_program(test, manager)
    first = connect.CTestCaseController(manager, "twice", "rv")
    second = connect.CTestCaseController(manager, "twice", "rv")
    first.createParameter(0, "a", "")
    test.assertEqual(connect.DuvalinkTest.stateEnded, run_case(first, "a", "4"))
    test.assertEqual(connect.DuvalinkTest.stateOffline, second.getStatus())


def record_option_holder(test, manager):
    manager.connect(test.pid)
    holder = connect.COptionValue("0x20000040")
    connect.CIDEController(manager).option(connect.DuvalinkIDE3.ofString, "/IDE/Debug.StackUsage.Start", holder)


def record_build_options(test, manager):
    manager.connect(test.pid)
    project = connect.CProjectController(manager)
    project.options().set("Release", "Defines", "A=1")


# The names of the recording's module that make its controllers.
FACTORIES = ("vcFactory", "vc")


def recorded_classes():
    """The classes whose making a recording writes as a line that makes the
    object: the second argument of every logNew and logAssign in the
    sources, a name or a constant of the same file."""
    found = set()
    sources = os.path.join(os.path.dirname(os.path.dirname(TESTS)), "src")
    for folder, _, names in os.walk(sources):
        for name in names:
            if not name.endswith(".cpp"):
                continue
            with open(os.path.join(folder, name)) as source:
                text = source.read()
            constants = dict(re.findall(r'const char (\w+)\[\] = "(\w+)";', text))
            for argument, made_by in re.findall(r'->log(?:New|Assign)\(\s*[^,]+,\s*([^,]+),\s*(\w*)', text):
                # The controllers that the recording's module makes are no
                # object of the script: their lines replay in test_recorded_lines.
                if constants.get(made_by) in FACTORIES:
                    continue
                found.add(argument.strip('"') if argument.startswith('"') else constants[argument])
    return found


class RecordedTestCaseReplayTest(SimulatorTestCase):
    """A recording of the test interface replays: each way its controllers
    are made, recorded on the simulator, runs again in a fresh interpreter
    and reaches the state that the recording reached."""

    # form, class, the calls, a line they record, target expressions, lines
    # run after the replay, the output of both. A handle is recorded as the
    # IDE gave it: the row for a handle comes first, so that the IDE of the
    # replay gives the same.
    FORMS = [
        ("for a handle", "CTestCaseController", record_for_handle,
         "testCaseCtrl_forHandle_1 = velmora.connect.CTestCaseController(connectionMgr, 1)", ["calls"],
         ["print('state %d' % testCaseCtrl_forHandle_1.getStatus())"], ["calls = 1", "state 4"]),
        ("for a function, by the execution controller's call", "CTestCaseController", record_call,
         'testCaseCtrl_twice = velmora.connect.CTestCaseController(connectionMgr, "twice", ', ["calls"], [],
         ["calls = 1"]),
        ("a stub, by the test case, in a unit test run", "CTestStubController", record_unit_test,
         'testStub = testCaseCtrl_reads.createStub("sensor")', ["seen"], [], ["seen = 41"]),
        ("a stub for a function", "CTestStubController", record_stub_for_a_function,
         'testStub_sensor = velmora.connect.CTestStubController(connectionMgr, "sensor")', [],
         ["print('state %d' % testCaseCtrl_reads.getStatus())"], ["state 5"]),
        # A line on the first of two live objects of one name replays on the
        # first: the second is recorded under a name of its own.
        ("two live stubs of a test case", "CTestStubController", record_two_live_stubs,
         'testStub_2 = testCaseCtrl_reads.createStub("twice")', [],
         ["print('stubs %s %s' % (testStub.getStubName(), testStub_2.getStubName()))",
          "print('active %s' % testCaseCtrl_reads.getActiveStub().getStubName())",
          "print('parameter %s' % testCaseCtrl_reads.evaluate('a1'))"],
         ["stubs sensor twice", "active sensor", "parameter 3"]),
        ("two live test cases of one function", "CTestCaseController", record_two_live_test_cases,
         'testCaseCtrl_twice_2 = velmora.connect.CTestCaseController(connectionMgr, "twice", "rv")', ["calls"],
         ["print('states %d %d' % (testCaseCtrl_twice.getStatus(), testCaseCtrl_twice_2.getStatus()))"],
         ["calls = 1", "states 4 1"]),
        ("a stub created after it was made", "CTestStubController", record_stub_created_later,
         "testStub = velmora.connect.CTestStubController(connectionMgr)", [],
         ["print('state %d' % testCaseCtrl_reads.getStatus())"], ["state 5"]),
        ("build options, by the project controller", "CBuildOptions", record_build_options,
         "buildOptions = projectCtrl.options();", [],
         ["print('defines %s' % buildOptions.get('Release', 'Defines'))"], ["defines A=1"]),
        ("an option holder, by an option request", "COptionValue", record_option_holder,
         'optVal = velmora.connect.COptionValue("0x20000040")', [],
         ["print('start %s' % ideCtrl.getOptionStr('/IDE/Debug.StackUsage.Start'))"], ["start 0x20000040"]),
        # Last: its test stays on the target.
        ("for a system test, by the runner's steps", "CSystemTestController", record_system_test_steps,
         "queltCtrl = velmora.connect.CSystemTestController(connectionMgr)", ["ended"],
         ["print('state %d' % queltCtrl.getStatus())"], ["ended = 1", "state 4"]),
    ]

    def test_every_class_that_records_its_making_has_a_row(self):
        found = recorded_classes()
        self.assertIn("CTestCaseController", found)
        self.assertEqual(set(), found - set(row[1] for row in self.FORMS))

    def test_each_recorded_creation_form_replays_in_a_fresh_interpreter(self):
        workspace = os.path.join(self.folder, "ws.xjrf")
        for form, _, calls, line, probes, checks, expected in self.FORMS:
            recording = os.path.join(self.folder, "recorded.py")
            manager = connect.ConnectionMgr()
            manager.initLogger("test case", recording, connect.CLogger.PYTHON)
            calls(self, manager)
            with open(recording) as text:
                lines = text.read().splitlines()
            manager.disconnect()
            del manager
            self.assertTrue([recorded for recorded in lines if line in recorded], (form, lines))
            script = os.path.join(self.folder, "replayed.py")
            with open(script, "w") as out:
                out.write("\n".join(lines + checks) + "\n")
            try:
                replayed = run_fresh(self.folder, ["recording", workspace, script] + probes)
            except AssertionError as failure:
                self.fail("%s: %s" % (form, failure))
            for output in expected:
                self.assertIn(output + "\n", replayed, (form, replayed))


class RecordedDocumentNameTest(SimulatorTestCase):
    """Whatever a document's name holds, the recording still compiles and
    names the document with a literal of exactly that name."""

    NAMES = [u'say "hi".trd', u"back\\slash\\t.trd", u"line\nfeed.trd", NAME + u".trd",
             u'a" + str(open("MARKER", "w").close()) + "b.trd']
    # The recorded call of each way to open a document, and the way.
    FORMS = [
        ("getDocumentCtrl", lambda cmgr, name: connect.CDocumentController(cmgr, name, "u")),
        ("CAnalyzerDocCtrl", lambda cmgr, name: connect.CAnalyzerDocController(
            cmgr, connect.CAnalyzerDocController.ANALYZER, name, "c")),
        ("CCoverageController", lambda cmgr, name: connect.CAnalyzerDocController(
            cmgr, connect.CAnalyzerDocController.CODE_COVERAGE, name, "c")),
        ("CProfilerController2", lambda cmgr, name: connect.CAnalyzerDocController(
            cmgr, connect.CAnalyzerDocController.PROFILER, name, "c")),
    ]

    def test_a_document_name_is_recorded_as_the_literal_given(self):
        recording = os.path.join(self.folder, "names.py")
        manager = connect.ConnectionMgr()
        manager.initLogger("names", recording, connect.CLogger.PYTHON)
        manager.connect(self.pid)
        expected = []
        for form, create in self.FORMS:
            for name in self.NAMES:
                value = name if sys.version_info[0] >= 3 else name.encode("utf-8")
                expected.append((form, value))
                try:
                    create(manager, value)
                except Exception:
                    # No such document is open: only the recorded line counts.
                    pass
        manager.disconnect()
        del manager

        with open(recording, "rb") as recorded:
            text = recorded.read()
        # The recording compiles; the lines of the calls that the IDE refused
        # are comments in it, each a line that compiles.
        ast.parse(text, recording)
        created = []
        for line in text.splitlines():
            try:
                tree = ast.parse(line[2:] if line.startswith(b"# ") else line)
            except SyntaxError:
                continue
            for node in ast.walk(tree):
                if isinstance(node, ast.Call) and getattr(node.func, "attr", None) in dict(self.FORMS):
                    created.append((node.func.attr, ast.literal_eval(node.args[-2])))
                    self.assertIn(ast.literal_eval(node.args[-1]), ("u", "c"))
        self.assertEqual(sorted(expected), sorted(created))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "MARKER")))


if __name__ == "__main__":
    unittest.main()
