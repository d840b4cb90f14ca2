"""A recording holds one line for each call the script made: a target
function called through the execution controller, a test case cleaned and
then destroyed, a disconnect before the manager goes. The calls that the SDK
makes inside them (clean's destroy, the status polls of a wait, the
disconnect of a manager that goes) are made again by the replay of the outer
call and are no lines of their own; so the replay does what the script did,
once."""
from __future__ import print_function

import os
import unittest

from velmora import connect

from simsupport import SimulatorTestCase
from test_recording import run_fresh, state_of

PROGRAM = """int calls;

int twice(int a)
{
    calls++;
    return 2 * a;
}

int main(void)
{
    return 0;
}
"""
DISCONNECTED = "Logged script disconnected!"


class RecordedOnceTest(SimulatorTestCase):

    def record(self, path):
        manager = connect.ConnectionMgr()
        manager.initLogger("once", path, connect.CLogger.PYTHON)
        manager.getLogger().setIgnorableTimeDiff(1.0e9)
        manager.connect(self.pid)
        loader = connect.CLoaderController(manager)
        loader.clearDownloadList(connect.CLoaderController.DLIST_PRIMARY)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(self.folder, "prog.c"), False,
                                 "")
        loader.download()
        self.assertEqual("6", connect.CExecutionController(manager).call("twice", "3"))
        case = connect.CTestCaseController(manager, "twice", "rv")
        case.clean()
        case.destroy()
        del case
        del loader
        manager.disconnect()
        del manager

    def test_each_call_of_the_script_is_one_record_and_replays_once(self):
        self.write_source("prog.c", PROGRAM)
        path = os.path.join(self.folder, "once.py")
        self.record(path)
        with open(path) as text:
            lines = text.read().splitlines()
        program = os.path.join(self.folder, "prog.c")
        self.assertEqual([
            "# -*- coding: utf-8 -*-",
            "from velmora_recording import *  # examples/velmora_recording.py, with its folder on PYTHONPATH",
            "connectionMgr.connect();",
            "loaderCtrl.clearDownloadList(0);",
            'loaderCtrl.addToDownloadList(0, "%s", 0, "");' % program,
            "loaderCtrl.download();",
            'testCaseCtrl_twice = velmora.connect.CTestCaseController(connectionMgr, "twice", '
            '"velmora___test_ret_val")',
            'testCaseCtrl_twice.createParameter(0, "velmora___test_param_0");',
            "testCaseCtrl_twice.init();",
            'testCaseCtrl_twice.modify("velmora___test_param_0", "3");',
            "testCaseCtrl_twice.run();",
            "testCaseCtrl_twice.waitUntilStopped(0, 50);",
            "testCaseCtrl_twice.getStatus(3);",
            "# status == 4",
            'testCaseCtrl_twice.evaluate("velmora___test_ret_val");',
            "testCaseCtrl_twice.clean();",
            "testCaseCtrl_twice.destroy();",
            "# Dtor: ~CTestCaseController",
            "# Dtor: ~CExecutionController",
            'testCaseCtrl_twice = velmora.connect.CTestCaseController(connectionMgr, "twice", "rv")',
            "testCaseCtrl_twice.clean();",
            "testCaseCtrl_twice.destroy();",
            "# Dtor: ~CTestCaseController",
            "# Dtor: ~CLoaderController",
            "connectionMgr.disconnect(0);",
            'print("%s")   # see ConnectionMgr::disconnect()' % DISCONNECTED,
            "# Dtor: ~ConnectionMgr",
        ], lines)
        replayed = run_fresh(self.folder, ["recording", os.path.join(self.folder, "ws.xjrf"), path, "calls"])
        self.assertEqual(1, replayed.count(DISCONNECTED), replayed)
        self.assertIn("calls = 1\n", state_of(replayed))


if __name__ == "__main__":
    unittest.main()
