"""Sections of a test specification as scripts use them: read from YAML text,
reached through chained calls on temporaries, kept after their owner is
dropped, edited from other threads, and refused with an exception (never a
crash) when a script passes the wrong thing."""
import gc
import threading
import unittest

from velmora import connect

POINT = ("tpId: tp1 # the id\n"
         "location:\n"
         "  resourceType: file\n"
         "  resourceName: main.c\n"
         "  line: 12\n"
         "log:\n"
         "  before:\n"
         "  - counter\n"
         "hitLimits:\n"
         "  min: 1\n"
         "  max: 4\n"
         "steps:\n"
         "# first step\n"
         "- expect:\n"
         "  - counter == 1\n"
         "  assign:\n"
         "    x: 2 # set x\n")

EDITED_POINT = ("tpId: tp1 # the id\n"
                "location:\n"
                "  resourceType: file\n"
                "  resourceName: main.c\n"
                "  line: 20\n"
                "log:\n"
                "  before:\n"
                "  - counter\n"
                "hitLimits:\n"
                "  min: 1\n"
                "  max: 9\n"
                "steps:\n"
                "# first step\n"
                "- expect:\n"
                "  - counter == 1\n"
                "  assign:\n"
                "    x: 2 # set x\n"
                "- next: 0\n")


def parsed(record, text):
    connect.CYAMLUtil.parseTestBase(text, record)
    return record


def point(text=POINT):
    return parsed(connect.CTestPoint(), text)


def first_step(test_point):
    return connect.CTestEvalAssignStep.cast(test_point.getSteps(True).get(0))


# Every section class: how a script makes one, a text it reads and writes back
# unchanged, and one value read through the class's own accessor.
CLASSES = [
    (connect.CTestFunction, lambda: connect.CTestFunction(),
     "func: add\nparams:\n- 1\n- 2\nretVal: rv\n", lambda r: r.getName(), "add"),
    (connect.CTestEvalAssignStep, lambda: connect.CTestEvalAssignStep(),
     "expect:\n- a == 1\nassign:\n  b: 2\nnext: 1\n", lambda r: r.getStepIdx(), "1"),
    (connect.CTestMinMax, lambda: connect.CTestMinMax(),
     "min: 2\nmax: 5\n", lambda r: r.getMax(), 5),
    (connect.CTestLog, lambda: connect.CTestLog(),
     "before:\n- a\nafter:\n- b\n",
     lambda r: r.getExpressions(connect.CTestLog.E_SECTION_AFTER, True).getValue(0), "b"),
    (connect.CTestAssert, lambda: connect.CTestAssert(),
     "isExpectException: true\nexpressions:\n- rv == 3\n",
     lambda r: r.isExpectException(), connect.E_TRUE),
    (connect.CTestStopCondition, lambda: connect.CTestStopCondition(),
     "stopType: rtExpression\nrtExpression: x > 1\n",
     lambda r: r.getStopType(), connect.CTestStopCondition.E_RT_EXPRESSION),
    (connect.CTestLocation, lambda: connect.CTestLocation(),
     "resourceType: address\nresourceName: 0x100\nmatchType: regEx\n",
     lambda r: r.getMatchingType(), connect.CLineDescription.E_MATCH_REG_EX),
    (connect.CTestPoint, lambda: connect.CTestPoint(), POINT, lambda r: r.getId(), "tp1"),
    (connect.CTestHIL, lambda: connect.CTestHIL(None),
     "params:\n  DOUT.0: 1\n  AIN: 2.5\n", lambda r: list(r.getHILParamKeys()), ["DOUT.0", "AIN"]),
    (connect.CTestStackUsage, lambda: connect.CTestStackUsage(),
     "minLimit: 16\nmaxLimit: 256\n", lambda r: r.getMaxUsedSize(), "256"),
    (connect.CTestPersistentVars, lambda: connect.CTestPersistentVars(),
     "decl:\n  int p: 0\ndelete:\n- q\nisDeleteAll: true\n", lambda r: r.isDeleteAll(), True),
    (connect.CTestDryRun, lambda: connect.CTestDryRun(),
     "assign:\n  rv: 3\nisUpdateCoverage: true\nprofilerMultiplier: 2\n",
     lambda r: r.getAssignments(True).getValue("rv"), "3"),
    (connect.CTestAnalyzerTrace, lambda: connect.CTestAnalyzerTrace(None),
     "isActive: true\nexportFormat: CSV\nexportFile: trace.csv\n",
     lambda r: r.getExportFormat(), connect.CTestAnalyzerTrace.EX_TrcAsCSV),
    (connect.CTestCoverageStatistics, lambda: connect.CTestCoverageStatistics(),
     "func: add\ncode: 75\nbranches: 50\n", lambda r: r.getBytesExecuted(), 75.0),
]


