"""The IDE controller and the workspace controller through velmora.connect,
written the way scripts use them: temporaries, chained calls, elements kept
from containers, calls from another thread."""

import ctypes
import os
import shutil
import tempfile
import threading
import unittest

from velmora import connect

from simsupport import DLL_NAME, simulator_path
STACK_USAGE = "/IDE/Debug.StackUsage"
FILES = "/IDE/Debug.DownloadFiles.File"



class IdeTest(unittest.TestCase):

    def setUp(self):
        self.saved_env = dict((name, os.environ.get(name)) for name in
                              ("DUVALINK_PATH", "DUVALINK_SHAREDMEM_PID", "DUVALINK_TCP_PORT"))
        for name in ("DUVALINK_SHAREDMEM_PID", "DUVALINK_TCP_PORT"):
            os.environ.pop(name, None)
        self.folder = tempfile.mkdtemp(prefix="velm-py-ide-")
        shutil.copy(simulator_path(), os.path.join(self.folder, DLL_NAME))
        self.sim = ctypes.CDLL(os.path.join(self.folder, DLL_NAME))
        self.sim.DuvalinkSim_Reset()
        os.environ["DUVALINK_PATH"] = self.folder
        self.workspace = os.path.join(self.folder, "first.xjrf")
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        self.sim.DuvalinkSim_CreateInstance(self.workspace.encode("utf-8"), b"", None,
                                            ctypes.byref(pid), ctypes.byref(port))
        self.manager = connect.ConnectionMgr()
        self.manager.connect(pid.value)

    def tearDown(self):
        self.manager.disconnect()
        for name, value in self.saved_env.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_options_are_written_read_and_kept_in_the_workspace(self):
        ide = connect.CIDEController(self.manager)
        ide.setOption(STACK_USAGE + ".Use", True)
        ide.setOption_str(STACK_USAGE + ".Start", "0x1000")
        ide.setOption_u32(STACK_USAGE + ".Pattern", 0xFFFFFFFF)
        ide.setOption_f64("/IDE/Debug.Symbols.Format.VagueFloatPrecision", 0.25)
        ide.commitOptions(STACK_USAGE)
        # A temporary controller on the same connection sees the same options.
        self.assertEqual("1", connect.CIDEController(self.manager).getOptionStr(STACK_USAGE + ".Use"))
        self.assertEqual(0xFFFFFFFF, ide.getOptionInt(STACK_USAGE + ".Pattern"))
        self.assertEqual(0.25, ide.getOptionFloat("/IDE/Debug.Symbols.Format.VagueFloatPrecision"))
        self.assertEqual("Use:1\nStart:0x1000",
                         ide.getOptionsMap(STACK_USAGE, "Use\nStart", ide.DEFAULT_OPTION_BUFFER_SIZE))
        self.assertTrue(ide.optionExists(STACK_USAGE + ".End"))
        self.assertFalse(ide.optionExists(STACK_USAGE + ".Nothing"))
        self.assertEqual("TRUE", connect.cvar.OPT_VAL_TRUE)
        self.assertEqual("IDE", connect.cvar.CIDEController_OPT_DEST_IDE)

        # Dynamic lists, with an element kept after its container is gone.
        for path in ("a.c", "b.c"):
            ide.setOption(ide.addDynamicOptionUrl(FILES) + ".Path", path)
        paths = connect.StrVector()
        ide.getDynamicOptions(FILES, "Path", paths)
        kept = paths[1]
        del paths
        self.assertEqual("b.c", kept)
        self.assertEqual(1, ide.findDynamicOption(FILES, "Path", "b.c"))
        ide.setOption_u32("/IDE/Debug.DownloadFiles.DefaultFile", 1)
        self.assertEqual("b.c", ide.getDefaultDownloadFile())

        saved = os.path.join(self.folder, "saved.xjrf")
        workspace = connect.CWorkspaceController(self.manager)
        self.assertTrue(workspace.saveAs(saved))
        self.assertTrue(workspace.closeDiscard())
        self.assertEqual("0", ide.getOptionStr(STACK_USAGE + ".Use"))
        self.assertEqual(0, ide.getDynamicOptionSize(FILES))
        self.assertTrue(connect.CWorkspaceController(self.manager).open(saved))
        self.assertEqual("0x1000", ide.getOptionStr(STACK_USAGE + ".Start"))
        self.assertEqual(2, ide.getDynamicOptionSize(FILES))
        self.assertEqual(saved, ide.getPath(connect.CIDEController.WORKSPACE_FILE_NAME))
        with open(saved) as text:
            self.assertIn(FILES + "[1].Path=b.c\n", text.read())

    def test_services_information_and_windows(self):
        ide = connect.CIDEController(self.manager)
        result = connect.StrStrMap()
        params = connect.StrStrMap()
        params["list"] = "a, b"
        params["quote"] = 'say "hi"'
        answer = ide.serviceCall("/IDE/Echo", params, result)
        self.assertEqual('list: "a, b", quote: "say \\"hi\\""', answer)
        self.assertEqual({"list": "a, b", "quote": 'say "hi"'}, dict(result))
        self.assertEqual("a: 1", ide.serviceCall("/IDE/Echo", "a: 1"))
        with self.assertRaises(ValueError):
            ide.serviceCall("/IDE/Echo", "a: 1", 0)
        with self.assertRaises(ValueError):
            connect.CIDEController.parseServiceCallMap("a: :", result)

        self.assertEqual("9.12.288", connect.CIDEController(self.manager).getCorvaneVersion().toString())
        self.assertTrue(ide.getCapabilities().isCoverageAvailable())
        self.assertEqual(1, ide.getNumClients())
        self.assertEqual(self.folder, ide.getPath(connect.CIDEController.WORKSPACE_DIR))
        self.assertEqual(1200, ide.move(100, 100, 1300, 900).getRight() - ide.getPID().getLeft())
        with self.assertRaises(ValueError):
            ide.getPath(7)
        with self.assertRaises(NotImplementedError):
            ide.getMsgBoxHookMode()

        holder = connect.COptionValue("text")
        holder.setSeparators("/", "=", ";")
        self.assertEqual(512, holder.getOptionValue().m_dwStringOutSize)
        self.assertEqual("=", connect.COptionValue(holder).getOptionValue().m_cValueSeparator)
        # The holder's separators reach the IDE: "/" splits the path here.
        self.assertTrue(ide.option(0x80000001, "/IDE/Debug/StackUsage/Position", holder))
        self.assertEqual("End", holder.getOutputBuffer())

        with self.assertRaises(ValueError):
            connect.CIDEController(None)

    def test_calls_from_another_thread(self):
        ide = connect.CIDEController(self.manager)
        errors = []

        def work():
            try:
                for value in range(20):
                    ide.setOption_u32(STACK_USAGE + ".Pattern", value)
                    if ide.getOptionInt(STACK_USAGE + ".Pattern") != value:
                        errors.append(value)
                ide.getOptionStr("/IDE/No.Such")
            except IOError as error:
                errors.append(str(error).split("  [")[0])

        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
        self.assertEqual(1, len(errors), errors)
        self.assertEqual(19, ide.getOptionInt(STACK_USAGE + ".Pattern"))


if __name__ == "__main__":
    unittest.main()
