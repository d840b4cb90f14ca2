"""A recorded Python script replays as written, under Python 2.7 and 3: the
breakpoint example recorded and replayed in fresh interpreters leaves the
target as the example left it, and a text that is not ASCII comes back as it
was given."""
import os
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


if __name__ == "__main__":
    unittest.main()
