"""Test results as scripts make and read them: a result with an exception
text, one filled by hand for a parsed specification, its written forms,
the names of the script functions, and results kept in a vector after
the script dropped its own names for them."""
import gc
import unittest

from velmora import _connect, connect

SPEC = ("id: t1\n"
        "func: [add, [1, 2], rv]\n"
        "analyzer:\n"
        "  runMode: start\n"
        "  coverage: {isActive: true}\n"
        "  profiler: {isActive: true}\n")

SCRIPT_SECTIONS = [
    ("CTestResultBase_SE_INIT_SEQ", "initSequence"),
    ("CTestResultBase_SE_INIT_TARGET", "initTarget"),
    ("CTestResultBase_SE_INIT_FUNC", "initFunc"),
    ("CTestResultBase_SE_END_FUNC", "endFunc"),
    ("CTestResultBase_SE_RESTORE_TARGET", "restoreTarget"),
    ("CTestResultBase_SE_STUB", "stub"),
    ("CTestResultBase_SE_TEST_POINT", "testPoint"),
    ("CTestResultBase_SE_FILTER", "filter"),
    ("CTestResultBase_SE_GROUP_INIT_FUNC", "groupInitFunc"),
    ("CTestResultBase_SE_GROUP_END_FUNC", "groupEndFunc"),
]


def written(result, errorsOnly, xml=False):
    stream = connect.CStringStream()
    if xml:
        emitter = connect.EmitterFactory.createXMLEmitter(stream)
    else:
        emitter = connect.EmitterFactory.createYamlEmitter(stream)
    emitter.startStream()
    emitter.startDocument(True)
    if errorsOnly:
        result.serializeErrorsOnly(emitter, None)
    else:
        result.serialize(emitter, None)
    emitter.endDocument(True)
    emitter.endStream()
    return stream.getString()


def handMadeResult():
    spec = connect.CTestSpecification.parseTestSpec(SPEC)
    result = connect.CTestResult(spec)

    precondition = connect.CTestExprResult()
    precondition.setExpression("a > 0")
    precondition.setError(False)
    result.addExprResult(connect.CTestResult.E_SECTION_PRE_CONDITION, precondition)
    failing = connect.CTestExprResult()
    failing.setExpression("rv == 4")
    failing.addSubexpression("rv", "3")
    failing.setError(True)
    result.addExprResult(connect.CTestResult.E_SECTION_ASSERT, failing)

    stubHit = connect.CTestPointResult()
    stubHit.setId("getValue")
    stubHit.setExecStatus(connect.CTestPointResult.HIT_COUNT_FALSE)
    stubHit.getLogResult(False).add("counter", "4", connect.CLogResult.E_SECTION_BEFORE_ASSIGN)
    result.addStubResult(stubHit)

    expected = connect.CTestProfilerStatistics()
    expected.setAreaName("add")
    expected.setHits("1", 0)
    area = connect.CProfilerTestResult(expected, connect.CProfilerStatistics2(), True)

    coverage = connect.CTestCoverageResult()
    coverage.getExpectedCoverage(False).setFunctionName("add")
    coverage.getExpectedCoverage(False).setCodeExecuted("80")
    coverage.getMeasuredCoverage(False).setCodeExecuted("75")

    coverageResults = connect.StrCoverageTestResultsMap()
    coverageResults["add"] = coverage
    codeResults = connect.StrProfilerTestResultsMap()
    codeResults["add"] = area
    result.setAnalyzerResults("run.trd", "", "cov.xml", "prof.xml", coverageResults,
                              codeResults, connect.StrProfilerTestResultsMap())
    return result


