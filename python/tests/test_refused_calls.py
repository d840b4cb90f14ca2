"""A call that the SDK or the IDE refused when it was recorded replays as no
call: each row records, on the simulator, a script that makes one such call,
catches the refusal and goes on. The recording holds the call's lines as
comments after one that gives the refusal as the script saw it, and replays
as written in a fresh interpreter up to its end, where the line after the
refused call has done its work."""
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
    return twice(1);
}
"""
F = connect.DuvalinkDebug
NOTE = "# Refused when recorded: "


class Script(object):
    """The recording side of a row: a manager that records into path, on
    the test's IDE with the program downloaded."""

    def __init__(self, test, path):
        self.m = connect.ConnectionMgr()
        self.m.initLogger("refused", path, connect.CLogger.PYTHON)
        self.m.connect(test.pid)
        loader = connect.CLoaderController(self.m)
        loader.clearDownloadList(connect.CLoaderController.DLIST_PRIMARY)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, os.path.join(test.folder, "prog.c"), False,
                                 "")
        test.assertEqual(0, loader.download())
        self.kept = []

    def case(self):
        made = connect.CTestCaseController(self.m, "twice", "rv")
        self.kept.append(made)
        return made


def stub_made_later(s):
    stub = connect.CTestStubController(s.m)
    s.kept.append(stub)
    return stub.create(connect.DuvalinkTest.sfeAutoBreakpoints, "")


# A refusing call (given the script side), the text of a line that it
# recorded, now behind the comment prefix.
ROWS = [
    ("a test case of no function", lambda s: connect.CTestCaseController(s.m, "", "rv"),
     'testCaseCtrl_ = velmora.connect.CTestCaseController(connectionMgr, "", "rv")'),
    ("a call of no function", lambda s: connect.CExecutionController(s.m).call(""),
     'testCaseCtrl_ = velmora.connect.CTestCaseController(connectionMgr, "", "velmora___test_ret_val")'),
    ("a variable without a name", lambda s: s.case().createVariable("", "int"),
     'testCaseCtrl_twice.createVariable("", "int");'),
    ("a variable without a type", lambda s: s.case().createVariable("v", ""),
     'testCaseCtrl_twice.createVariable("v", "");'),
    ("a persistent variable without a name", lambda s: s.case().createPersistentVariable("", "int"),
     'testCaseCtrl_twice.createVariable("", "int", 2);'),
    ("deleting a persistent variable without a name", lambda s: s.case().deletePersistentVariable(""),
     'testCaseCtrl_twice.deletePersistentVariable("");'),
    ("a system test deleting a persistent variable without a name",
     lambda s: connect.CSystemTestController(s.m).deletePersistentVariable(""),
     "queltCtrl.deletePersistentVariable();"),
    ("a user stub of no function", lambda s: s.case().createUserStub("", "twice"),
     'testCaseCtrl_twice.createUserStub("", "twice");'),
    ("a stub of no function", lambda s: s.case().createStub(""), 'testStub = testCaseCtrl_twice.createStub("")'),
    ("a stub controller of no function", lambda s: connect.CTestStubController(s.m, ""),
     'testStub_ = velmora.connect.CTestStubController(connectionMgr, "")'),
    ("a stub created for no function", stub_made_later, 'testStub.create(0, "");'),
    ("a test case of a function the IDE does not know", lambda s: connect.CTestCaseController(s.m, "nosuch", "rv"),
     'testCaseCtrl_nosuch = velmora.connect.CTestCaseController(connectionMgr, "nosuch", "rv")'),
    ("a call of a function the IDE does not know", lambda s: connect.CExecutionController(s.m).call("nosuch"),
     'testCaseCtrl_nosuch = velmora.connect.CTestCaseController(connectionMgr, "nosuch", '),
    ("a stub of a function the IDE does not know", lambda s: s.case().createStub("nosuch"),
     'testStub = testCaseCtrl_twice.createStub("nosuch")'),
    ("a user stub of a function the IDE does not know", lambda s: s.case().createUserStub("nosuch", ""),
     'testCaseCtrl_twice.createUserStub("nosuch", "");'),
    ("an expression the IDE refuses in a test case", lambda s: s.case().evaluate("nosuch + "),
     'testCaseCtrl_twice.evaluate("nosuch + ");'),
    # The refused assignment inside the call; the lines before and after it
    # went through and replay.
    ("a parameter value the IDE refuses in a call", lambda s: connect.CExecutionController(s.m).call("twice", "nosuch"),
     'testCaseCtrl_twice.modify("velmora___test_param_0", "nosuch");'),
    ("a breakpoint on a symbol the IDE does not know", lambda s: connect.CBreakpointController(s.m).setBP("nosuch"),
     'breakpointCtrl.setBP("nosuch", 0, "");'),
    ("the address of a function the IDE does not know",
     lambda s: connect.CAddressController(s.m).getFunctionAddress("nosuch"), 'addrCtrl.getFunctionAddress("nosuch");'),
    ("an expression the IDE refuses", lambda s: connect.CDataController(s.m).evaluate(F.fMonitor, "nosuch + "),
     'dataCtrl.evaluate(DuvalinkDebug.fMonitor, DuvalinkDebug.efDefaultMemAreaDisplay, "nosuch + ");'),
    ("an option the IDE does not have", lambda s: connect.CIDEController(s.m).getOptionStr("/IDE/No.Such.Option"),
     'ideCtrl.getOptionStr("/IDE/No.Such.Option");'),
]


class RefusedCallReplayTest(SimulatorTestCase):

    def record(self, path, refusing):
        """The refusal that the row's call raised while recorded into path;
        the line after it sets calls, which the replay shows."""
        script = Script(self, path)
        try:
            refusing(script)
        except Exception as refusal:
            failure = refusal
        else:
            self.fail("not refused")
        connect.CDataController(script.m).modify(F.fMonitor, F.efDefaultMemAreaDisplay, "calls", "7")
        for made in script.kept:
            if isinstance(made, connect.CTestCaseController):
                made.destroy()
        del script.kept[:]
        script.m.disconnect()
        return str(failure)

    def test_each_refused_call_replays_as_no_call(self):
        self.write_source("prog.c", PROGRAM)
        workspace = os.path.join(self.folder, "ws.xjrf")
        for name, refusing, line in ROWS:
            path = os.path.join(self.folder, "refused.py")
            refusal = self.record(path, refusing)
            with open(path) as text:
                lines = text.read().splitlines()
            commented = [i for i, recorded in enumerate(lines) if recorded.startswith("# " + line)]
            self.assertTrue(commented, (name, lines))
            notes = [i for i in range(commented[0]) if lines[i].startswith(NOTE)]
            self.assertTrue(notes, (name, lines))
            self.assertEqual(NOTE + refusal.splitlines()[0], lines[notes[-1]], name)
            # Between the refusal and the line, the comment holds the rest
            # of the message and the call's other lines.
            self.assertEqual([], [between for between in lines[notes[-1]:commented[0]] if not between.startswith("#")],
                             name)
            try:
                replayed = run_fresh(self.folder, ["recording", workspace, path, "calls"])
            except AssertionError as failure:
                self.fail("%s: %s" % (name, failure))
            self.assertIn("calls = 7\n", state_of(replayed), name)


if __name__ == "__main__":
    unittest.main()
