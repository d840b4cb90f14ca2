"""The environment configuration of a test file as scripts use it: read from
YAML with its old forms converted, edited through chained calls on
temporaries, parts kept after the configuration is dropped, read on another
thread, and the evaluator settings written into a simulated IDE."""
import gc
import threading
import unittest

from velmora import connect
import simsupport

OLD_FORM = ("version: 9.12.100\n"
            "coreIds: [c0, c1]\n"
            "autoIdFormat: /${function}/${seq}\n"
            "runOnInit: true\n"
            "downloadOnInit: true\n"
            "stopFunction: main\n"
            "stackUsageConfig:\n"
            "  isActive: true\n"
            "  baseAddr: 0x2000\n")

CONVERTED = ("version: 9.12.100\n"
             "coreIds: [c0, c1]\n"
             "autoIdFormat: /${_function}/${_seq}\n"
             "initSequence:\n"
             "- coreId: c0\n"
             "  action: download\n"
             "- coreId: c0\n"
             "  action: run\n"
             "  params:\n"
             "  - main\n"
             "stackUsageOptions:\n"
             "- isActive: true\n"
             "  baseAddr: 0x2000\n")


def parsed(text=OLD_FORM):
    env = connect.CTestEnvironmentConfig(None)
    connect.CYAMLUtil.parseTestBase(text, env)
    return env


def written(env):
    stream = connect.CStringStream()
    emitter = connect.EmitterFactory.createYamlEmitter(stream)
    emitter.startStream()
    emitter.startDocument(True)
    env.serialize(emitter)
    emitter.endDocument(True)
    emitter.endStream()
    return stream.getString()