class TestResultTest(unittest.TestCase):

    def test_exception_result(self):
        result = connect.CTestResult(None, "Timeout while waiting for the target!")
        self.assertTrue(result.isException())
        self.assertTrue(result.isError())
        self.assertEqual("Timeout while waiting for the target!", result.getExceptionString())
        self.assertTrue(result.toUIString().startswith(
            "Exception was thrown:\n    Timeout while waiting for the target!"))
        self.assertIn("exceptionStr: Timeout while waiting for the target!", written(result, False))
        self.assertIn("isException: true", written(result, True))

    def test_hand_made_result(self):
        result = handMadeResult()
        self.assertEqual("t1", result.getTestId())
        self.assertEqual("add", result.getFunction())
        self.assertTrue(result.isError())
        self.assertTrue(result.isExpressionError())
        self.assertFalse(result.isPreConditionError())
        self.assertFalse(result.isStubError())
        self.assertTrue(result.isCodeCoverageError())
        self.assertTrue(result.isProfilerCodeError())
        self.assertFalse(result.isProfilerDataError())

        full = written(result, False)
        self.assertIn("  assertResults:\n", full)
        self.assertIn("execStatus: hitCountFalse", full)
        self.assertIn("hitsStatus: ERR_MIN", full)
        self.assertIn("    - funcName: add\n", full)
        errorsOnly = written(result, True)
        self.assertIn("measuredRel: 75", errorsOnly)
        self.assertIn("dataProfiler: []", errorsOnly)
        self.assertNotIn("stubResults", errorsOnly)
        self.assertIn("<execStatus>hitCountFalse</execStatus>", written(result, False, xml=True))

        text = result.toUIString()
        self.assertTrue(text.startswith("Assert expression error:\nrv == 4\n    rv = 3\n"
                                        "Code coverage errors!\nProfiler code errors!\n"), text)
        self.assertEqual("rv == 4\n    rv = 3\n",
                         result.diffsToUIString(connect.CTestResult.E_SECTION_ASSERT))

        area = result.getProfilerCodeResult("add")
        self.assertEqual("/", area.getMeasuredTime(connect.CTestProfilerStatistics.E_SECTION_NET_TIME,
                                                   connect.CTestProfilerTime.E_SECTION_MIN_TIME))
        self.assertEqual(connect.CProfilerTestResult.ERR_MIN, area.validateHits())
        self.assertIsNone(result.getProfilerDataResult("add"))

    def test_profiler_statistics_value(self):
        statistics = connect.CProfilerStatistics2()
        self.assertEqual(0, statistics.getNumHits())
        self.assertEqual(-1, statistics.getNetTotalTime())
        self.assertEqual(-1, statistics.getTotalTime(connect.CProfilerStatistics2.EInactiveTimes))
        self.assertEqual(connect.CProfilerStatistics2.EOutsideTimes,
                         connect.CProfilerStatistics2.EInactiveTimes)
        self.assertRaises(ValueError, statistics.getMinTime, connect.CProfilerStatistics2.EUnknown)
        self.assertTrue(statistics.toString().startswith("CProfilerStatistic2:\n  areaName: \n"))
        self.assertFalse(hasattr(statistics, "setNumHits"))

    def test_script_sections_and_texts(self):
        for name, text in SCRIPT_SECTIONS:
            self.assertEqual(text, getattr(connect.cvar, name))
            self.assertRaises(AttributeError, setattr, connect.cvar, name, "x")
        result = connect.CTestResult(connect.CTestSpecification.parseTestSpec(SPEC))
        result.appendScriptError(connect.cvar.CTestResultBase_SE_INIT_FUNC, "a")
        result.appendScriptError(connect.cvar.CTestResultBase_SE_INIT_FUNC, "b")
        result.appendScriptError(connect.cvar.CTestResultBase_SE_INIT_FUNC, "")
        self.assertEqual("a\nb", result.getScriptError("initFunc"))
        self.assertTrue(result.isScriptError("initFunc"))
        self.assertFalse(result.isScriptError("endFunc"))
        self.assertEqual("_velm_initFuncInfo", connect.CTestResult.funcType2PyVarName("initFunc"))
        self.assertTrue(hasattr(_connect, "CTestResultBase_swigregister"))
        self.assertFalse(hasattr(_connect, "new_CTestResultBase"))

    def test_results_live_in_a_vector(self):
        results = connect.TestResultsVector()
        result = handMadeResult()
        results.append(result)
        del result
        gc.collect()
        self.assertEqual(1, len(results))
        self.assertEqual("t1", results[0].getTestId())
        self.assertTrue(results[0].isError())
        self.assertIn("testId: t1", written(results[0], True))

    def test_bad_input_raises(self):
        result = connect.CTestResult(None)
        self.assertFalse(result.isError())
        self.assertEqual("", result.getTestId())
        self.assertRaises(ValueError, result.addStubResult, None)
        self.assertRaises(ValueError, result.diffsToUIString, connect.CTestResult.E_SECTION_LOG)
        self.assertRaises(ValueError, connect.CTestExprResult.cast, connect.CStackUsageResult())


if __name__ == "__main__":
    unittest.main()
