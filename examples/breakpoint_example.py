"""Downloads the example C program (examples/target) into the simulated
target, stops on a conditional breakpoint inside the recursive factorial,
prints a parameter, a global and a register, changes the parameter and lets
the program finish with the changed value. DUVALINK_PATH names the library's
folder (the simulator's). With a file name as argument it records its calls
into that file as a Python script, which replays them (see
velmora_recording.py)."""
from __future__ import print_function

import ctypes
import os
import sys

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
TARGET = os.path.join(HERE, "target")
WORKSPACE = os.path.join(TARGET, "breakpoint.xjrf")
MONITOR = connect.DuvalinkDebug.fMonitor


def create_instance():
    lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    lib.DuvalinkSim_CreateInstance(WORKSPACE.encode("utf-8"), b"breakpoints", None,
                                   ctypes.byref(pid), ctypes.byref(port))
    return pid.value


def main(recording=None):
    cmgr = connect.ConnectionMgr()
    if recording:
        cmgr.initLogger("breakpoints", recording, connect.CLogger.PYTHON)
    cmgr.connect(create_instance())
    facade = connect.CDebugFacade(cmgr)
    loader = facade.getLoaderController()

    primary = connect.CLoaderController.DLIST_PRIMARY
    loader.clearDownloadList(primary)
    # By its full path: a replay of the recording runs in an IDE whose
    # workspace is elsewhere, and a relative name is found from there.
    loader.addToDownloadList(primary, os.path.join(TARGET, "app.lst"), False, "")
    facade.download()

    # Line 6 of mathx.c is "if (n <= 1)"; stop only when factorial(3) runs.
    facade.setBP(6, "mathx.c", 0, "n == 3")
    facade.run(connect.CExecutionController.TOUT_10s)
    print("stopped on a breakpoint:", facade.getCPUStatus().isStopReasonBP())
    for expression in ("n", "total", "n * 2,h", "sp"):
        print("  %-8s = %s" % (expression, facade.evaluate(MONITOR, expression).getResult()))
    print("  n := 1 ->", facade.modify(MONITOR, "n", "1"))
    facade.deleteAll()
    facade.run(connect.CExecutionController.TOUT_10s)
    # 5 * 4 * 1 instead of 5 * 4 * 3 * 2 * 1
    print("fact5 =", facade.evaluate(MONITOR, "fact5").getResult())
    cmgr.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:2]))
