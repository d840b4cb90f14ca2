"""Downloads the example C program (examples/target) into the simulated
target and calls two of its functions with CExecutionController.call, which
runs each once as a target-side test case and returns its return value.
DUVALINK_PATH names the library's folder (the simulator's)."""
from __future__ import print_function

import ctypes
import os
import sys

from velmora import connect

HERE = os.path.dirname(os.path.abspath(__file__))
WORKSPACE = os.path.join(HERE, "target", "call.xjrf")


def create_instance():
    lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    lib.DuvalinkSim_CreateInstance(WORKSPACE.encode("utf-8"), b"calls", None,
                                   ctypes.byref(pid), ctypes.byref(port))
    return pid.value


def main():
    cmgr = connect.ConnectionMgr()
    cmgr.connect(create_instance())
    loader = connect.CLoaderController(cmgr)
    execution = connect.CExecutionController(cmgr)

    primary = connect.CLoaderController.DLIST_PRIMARY
    loader.clearDownloadList(primary)
    loader.addToDownloadList(primary, "app.lst", False, "")
    loader.download()

    print("factorial(5) =", execution.call("factorial", "5"))
    print("divide(7, 2) =", execution.call("divide", "7", "2"))
    try:
        execution.call("divide", "1", "0")
    except AttributeError as e:
        # The message's first part, before the throw site and the data.
        print("divide(1, 0):", str(e).split("  [")[0])
    cmgr.disconnect()
    return 0


if __name__ == "__main__":
    sys.exit(main())