class SectionClassesTest(unittest.TestCase):

    def test_every_class_reads_writes_and_casts(self):
        for cls, make, text, read, expected in CLASSES:
            record = parsed(make(), text)
            self.assertEqual(text, record.toString(), cls.__name__)
            self.assertEqual(expected, read(record), cls.__name__)
            as_base = connect.CTestBase.cast(record.copy())
            self.assertIs(connect.CTestBase, type(as_base))
            back = cls.cast(as_base)
            self.assertIs(cls, type(back))
            self.assertEqual(text, back.toString(), cls.__name__)
            self.assertIsNone(cls.cast(None))
            other = connect.CTestLog() if cls is not connect.CTestLog else connect.CTestMinMax()
            self.assertRaises(ValueError, cls.cast, other)

    def test_chained_calls_on_temporaries(self):
        self.assertEqual("2", first_step(point()).getAssignments(True).getValue("x"))
        self.assertEqual("main.c", point().getLocation(True).getLineDescription().getResourceName())
        self.assertEqual(12, point().getLocation(True).getLineDescription().getLine())
        self.assertEqual(4, connect.CTestPoint.cast(connect.CTestBase.cast(point().copy()))
                         .getHitLimits(True).getMax())
        self.assertEqual("counter", point().getLogConfig(True)
                         .getExpressions(connect.CTestLog.E_SECTION_BEFORE, True).getValue(0))
        self.assertEqual(connect.CLineDescription.E_RESOURCE_FUNCTION,
                         connect.CTestLocation().getLineDescription().getResourceType())

    def test_edits_through_the_section_accessors(self):
        test_point = point()
        test_point.getLocation(False).setLine(20)
        test_point.getHitLimits(False).setMax(9)
        step = connect.CTestEvalAssignStep(test_point)
        step.setStepIdx(0)
        test_point.getSteps(False).add(-1, step)
        self.assertEqual(EDITED_POINT, test_point.toString())
        self.assertEqual(" # set x\n", first_step(test_point).getAssignments(True).getComment(
            connect.CTestBase.END_OF_LINE_COMMENT, "x"))

    def test_sections_and_elements_outlive_their_owner(self):
        test_point = point()
        location = test_point.getLocation(False)
        limits = test_point.getHitLimits(True)
        steps = test_point.getSteps(False)
        step = first_step(test_point)
        assignments = step.getAssignments(False)
        description = location.getLineDescription()
        del test_point
        gc.collect()
        # Churn the allocator so that freed sections would be overwritten.
        junk = [point() for _ in range(20)]
        del junk
        location.setLine(30)
        self.assertEqual(30, location.getLine())
        self.assertEqual(4, limits.getMax())
        self.assertEqual(1, steps.size())
        assignments.setValue("y", "3")
        self.assertEqual("3", step.getAssignments(True).getValue("y"))
        self.assertEqual("main.c", description.getResourceName())
        self.assertIsNone(location.getParent())

    def test_enumerations_by_constant_and_their_bounds(self):
        location = connect.CTestLocation()
        location.setResourceType(connect.CLineDescription.E_RESOURCE_ADDRESS)
        location.setSearchContext(connect.CLineDescription.E_SEARCH_COMMENT)
        location.setSrcFileLocation(connect.CLineDescription.ECorvaneHost)
        self.assertEqual("resourceType: address\nsrcFileLocation: corvaneHost\nsearchContext: comment\n",
                         location.toString())
        stop = connect.CTestStopCondition()
        stop.setStopType(connect.CTestStopCondition.E_NO_RUN)
        trace = connect.CTestAnalyzerTrace(None)
        trace.setExportFormat(connect.CTestAnalyzerTrace.EX_TrcAsXML)
        cases = [
            (lambda: location.setResourceType(3), location, "address"),
            (lambda: location.setMatchingType(-1), location, "address"),
            (lambda: stop.setStopType(4), stop, "noRun"),
            (lambda: trace.setExportFormat(9), trace, "XML"),
        ]
        for action, record, kept in cases:
            before = record.toString()
            self.assertRaises((IndexError, ValueError), action)
            self.assertEqual(before, record.toString())
            self.assertIn(kept, before)

    def test_wrong_use_raises_and_leaves_the_record(self):
        test_point = point()
        const_location = connect.CTestPoint().getLocation(True)
        cases = [
            (AttributeError, lambda: const_location.setLine(3)),
            (AttributeError, lambda: connect.CTestStopCondition().isMerged()),
            (ValueError, lambda: test_point.getSteps(True).get(5)),
            (IndexError, lambda: test_point.getSteps(False).remove(3)),
            (ValueError, lambda: connect.CTestFunction().setPositionParameters(None)),
            (ValueError, lambda: connect.CTestFunction().getPositionParams(None)),
            (TypeError, lambda: test_point.getLocation(False).setLine("12")),
            (TypeError, lambda: connect.CTestPersistentVars().setDeleteAll("yes")),
            (ValueError, lambda: connect.CTestCoverageStatistics().setCodeExecuted("most")),
            (ValueError, lambda: connect.CTestLog().getExpressions(7, True)),
            (ValueError, lambda: connect.CTestPoint.cast(first_step(test_point))),
            (SyntaxError, lambda: parsed(connect.CTestMinMax(), "min: 1\nlow: 2\n")),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)
        self.assertEqual(POINT, test_point.toString())

    def test_other_threads(self):
        results = []

        def edit():
            test_point = point()
            test_point.getLocation(False).setLine(20)
            test_point.getHitLimits(False).setMax(9)
            step = connect.CTestEvalAssignStep(test_point)
            step.setStepIdx(0)
            test_point.getSteps(False).add(-1, step)
            results.append(test_point.toString())

        threads = [threading.Thread(target=edit) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual([EDITED_POINT] * 4, results)


if __name__ == "__main__":
    unittest.main()
