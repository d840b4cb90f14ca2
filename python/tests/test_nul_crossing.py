"""A text that a script hands on is a C string where it reaches the
connection library or the system: a NUL inside would end it there, and the
call would act on its first part ("victim.txt\\0.other" on victim.txt) and
report success. Such a text raises ValueError naming the parameter, whether
it is an argument of a raw interface, of a controller, an element of a list
or a field of a record, and nothing reaches the IDE or the file."""
import ctypes
import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase

REFUSED_TEXT = "A text passed to the connection library or the system must not hold a NUL character!"
REFUSED_PATH = "A path must not hold a NUL character!"

# The one NUL where it matters: at the start, inside, at the end.
NUL_PLACES = [("start", lambda text: "\0" + text), ("middle", lambda text: text + "\0.other"),
              ("end", lambda text: text + "\0")]


class NulCrossingTest(SimulatorTestCase):

    FOLDER_PREFIX = "velm-py-nul-"

    def setUp(self):
        SimulatorTestCase.setUp(self)
        self.victim = os.path.join(self.folder, "victim.txt")
        with open(self.victim, "w") as out:
            out.write("kept")
        self.lib.DuvalinkSim_Journal.restype = ctypes.c_char_p

    def journal(self):
        """The library calls since the last look."""
        text = self.lib.DuvalinkSim_Journal().decode("utf-8")
        self.lib.DuvalinkSim_ClearJournal()
        return text

    def assert_refused(self, call, message, parameter, not_sent):
        """Every place of a NUL in the victim's name: call(text) raises
        ValueError with message naming parameter, the library call marked by
        not_sent (if any) is not made, and the victim keeps its text."""
        for place, make in NUL_PLACES:
            bad = make(self.victim)
            self.journal()
            try:
                call(bad)
            except ValueError as e:
                text = str(e)
            else:
                self.fail("%s: no ValueError" % place)
            self.assertTrue(text.startswith(message), (place, text))
            self.assertIn("__parameter__: " + parameter + "\n", text, place)
            self.assertIn("__text__: " + bad.replace("\0", "\\0") + "\n", text, place)
            if not_sent is not None:
                self.assertNotIn(not_sent, self.journal(), place)
        with open(self.victim) as source:
            self.assertEqual("kept", source.read())

    def test_raw_interfaces_refuse_a_text_holding_a_nul(self):
        project = connect.CProjectController(self.cmgr).getDuvalinkProject()
        ide = connect.CWorkspaceController(self.cmgr).getDuvalinkIDE()
        debug = connect.CExecutionController(self.cmgr).getDuvalinkDebug()
        test = debug.QueryInterface(connect.cvar.IID_DuvalinkTest)
        result = connect.ucharArray(64)
        handle = connect.VectorDWORD(1)
        calls = [
            # The export wrote the project over the file named before the NUL.
            ("export name", lambda bad: project.Operation(connect.DuvalinkProject.ofExport, None, bad),
             REFUSED_TEXT, "param2", "DuvalinkProject::Operation("),
            ("custom operation", lambda bad: project.Operation(connect.DuvalinkProject.ofCustom, bad, ""),
             REFUSED_TEXT, "param1", "DuvalinkProject::Operation("),
            ("document text", lambda bad: ide.Document(0, "doc.trd", bad, 0),
             REFUSED_TEXT, "text", "DuvalinkIDE::Document("),
            ("document name", lambda bad: ide.Document(0, bad, None, 0),
             REFUSED_PATH, "fileName", "DuvalinkIDE::Document("),
            ("expression", lambda bad: debug.Evaluate(0, bad, result, 64, connect.SValue(), connect.SType2()),
             REFUSED_TEXT, "expression", "DuvalinkDebug::Evaluate("),
            ("test case", lambda bad: test.CreateTestCase(handle, bad),
             REFUSED_TEXT, "functionName", "DuvalinkTest::CreateTestCase("),
        ]
        for name, call, message, parameter, not_sent in calls:
            with self.subTest(name) if hasattr(self, "subTest") else _Same():
                self.assert_refused(call, message, parameter, not_sent)

    def test_controllers_refuse_it_in_an_argument_a_list_and_a_record(self):
        coverage = connect.CCoverageController2(self.cmgr, "merged.trd", "w")
        ide = connect.CIDEController(self.cmgr)
        tulv = connect.CTULVScript(self.cmgr)
        calls = [
            # The IDE merged the file named before the NUL and reported success.
            ("merge, an element of the list", lambda bad: coverage.merge([self.victim, bad]),
             REFUSED_PATH, "fileNames", "MergeCoverageResults"),
            ("option value, a field of the record", lambda bad: ide.setOption("/IDE/Debug.Symbols.Format.ANSI", bad),
             REFUSED_TEXT, "value", "DuvalinkIDE3::Option("),
            ("script service, a field of the record",
             lambda bad: tulv.service(1, "a", bad, "", "", 0, 0, 0, 0, 0, 0),
             REFUSED_TEXT, "param2", "DuvalinkIDE2::Service("),
        ]
        for name, call, message, parameter, not_sent in calls:
            with self.subTest(name) if hasattr(self, "subTest") else _Same():
                self.assert_refused(call, message, parameter, not_sent)
        record = connect.STULV_IN()
        for place, make in NUL_PLACES:
            try:
                record.m_szString1 = make("victim")
            except ValueError as e:
                self.assertIn("__parameter__: ", str(e), place)
            else:
                self.fail("%s: no ValueError" % place)
        self.assertEqual("", record.m_szString1)

    def test_the_recording_of_a_primary_core_and_a_report_keep_the_victim(self):
        cores = connect.CMulticoreConnectionMgr()
        self.assert_refused(
            lambda bad: cores.connectPrimaryCore([bad, "rec"], os.path.join(self.folder, "ws.xjrf"), False, "",
                                                 "primary"),
            REFUSED_PATH, "fileName", "Duvalink::Launch(")
        self.assertFalse(cores.isConnected("primary"))

        config = connect.CTestReportConfig()
        config.setYspecFileName(os.path.join(self.folder, "tests.yaml"))
        config.setOutputFormat(connect.CTestReportConfig.FMT_YAML)
        container = connect.CTestReportContainer()

        def save(bad):
            config.setTagValue(connect.CTestReportConfig.E_SECTION_FILE_NAME, bad)
            connect.CTestBench.saveTestResults(container, config)

        files = sorted(os.listdir(self.folder))
        self.assert_refused(save, REFUSED_PATH, "path", None)
        self.assertEqual(files, sorted(os.listdir(self.folder)))


class _Same(object):
    """A stand-in for subTest under Python 2.7."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        return False


if __name__ == "__main__":
    unittest.main()
