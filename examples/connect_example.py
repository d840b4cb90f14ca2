"""Connects to an IDE instance through the connection library and shows what
it found. DUVALINK_PATH names the library's folder (the simulator's, here)."""
from __future__ import print_function

import sys

from velmora import connect


def main():
    cmgr = connect.ConnectionMgr()

    # Finds a running instance, or starts one when none runs.
    cmgr.connectMRU("")
    print("connected:", cmgr.isAttached())
    print("connection library version:", cmgr.getDuvalinkDllVersion().toString())

    instances = connect.VectorCorvaneInstanceInfo()
    cmgr.enumerateCorvaneInstances("", connect.CConnectionConfig(), instances)
    for info in instances:
        print("instance: id=%r workspace=%r tcp port=%d"
              % (info.getInstanceId(), info.getWorkspace(), info.getTcpPort()))

    cmgr.disconnect()
    print("connected after disconnect:", cmgr.isConnected())
    return 0


if __name__ == "__main__":
    sys.exit(main())
