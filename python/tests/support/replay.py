"""Runs a script in this fresh interpreter against an IDE instance of the
simulator (DUVALINK_PATH), then prints, after the line "--- state", what the
target and the IDE hold:

    replay.py example RECORDING PROBE...
        runs examples/breakpoint_example.py, recording its calls into RECORDING
    replay.py recording WORKSPACE RECORDING PROBE...
        starts an instance with WORKSPACE, names it in DUVALINK_SHAREDMEM_PID
        and runs RECORDING as a script

A probe "option:URL" prints the option's text, any other probe the value of
that expression on the target; "instructions" and "pc" are always printed."""
from __future__ import print_function

import ctypes
import os
import runpy
import sys

EXAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))), "examples")
sys.path.insert(0, EXAMPLES)

from velmora import connect  # noqa: E402

LIBRARY = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
LIBRARY.DuvalinkSim_InstructionCount.restype = ctypes.c_uint64


def create_instance(workspace):
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    LIBRARY.DuvalinkSim_CreateInstance(workspace.encode("utf-8"), b"replay", None, ctypes.byref(pid),
                                       ctypes.byref(port))
    return pid.value


def report(pid, probes):
    print("--- state")
    print("instructions", LIBRARY.DuvalinkSim_InstructionCount(ctypes.c_uint32(pid)))
    manager = connect.ConnectionMgr()
    manager.connect(pid)
    ide = connect.CIDEController(manager)
    data = connect.CDataController(manager)
    print("pc", connect.CExecutionController(manager).getCPUStatus().getExecutionPoint())
    for probe in probes:
        if probe.startswith("option:"):
            value = ide.getOptionStr(probe[len("option:"):])
        else:
            value = data.evaluate(connect.DuvalinkDebug.fMonitor, probe).getResult()
        print(probe, "=", value)
    del ide
    del data
    manager.disconnect()


def main(mode, arguments):
    if mode == "example":
        import breakpoint_example
        recording, probes = arguments[0], arguments[1:]
        created = []
        make = breakpoint_example.create_instance
        breakpoint_example.create_instance = lambda: created.append(make()) or created[-1]
        breakpoint_example.main(recording)
        report(created[0], probes)
    else:
        workspace, recording, probes = arguments[0], arguments[1], arguments[2:]
        pid = create_instance(workspace)
        os.environ["DUVALINK_SHAREDMEM_PID"] = str(pid)
        runpy.run_path(recording, run_name="__main__")
        report(pid, probes)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