class EnvironmentTest(unittest.TestCase):

    def test_old_forms_are_converted(self):
        env = parsed()
        self.assertEqual(CONVERTED, env.toString())
        self.assertEqual("9.12.100", connect.CTestEnvironmentConfig.getStaticVersion())
        self.assertTrue(env.isRunOnInit())
        self.assertEqual("main", env.getStopFunction())
        self.assertEqual(0x2000, env.getStackUsageConfig(True).getBase())
        self.assertEqual("c0", env.getPrimaryCoreId())
        self.assertEqual(-1, env.getCoreIdIndex("c9", False))

    def test_chained_calls_on_temporaries(self):
        self.assertEqual("download", parsed().getTestBaseList(
            connect.CTestEnvironmentConfig.E_SECTION_INIT_SEQUENCE, True).get(0).getTagValue(
            connect.CInitSequenceAction.E_INIT_SEQ_ACTION))
        self.assertEqual(connect.CInitSequenceAction.EIARun, connect.CInitSequenceAction.cast(parsed().getTestBaseList(
            connect.CTestEnvironmentConfig.E_SECTION_INIT_SEQUENCE, True).get(1)).getAction())
        self.assertEqual(204, parsed().getStackUsageConfig(True).getPattern())
        self.assertEqual(connect.CEvaluatorConfig.ECDBoth, parsed().getEvaluatorConfig(True).getCharDisplay())
        self.assertEqual("reset", connect.CInitSequenceAction(None).getActionName())
        self.assertTrue(written(parsed()).startswith("version: 9.12.288\n"))

    def test_parts_outlive_the_configuration(self):
        env = parsed()
        evaluator = env.getEvaluatorConfig(False)
        script = env.getScriptConfig(False)
        options = env.getStackUsageOptions(False)
        step = env.getTestBaseList(connect.CTestEnvironmentConfig.E_SECTION_INIT_SEQUENCE, False).get(1)
        del env
        gc.collect()
        evaluator.setCharDisplay(connect.CEvaluatorConfig.ECDAscii)
        self.assertEqual("charDisplay: ASCII\n", evaluator.toString())
        script.setModules(connect.StrVector(["a", "b"]))
        modules = connect.StrVector()
        script.getModules(modules)
        self.assertEqual(["a", "b"], list(modules))
        self.assertEqual(1, options.size())
        self.assertEqual("run", connect.CInitSequenceAction.cast(step).getActionName())
        self.assertIsNone(step.getParent())

    def test_setters_and_their_errors(self):
        env = connect.CTestEnvironmentConfig(None)
        env.setTagValue(connect.CTestEnvironmentConfig.E_SECTION_CORE_IDS, "[a]")
        env.setResetOnInit(connect.E_TRUE)
        env.setDownloadOnInit(connect.E_TRUE)
        env.setStopFunction("f")
        env.setPort(0)
        env.setBreakpointsType(connect.CTestEnvironmentConfig.EUseSWBPs)
        self.assertEqual("coreIds:\n- a\nbreakpointType: useSWBreakpoints\ninitSequence:\n"
                         "- coreId: a\n  action: download\n- coreId: a\n  action: reset\n"
                         "- coreId: a\n  action: run\n  params:\n  - f\n", env.toString())
        cases = [
            (ValueError, lambda: env.getCoreIdIndex("zz", True)),
            (ValueError, lambda: connect.CEvaluatorConfig.cast(env)),
            (SyntaxError, lambda: parsed("resetOnInit: true\ninitSequence:\n- coreId: c1\n")),
            (SyntaxError, lambda: parsed("version: x\n")),
            (ValueError, lambda: connect.CEvaluatorConfig.enumDisplayEnum2Str(7)),
            (ValueError, lambda: connect.CEvaluatorConfig(None).applySettingsToCorvane(None)),
            (ValueError, lambda: env.serialize(None)),
            (IndexError, lambda: env.getEvaluatorConfig(False).setCharDisplay(9)),
            (IndexError, lambda: env.setBreakpointsType(7)),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)
        env.setConst(True)
        self.assertRaises(AttributeError, env.setRunOnInit, connect.E_FALSE)
        self.assertRaises(AttributeError, env.setBreakpointsType, connect.CTestEnvironmentConfig.EUseHWBPs)
        self.assertTrue(env.isRunOnInit())

    def test_script_method_names(self):
        names = [
            ("CScriptConfig_EXT_METHOD_BEFORE_TESTS", "velm_beforeTest"),
            ("CScriptConfig_EXT_METHOD_GET_TEST_REPORT_CUSTOM_DATA", "velm_getTestReportCustomData"),
            ("CScriptConfig_EXT_METHOD_AFTER_REPORT_SAVE", "velm_afterReportSave"),
            ("CScriptConfig_EXT_METHOD_CUSTOM_PREFIX", "velm_cmd_"),
            ("CScriptConfig_EXT_METHOD_TABLE_PREFIX", "velm_table_"),
            ("CScriptConfig_EXT_METHOD_TABLE_TYPE", "table"),
            ("CScriptConfig_EXT_METHOD_TYPE", "customScriptMethod"),
        ]
        for name, text in names:
            self.assertEqual(text, getattr(connect.cvar, name))
            self.assertRaises(AttributeError, setattr, connect.cvar, name, "x")
        self.assertEqual("velm_beforeTest", connect.cvar.CScriptConfig_EXT_METHOD_BEFORE_TESTS)

    def test_another_thread(self):
        results = []

        def read():
            env = parsed()
            env.getTestCaseTargetInitConfig(False).setRunOnTCInit(connect.E_TRUE)
            results.append((env.getStopFunction(), env.getTestCaseTargetInitConfig(True).isRunOnTCInit()))

        threads = [threading.Thread(target=read) for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([("main", True)] * 3, results)


class EvaluatorSettingsTest(simsupport.SimulatorTestCase):

    def test_settings_reach_the_ide(self):
        ide = connect.CIDEController(self.cmgr)
        env = parsed("evaluatorConfig:\n  isUseDefaultCorvaneSettings: false\n  charDisplay: Integer\n"
                     "  isHex: true\n  vagueFloatPrecision: 0.5\n")
        evaluator = env.getEvaluatorConfig(True)
        self.assertTrue(evaluator.isOverrideCorvaneSettings())
        evaluator.applySettingsToCorvane(ide)
        prefix = "/IDE/Debug.Symbols.Format."
        self.assertEqual("Integer", ide.getOptionStr(prefix + "CharDisplay"))
        self.assertEqual("1", ide.getOptionStr(prefix + "Hex"))
        self.assertEqual("", ide.getOptionStr(prefix + "EnumDisplay"))
        self.assertEqual(0.5, ide.getOptionFloat(prefix + "VagueFloatPrecision"))
        del ide


if __name__ == "__main__":
    unittest.main()
