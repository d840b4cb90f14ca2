"""Connecting to a simulated IDE through velmora.connect: find or start an
instance, enumerate instances, record the calls, disconnect."""

import ctypes
import os
import shutil
import tempfile
import unittest

from velmora import connect

WORKSPACE = "/work/ws/python.xjrf"
OTHER_WORKSPACE = "/work/ws/other.xjrf"
from simsupport import DLL_NAME, simulator_path
CLOSE_SERVER_UNCONDITIONAL = 2  # Duvalink.dfCloseServerUnconditional



class SimulatedIde(object):
    """A private copy of the simulator and its DuvalinkSim_ control exports,
    loaded from the same path that the SDK loads it from."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="velm-py-")
        self.dll_path = os.path.join(self.folder, DLL_NAME)
        shutil.copy(simulator_path(), self.dll_path)
        self.lib = ctypes.CDLL(self.dll_path)
        self.lib.DuvalinkSim_CreateInstance.restype = ctypes.c_int
        self.lib.DuvalinkSim_CreateInstance.argtypes = [
            ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p,
            ctypes.POINTER(ctypes.c_uint32), ctypes.POINTER(ctypes.c_uint16)]
        self.lib.DuvalinkSim_InstanceCount.restype = ctypes.c_int
        self.lib.DuvalinkSim_Reset()

    def create_instance(self, workspace, instance_id):
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        self.lib.DuvalinkSim_CreateInstance(workspace.encode("ascii"), instance_id.encode("ascii"),
                                            None, ctypes.byref(pid), ctypes.byref(port))
        return pid.value, port.value

    def instance_count(self):
        return self.lib.DuvalinkSim_InstanceCount()

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class ConnectionTest(unittest.TestCase):

    def setUp(self):
        self.saved_env = dict((name, os.environ.get(name)) for name in
                              ("DUVALINK_PATH", "DUVALINK_SHAREDMEM_PID", "DUVALINK_TCP_PORT"))
        for name in ("DUVALINK_SHAREDMEM_PID", "DUVALINK_TCP_PORT"):
            if name in os.environ:
                del os.environ[name]
        self.ide = SimulatedIde()
        os.environ["DUVALINK_PATH"] = self.ide.folder
        self.record_folder = tempfile.mkdtemp(prefix="velm-rec-")

    def tearDown(self):
        for name, value in self.saved_env.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(self.record_folder, ignore_errors=True)
        self.ide.close()

    def test_connect_enumerate_record_disconnect(self):
        pid, port = self.ide.create_instance(WORKSPACE, "ide1")
        self.ide.create_instance(OTHER_WORKSPACE, "ide2")
        script = os.path.join(self.record_folder, "session.py")

        manager = connect.ConnectionMgr()
        self.assertEqual(os.path.join(self.ide.folder, DLL_NAME), manager.getLibraryPath())
        manager.initLogger("mgr", script, connect.CLogger.PYTHON)
        manager.connectMRU(WORKSPACE, "ide1", "", False)
        self.assertTrue(manager.isAttached())
        self.assertEqual(2, self.ide.instance_count())

        instances = connect.VectorCorvaneInstanceInfo()
        manager.enumerateCorvaneInstances("", connect.CConnectionConfig(), instances)
        self.assertEqual([(WORKSPACE, "ide1", port), (OTHER_WORKSPACE, "ide2", port + 1)],
                         [(i.getWorkspace(), i.getInstanceId(), i.getTcpPort()) for i in instances])

        manager.disconnect(CLOSE_SERVER_UNCONDITIONAL)
        self.assertFalse(manager.isConnected())
        self.assertEqual(1, self.ide.instance_count())
        recorder = manager.getLogger()
        del manager
        # The script's reference keeps the recorder alive after its manager.
        self.assertTrue(recorder.isLoggingOn())
        recorder.logc("after the manager")
        del recorder

        with open(script) as recorded:
            lines = recorded.read().splitlines()
        self.assertEqual([
            "# -*- coding: utf-8 -*-",
            "from velmora_recording import *  # examples/velmora_recording.py, with its folder on PYTHONPATH",
            'connectionMgr.connectMRU("%s", "ide1", "");' % WORKSPACE,
            'connectionMgr.disconnect(2);',
            'print("Logged script disconnected!")   # see ConnectionMgr::disconnect()',
            '# Dtor: ~ConnectionMgr',
            '# after the manager',
        ], lines)
        self.assertNotEqual(0, pid)

    def test_connect_by_configuration_fills_it(self):
        pid, port = self.ide.create_instance(WORKSPACE, "ide1")
        manager = connect.ConnectionMgr(self.ide.folder)
        config = connect.CConnectionConfig()
        config.workspace(WORKSPACE)
        manager.connect(config)
        self.assertTrue(manager.isAttached())
        self.assertEqual(pid, config.getProcessId())
        self.assertEqual(port, config.getTCPPort())
        manager.disconnect()

    def test_failures_raise_the_python_kind_of_their_class(self):
        manager = connect.ConnectionMgr(self.ide.folder)
        with self.assertRaises(ValueError) as zero:
            manager.connect(0)
        self.assertTrue(str(zero.exception).startswith(
            "Invalid parameter. corvaneProcessId should not be 0!  ["), str(zero.exception))

        with self.assertRaises(IOError) as unknown:
            manager.connect(424242)
        self.assertTrue(str(unknown.exception).startswith("Can not connect to Corvane!  ["))
        self.assertIn("__error__: No Corvane process with PID 424242.", str(unknown.exception))

        with self.assertRaises(ValueError):
            connect.ConnectionMgr(2 ** 40 + 8)

    def test_a_manager_can_share_the_client_of_another(self):
        pid, _ = self.ide.create_instance(WORKSPACE, "ide1")
        owner = connect.ConnectionMgr(self.ide.folder)
        owner.connect(pid)
        shared = connect.ConnectionMgr(int(owner.getClient()))
        self.assertTrue(shared.isAttached())
        self.assertEqual(connect.ConnectionMgr.EVersionIgnore, shared.getVersionControl())
        del shared
        self.assertTrue(owner.isAttached())
        owner.disconnect()

    def test_started_from_corvane_follows_duvalink_path(self):
        self.assertTrue(connect.ConnectionMgr.isStartedFromCorvane())
        del os.environ["DUVALINK_PATH"]
        self.assertFalse(connect.ConnectionMgr.isStartedFromCorvane())


if __name__ == "__main__":
    unittest.main()
