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
    (connect.CTestImports, lambda: connect.CTestImports(),
     "func:\n  inherit: false\nstubs:\n  inherit: true\n  ids: [base]\n",
     lambda r: r.getSectionSources(connect.CTestSpecification.E_SECTION_STUBS, True)
     .getImportedTestIds(True).getValue(0), "base"),
    (connect.CTestImportSources, lambda: connect.CTestImportSources(),
     "inherit: true\nids: [a, b]\n", lambda r: r.isInheritance(), connect.E_TRUE),
    (connect.CTestStub, lambda: connect.CTestStub(),
     "stubbedFunc: g\nparams: [a]\nretValName: grv\nhitLimits:\n  min: 1\nassignSteps:\n- assign:\n    grv: 3\n",
     lambda r: r.getHitLimits(True).getMin(), 1),
    (connect.CTestUserStub, lambda: connect.CTestUserStub(),
     "func: g\nisActive: false\nreplacementFunc: g_fake\n", lambda r: r.getReplacementFuncName(), "g_fake"),
    (connect.CTestDiagrams, lambda: connect.CTestDiagrams(),
     "isActive: true\ndiagrams:\n- diagramType: flameGraph\n  outFile: f.svg\n",
     lambda r: connect.CTestDiagramConfig.cast(r.getConfigurations(True).get(0)).getDiagramType(),
     connect.CTestDiagramConfig.EFlameGraph),
    (connect.CTestDiagramConfig, lambda: connect.CTestDiagramConfig(),
     "isActive: true\ndiagramType: staticCallGraph\nviewer: none\ndataFormat: SVG\n",
     lambda r: (r.getViewerType(), r.getViewFormat()),
     (connect.CTestDiagramConfig.ENone, connect.CTestDiagramConfig.ESVG)),
    (connect.CTestAnalyzer, lambda: connect.CTestAnalyzer(None),
     "runMode: start\ndocument: a.trd\nopenMode: a\ncoverage:\n  isActive: true\n",
     lambda r: (r.getOpenMode(), r.getCoverage(True).isActive()), (connect.CTestAnalyzer.EAppend, connect.E_TRUE)),
    (connect.CTestAnalyzerCoverage, lambda: connect.CTestAnalyzerCoverage(),
     "isActive: true\nmergeScope: siblingsOnly\nexportFormat: XML\nstatistics:\n- func: f\n  code: 80\n",
     lambda r: r.getStatistics(0).getBytesExecuted(), 80.0),
    (connect.CTestAnalyzerProfiler, lambda: connect.CTestAnalyzerProfiler(),
     "isActive: true\nexportFormat: CSV\ncodeAreas:\n- name: f\n  netTime:\n    min: [1 us, 2 us]\n  hits: [1, 3]\n",
     lambda r: r.getArea(connect.CTestAnalyzerProfiler.CODE_AREA, 0)
     .getTime(connect.CTestProfilerStatistics.E_SECTION_NET_TIME, True)
     .getTime(connect.CTestProfilerTime.E_SECTION_MIN_TIME, 1), "2 us"),
    (connect.CTestProfilerStatistics, lambda: connect.CTestProfilerStatistics(),
     "name: f\nvalue: 3\nnetTime:\n  max: [0, 10 ms]\nhits: [1, 2]\n", lambda r: r.getHits(1), "2"),
    (connect.CTestProfilerTime, lambda: connect.CTestProfilerTime(),
     "min: [1 ns, 5 ns]\ntotal: [0, 1 s]\n",
     lambda r: r.getTime(connect.CTestProfilerTime.E_SECTION_TOTAL_TIME, 1), "1 s"),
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
            (ValueError, lambda: test_point.serialize(None)),
            (ValueError, lambda: test_point.getSteps(True).serialize(None)),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)
        self.assertEqual(POINT, test_point.toString())

    def test_measured_coverage_tree(self):
        function = connect.CCoverageStatistic2(connect.CCoverageStatistic2.EFunction)
        function.setAreaName("add")
        line = connect.CCoverageStatistic2(connect.CCoverageStatistic2.ESrcLine)
        line.setBytesExecuted(6)
        function.addChild(line)
        function.addStatItems(line)
        kept = function.getChild(0)
        self.assertEqual("add", kept.getParent().getAreaName())
        self.assertEqual((6, "module"), (function.getBytesExecuted(),
                                         connect.CCoverageStatistic2.areaType2Str(connect.CCoverageStatistic2.EModule)))
        del function, line
        gc.collect()
        self.assertEqual(6, kept.getBytesExecuted())
        self.assertIsNone(kept.getParent())
        cases = [
            (IndexError, lambda: kept.getChild(0)),
            (IndexError, lambda: kept.getChild(-1)),
            (ValueError, lambda: kept.addChild(None)),
            (ValueError, lambda: kept.addStatItems(None)),
            (AttributeError, lambda: kept.getRelPath()),
            (TypeError, lambda: kept.setLinesAll("1")),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)

    def test_sections_reached_through_a_specification(self):
        spec = connect.CTestSpecification.parseTestSpec(
            "id: t\n"
            "imports:\n  stubs:\n    inherit: false\n"
            "stubs:\n- stubbedFunc: g\n"
            "userStubs:\n- func: h\n  replacementFunc: h2\n"
            "analyzer:\n  coverage:\n    statistics:\n    - func: f\n      code: 90\n"
            "  profiler:\n    dataAreas:\n    - name: v\n      value: 1\n"
            "diagrams:\n  isActive: true\n")
        self.assertEqual(90.0, spec.getAnalyzer(True).getCoverage(True).getStatistics(0).getBytesExecuted())
        self.assertEqual("1", spec.getProfiler(True).getArea(connect.CTestAnalyzerProfiler.DATA_AREA, 0)
                         .getAreaValue())
        self.assertEqual("g", spec.getStub("g").getFunctionName())
        self.assertEqual("h2", spec.getUserStub("h").getReplacementFuncName())
        self.assertEqual(connect.E_FALSE, connect.CTestSpecification.getInheritRule(
            spec, connect.CTestSpecification.E_SECTION_STUBS))
        self.assertEqual(connect.E_TRUE, spec.getDiagrams(True).isActive())
        merge_filter = spec.getCoverage(False).getMergeFilter(False)
        self.assertIs(connect.CTestFilter, type(merge_filter))
        merge_filter.setFilterId("nightly")
        self.assertIn("    mergeFilter:\n      filterId: nightly\n", spec.toString())
        cases = [
            (ValueError, lambda: spec.getImports(False).getSectionSources(99, False)),
            (ValueError, lambda: spec.getUserStub("h").setActive(5)),
            (ValueError, lambda: spec.getAnalyzer(False).setRunMode(7)),
            (ValueError, lambda: spec.getProfiler(False).setCodeAreas(None)),
            (IndexError, lambda: spec.getProfiler(True).getArea(connect.CTestAnalyzerProfiler.CODE_AREA, 0)),
            (ValueError, lambda: spec.getCoverage(True).getStatistics(1)),
            (ValueError, lambda: connect.CTestProfilerTime().setTime(
                connect.CTestProfilerTime.E_SECTION_MIN_TIME, "1", 5)),
            (ValueError, lambda: connect.CTestStub().getParamNames(None)),
        ]
        for kind, action in cases:
            self.assertRaises(kind, action)

    def test_diagram_script_command_lines(self):
        modules = {"FLOW_CHART_PY": "velmora.flowChart",
                   "SEQ_AND_CALL_DIAG_PY": "velmora.seqAndCallDiag",
                   "STATIC_CALL_GRAPH_PY": "velmora.staticCallGraph",
                   "FLAME_GRAPH_PY": "velmora.flameGraph"}
        for name, module in modules.items():
            self.assertEqual(module, getattr(connect.cvar, "CTestDiagramConfig_" + name))
            self.assertRaises(AttributeError, setattr, connect.cvar, "CTestDiagramConfig_" + name, "x")
        spec = connect.CTestSpecification.parseTestSpec(
            "id: t\nfunc: [f]\ndiagrams:\n  diagrams:\n  - diagramType: flowChart\n    params: [' -x ']\n")
        config = connect.CTestDiagramConfig.cast(spec.getDiagrams(True).getConfigurations(True).get(0))
        del spec
        gc.collect()
        args = connect.StrVector(["stale"])
        spec = connect.CTestSpecification.parseTestSpec("id: t\nfunc: [f]\n")
        config.getScriptCmdLineArgs(spec, "out.svg", "", "/bin/dot", args)
        self.assertEqual(["velmora.flowChart", "--dot", "/bin/dot", "--function", "f", "-x", "out.svg"],
                         list(args))
        self.assertRaises(ValueError, config.getScriptCmdLineArgs, None, "out.svg", "", "", args)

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
