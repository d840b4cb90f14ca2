"""A simulated target that runs a program, for the benchmarks that run by
hand against a build's Python module (DUVALINK_PATH names the build's
simulator)."""
import ctypes
import os
import shutil
import tempfile

from velmora import connect


def run_on_program(program, work, file_name="bench.c"):
    """work(cmgr) while a fresh simulated IDE's target holds program, built
    from file_name in a temporary folder; work's controllers go when it
    returns, before the connection."""
    folder = tempfile.mkdtemp(prefix="velm-bench-")
    try:
        lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
        lib.DuvalinkSim_Reset()
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        lib.DuvalinkSim_CreateInstance(os.path.join(folder, "ws.xjrf").encode("ascii"), b"bench", None,
                                       ctypes.byref(pid), ctypes.byref(port))
        cmgr = connect.ConnectionMgr()
        cmgr.connect(pid.value)
        source = os.path.join(folder, file_name)
        with open(source, "w") as out:
            out.write(program)
        loader = connect.CLoaderController(cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, source, False, "")
        loader.download()
        del loader
        work(cmgr)
        cmgr.disconnect()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
