"""Connects to an IDE instance through the connection library and shows what
it found. DUVALINK_PATH names the library's folder (the simulator's, here)."""
from __future__ import print_function

import os
import shutil
import sys
import tempfile

from velmora import connect


def main():
    cmgr = connect.ConnectionMgr()

    # Finds a running instance, or starts one when none runs.
    cmgr.connectMRU("")
    print("connected:", cmgr.isAttached())
    print("connection library version:", cmgr.getDuvalinkDllVersion().toString())

    scratch = None
    ide = connect.CIDEController(cmgr)
    print("IDE version:", ide.getCorvaneVersion().toString())
    try:
        workspace = ide.getPath(connect.CIDEController.WORKSPACE_FILE_NAME)
    except IOError:
        # An IDE started without a workspace gets a new one.
        scratch = tempfile.mkdtemp(prefix="velmora-example-")
        workspace = os.path.join(scratch, "example.xjrf")
        connect.CWorkspaceController(cmgr).newWS(workspace)
        workspace = ide.getPath(connect.CIDEController.WORKSPACE_FILE_NAME)
    print("IDE workspace:", workspace)
    del ide

    instances = connect.VectorCorvaneInstanceInfo()
    cmgr.enumerateCorvaneInstances("", connect.CConnectionConfig(), instances)
    for info in instances:
        print("instance: id=%r workspace=%r tcp port=%d"
              % (info.getInstanceId(), info.getWorkspace(), info.getTcpPort()))

    cmgr.disconnect()
    print("connected after disconnect:", cmgr.isConnected())
    if scratch:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
