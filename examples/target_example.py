"""Downloads the example C program (examples/target: three sources listed in
app.lst, one partition) into the simulated target, runs to a function, steps
a few source lines printing file and line, prints the call stack and the
stack usage in the deepest call of the recursive factorial, runs to the end
and prints the CPU status. DUVALINK_PATH names the library's folder (the simulator's)."""
from __future__ import print_function

import ctypes
import os
import sys

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
WORKSPACE = os.path.join(HERE, "target", "example.xjrf")


class Simulator(object):
    """The simulator's own control export that makes the IDE instance for the demo."""

    def __init__(self):
        self.lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))

    def create_instance(self):
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        self.lib.DuvalinkSim_CreateInstance(WORKSPACE.encode("utf-8"), b"example", None,
                                            ctypes.byref(pid), ctypes.byref(port))
        return pid.value


def source_of(facade, address):
    """The file name and line of a code address."""
    location = facade.getSourceLineAtAddress(address)
    if not location.getFileName():
        return "<no source>", 0
    return os.path.basename(location.getFileName()), location.getLineNumber()


def print_stack_in_recursion(cmgr, facade):
    """Stops in the deepest call of factorial and prints the call stack, with
    each frame's n, and the stack used so far (seeded at the start)."""
    data = facade.getDataController()
    data2 = connect.CDataController2(cmgr)
    facade.setBP(7, "mathx.c")
    facade.run(connect.CExecutionController.TOUT_10s)
    facade.deleteAll()
    frames = connect.StackFrameVector()
    data.getStackFrames(False, False, frames)
    print("call stack in the deepest factorial:")
    for index in range(frames.size()):
        frame = frames[index]
        name = frame.getFunction().getName()
        data2.setStackFrameContext(0, index)
        detail = " n=%s" % facade.evaluate(connect.DuvalinkDebug.fMonitor, "n").getResult() if name == "factorial" else ""
        print("  #%d %s() at %s:%d%s" % (index, name, frame.getFileName(), frame.getLineNumber(), detail))
    usage = data.getStackUsage()
    print("stack 0x%08X, %d bytes, %d used so far" % (usage.getBase(), usage.getSize(), usage.getUsed()))


def main():
    simulator = Simulator()
    pid = simulator.create_instance()
    cmgr = connect.ConnectionMgr()
    cmgr.connect(pid)
    facade = connect.CDebugFacade(cmgr)
    loader = facade.getLoaderController()

    primary = connect.CLoaderController.DLIST_PRIMARY
    loader.clearDownloadList(primary)
    loader.addToDownloadList(primary, "app.lst", False, "")
    facade.download()
    print("downloaded:", [member.fileName for member in loader.getDownloadList(primary, True)])
    stack = facade.getDataController()
    stack.configureStackUsage(0x20F00000, 0x20F10000)
    stack.seedStack()

    facade.runUntilExpression("perimeter", connect.CExecutionController.TOUT_10s)
    status = facade.getCPUStatus()
    print("stopped in perimeter at 0x%08X, %s:%d" % ((status.getExecutionPoint(),)
                                                     + source_of(facade, status.getExecutionPoint())))
    for _ in range(5):
        facade.stepOverHigh()
        address = facade.getCPUStatus().getExecutionPoint()
        print("  step over -> %s:%d" % source_of(facade, address))
    facade.stepHigh()
    print("  step into -> %s:%d" % source_of(facade, facade.getCPUStatus().getExecutionPoint()))

    print_stack_in_recursion(cmgr, facade)

    facade.run(connect.CExecutionController.TOUT_10s)
    print(facade.getCPUStatus().toString())
    cmgr.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
