"""Test filters and report configurations as scripts use them: read from
YAML text, evaluated and edited through temporaries and chained calls,
kept after the record they came from is dropped, used from another
thread, with errors reaching the script as exceptions."""
import gc
import threading
import unittest

from velmora import _connect, connect

FILTER = ("filterId: nightly\n"
          "partitions: [app\\.elf]\n"
          "modules: ['src/.*\\.c']\n"
          "includedFunctions: ['read.*', 'write.*']\n"
          "excludedFunctions: [readRaw]\n"
          "includedIds: ['t.*']\n"
          "mustHaveAllTags: [fast]\n"
          "mustHaveOneOfTags: [adc]\n"
          "isOr1: true\n")


def parsedFilter(text=FILTER):
    testFilter = connect.CTestFilter()
    connect.CYAMLUtil.parseTestBase(text, testFilter)
    return testFilter


def parsedConfig(text):
    config = connect.CTestReportConfig()
    connect.CYAMLUtil.parseTestBase(text, config)
    return config


class TestFilterTest(unittest.TestCase):

    def test_evaluate_a_filter(self):
        cases = [
            # core, default core, partition, module, function, test id, tags, expected
            ("", "", "app.elf", "src/adc.c", "readChannel", "t1", ["fast"], True),
            ("", "", "app.elf", "src/adc.c", "readChannel", "t1", ["adc", "slow"], True),
            ("", "", "app.elf", "src/adc.c", "readChannel", "t1", ["slow"], False),
            ("", "", "boot.elf", "src/adc.c", "readChannel", "t1", ["fast"], False),
            ("", "", "app.elf", "lib/adc.c", "readChannel", "t1", ["fast"], False),
            ("", "", "app.elf", "src/adc.c", "readRaw", "t1", ["fast"], False),
            ("", "", "app.elf", "src/adc.c", '"writeAll"', "t2", ["fast"], True),
            ("", "", "app.elf", "src/adc.c", "readChannel", "x1", ["fast"], False),
            ("c1", "", "app.elf", "src/adc.c", "readChannel", "t1", ["fast"], False),
            ("c1", "c1", "app.elf", "src/adc.c", "readChannel", "t1", ["fast"], True),
        ]
        testFilter = parsedFilter()
        for core, default, partition, module, function, testId, tags, expected in cases:
            self.assertEqual(expected, testFilter.filterAll(
                core, default, partition, module, function, testId, connect.StrVector(tags)),
                (partition, module, function, testId, tags))
        self.assertTrue(testFilter.filterFunction("app.elf", "src/a.c", "writeX"))
        self.assertFalse(parsedFilter().filterTags(connect.StrVector(["none"])))
        self.assertTrue(connect.CTestFilter.filterQualifier(connect.StrVector(["a.*"]), "ab"))
        # A long text is matched without taking the interpreter down.
        longText = "a" + "b" * 100000
        self.assertTrue(connect.CTestFilter.filterQualifier(connect.StrVector(["a.*"]), longText))
        self.assertRaises(ValueError, connect.CTestFilter.filterQualifier,
                          connect.StrVector(["(a)\\1.*"]), longText)

    def test_chained_calls_on_temporaries(self):
        self.assertEqual("nightly", parsedFilter().getFilterId())
        self.assertEqual(connect.CTestFilter.BUILT_IN_FILTER, parsedFilter().getFilterType())
        self.assertTrue(parsedFilter().isOrTags1())
        copied = connect.CTestBase.cast(parsedFilter().copy())
        self.assertTrue(connect.CTestFilter.cast(copied).filterFunction("app.elf", "src/m.c", "readX"))
        functions = connect.StrVector()
        parsedFilter().getIncludedFunctions(functions)
        self.assertEqual(["read.*", "write.*"], list(functions))

    def test_edit_and_write_back(self):
        testFilter = parsedFilter()
        testFilter.setFilterType(connect.CTestFilter.SCRIPT_FILTER)
        testFilter.setScriptFunction("pick")
        testFilter.setScriptFunctionParams("[a, 'b c']")
        testFilter.setExcludedIds("[t9]")
        params = connect.StrVector()
        testFilter.getScriptFunctionParams(params)
        self.assertEqual(["a", "b c"], list(params))
        text = testFilter.toString()
        self.assertIn("type: script\n", text)
        self.assertTrue(parsedFilter(text).equalsData(testFilter))

    def test_elements_kept_after_the_owner_is_dropped(self):
        config = parsedConfig("fileName: r.xml\n")
        testFilter = connect.CTestFilter(config)
        kept = connect.CTestFilter.cast(testFilter.createInstance(config))
        del config
        gc.collect()
        self.assertIsNone(kept.getParent())
        kept.setIncludedIds("[a]")
        self.assertFalse(kept.filterAll("", "", "", "", "f", "b", connect.StrVector()))

    def test_errors_reach_the_script_as_exceptions(self):
        script = parsedFilter("type: script\n")
        cases = [
            (ValueError, lambda: script.filterAll("", "", "", "", "f", "t", connect.StrVector())),
            (ValueError, lambda: parsedFilter("includedIds: ['(']").filterAll(
                "", "", "", "", "f", "t", connect.StrVector())),
            (ValueError, lambda: parsedFilter("excludedFunctions: ['[']").filterFunction("", "", "f")),
            (ValueError, lambda: connect.CTestFilter.filterQualifier(connect.StrVector(["("]), "x")),
            (ValueError, lambda: connect.CTestFilter.cast(connect.CTestReportConfig())),
            (SyntaxError, lambda: parsedFilter("nokey: 1\n")),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)
        frozen = parsedFilter()
        frozen.setConst(True)
        self.assertRaises(Exception, frozen.setFilterType, connect.CTestFilter.SCRIPT_FILTER)
        self.assertEqual(connect.CTestFilter.BUILT_IN_FILTER, frozen.getFilterType())

    def test_another_thread(self):
        results = []

        def evaluate():
            testFilter = parsedFilter()
            selected = [testFilter.filterFunction("app.elf", "src/m.c", name)
                        for name in ("readA", "readRaw", "writeB", "other")]
            results.append(selected)

        threads = [threading.Thread(target=evaluate) for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([[True, False, True, False]] * 3, results)


class ReportConfigTest(unittest.TestCase):

    def test_read_only_variables_and_constants(self):
        self.assertEqual("<built-in>", connect.cvar.BUILT_IN_XSLT_PREFIX)
        self.assertEqual("velmoraTestReport.xslt", connect.cvar.DEFAULT_XSLT_NAME)
        self.assertEqual("blue.css", connect.cvar.DEFAULT_CSS_NAME)
        self.assertEqual("velmCvrgToCobertura.xslt", connect.cvar.CVRG_TO_COBERTURA_XSLT_FNAME)
        self.assertEqual(".tmp~", connect.cvar.TMP_XSLT_CSS_EXTENSION)
        self.assertEqual("_", _connect.CTestReportConfig_DYNAMIC_PREFIX)
        self.assertEqual("_", connect.CTestReportConfig.DYNAMIC_PREFIX)
        with self.assertRaises(AttributeError):
            connect.cvar.DEFAULT_CSS_NAME = "red.css"
        self.assertEqual("blue.css", connect.cvar.DEFAULT_CSS_NAME)

    def test_conversions_user_info_and_report_file(self):
        config = parsedConfig("yspecFileName: /work/tests/t.yaml\n"
                              "fileName: out/r.xml\n"
                              "xsltFull: <built-in> queltResult.gray.xslt\n"
                              "xsltErrors: e.xslt\n"
                              "iaAbsPathForLinks: true\n"
                              "testInfo: {date: x, _run: '7'}\n"
                              "useCustomTime: true\n")
        self.assertEqual("/work/tests/out/r.xml", config.getAbsReportFileName())
        self.assertEqual("<built-in> velmoraTestReport.xslt", config.getSelectedXsltFileName())
        self.assertEqual("<built-in> gray.css", config.getCssFile())
        self.assertTrue(config.isAbsPathForLinks())
        config.addUserInfo("user", "me")
        config.clearDynamicUserItems()
        info = connect.StrStrMap()
        config.getUserInfo(info)
        self.assertEqual({"date": "${_date}", "time": "${_time}", "user": "me"}, dict(info))
        self.assertNotIn("iaAbsPathForLinks", config.toString())
        self.assertEqual("", config.getWarnings())

    def test_chained_calls_on_temporaries(self):
        self.assertEqual(connect.CTestReportConfig.FMT_CSV,
                         parsedConfig("outFormat: csv\n").getOutputFormat())
        self.assertEqual("r.xml", parsedConfig("fileName: r.xml\n").getFileName())
        self.assertTrue(connect.CTestReportConfig.cast(connect.CTestBase.cast(
            parsedConfig("isCSVHeaderLine: true\n").copy())).isCSVHeaderLine())
        config = connect.CTestReportConfig()
        config.setFileName("'quoted.xml'")
        self.assertEqual("quoted.xml", config.getFileName())

    def test_errors_reach_the_script_as_exceptions(self):
        self.assertRaises(ValueError, connect.CTestReportConfig().getAbsReportFileName)
        self.assertRaises(SyntaxError, parsedConfig,
                          "iaAbsPathForLinks: true\nisAbsPathForLinks: false\n")
        self.assertRaises(ValueError, connect.CTestReportConfig.cast, connect.CTestFilter())
        self.assertIsNone(connect.CTestReportConfig.cast(None))

    def test_another_thread(self):
        results = []

        def configure():
            config = parsedConfig("useCustomTime: true\n")
            config.addUserInfo("_id", "1")
            config.clearDynamicUserItems()
            results.append(config.toString())

        threads = [threading.Thread(target=configure) for _ in range(3)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(1, len(set(results)))
        self.assertEqual(3, len(results))
        self.assertIn("${_time}", results[0])


if __name__ == "__main__":
    unittest.main()
