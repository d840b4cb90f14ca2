// The command lines of the diagram scripts built from a diagram
// configuration and its test case.
#include <gtest/gtest.h>

#include "testrecords.h"
#include "testspec/ctestdiagrams.h"
#include "testspec/ctestspecification.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using velm::testrec::failureOf;
// Checks the argument lists with which diagram scripts are started. A diagram configuration and a
// test specification are parsed from YAML and passed on with the output file, the profiler export
// and the path of dot; getScriptCmdLineArgs fills a vector that begins with the script and ends
// with the output file. The diagram type decides which inputs are used and which are required. One
// table holds complete command lines, another the failures for missing inputs.
typedef CTestDiagramConfig D;

namespace {

CTestDiagramConfigSPtr configOf(const std::string &yaml)
{
    auto config = std::make_shared<D>();
    CYAMLUtil::parseTestBase(yaml, config);
    return config;
}

// Sets every value that a script can be given, so an option absent from an expected line was left
// out by the diagram type and not for lack of a value.
const char *const FULL_SPEC = "id: t1\nfunc: [f]\n"
                              "analyzer:\n  document: a.trd\n"
                              "  trace: {exportFile: t.bin}\n"
                              "  coverage: {exportFile: c.xml}\n";

// args is the complete expected list; the vectors are compared element by element, so order
// matters too.
struct SCmdLine {
    const char *name;
    const char *config;
    const char *spec;
    const char *dotPath;
    const char *profExport;
    StrVector args;
};

// An empty configuration means a flow chart. Parameters are trimmed and empty ones dropped: ' -x
// ', '' and y become "-x" and "y". They usually stand just before the output file, but a call
// graph puts the profiler export between them. Sequence diagrams and flame graphs ignore the dot
// path even when it is set. Custom scripts get an option only for a value that is present, so an
// empty specification leaves just the script and the output file.
const SCmdLine CMD_LINES[] = {
    {"flow chart", "diagramType: flowChart\nparams: [' -x ', '', y]\n", FULL_SPEC, "", "p.xml",
     {"velmora.flowChart", "--function", "f", "-x", "y", "out.svg"}},
    {"flow chart with dot", "{}", FULL_SPEC, "/bin/dot", "",
     {"velmora.flowChart", "--dot", "/bin/dot", "--function", "f", "out.svg"}},
    {"sequence diagram", "diagramType: sequenceDiagram\nparams: [-q]\n", FULL_SPEC, "/bin/dot",
     "p.xml", {"velmora.seqAndCallDiag", "-s", "-d", "p.xml", "-q", "out.svg"}},
    {"call graph", "diagramType: callGraph\nparams: [-q]\n", FULL_SPEC, "/bin/dot", "p.xml",
     {"velmora.seqAndCallDiag", "-c", "-g", "--function", "f", "--dot", "/bin/dot", "-q",
      "p.xml", "out.svg"}},
    {"call graph without dot", "diagramType: callGraph\n", FULL_SPEC, "", "p.xml",
     {"velmora.seqAndCallDiag", "-c", "-g", "--function", "f", "p.xml", "out.svg"}},
    {"static call graph", "diagramType: staticCallGraph\nparams: [-q]\n", FULL_SPEC, "/bin/dot",
     "", {"velmora.staticCallGraph", "--dot", "/bin/dot", "--function", "f", "-q", "out.svg"}},
    {"flame graph", "diagramType: flameGraph\nparams: [-q]\n", FULL_SPEC, "/bin/dot", "p.xml",
     {"velmora.flameGraph", "--profExport", "p.xml", "-q", "out.svg"}},
    {"custom with everything", "diagramType: custom\nscript: my.py\nparams: [-q]\n", FULL_SPEC,
     "/bin/dot", "p.xml",
     {"my.py", "--dot", "/bin/dot", "--testID", "t1", "--function", "f", "--cvrgExport",
      "c.xml", "--profExport", "p.xml", "--traceExport", "t.bin", "--analyzerDoc", "a.trd", "-q",
      "out.svg"}},
    {"custom async with nothing but the script", "diagramType: customAsync\nscript: my.py\n",
     "{}", "", "", {"my.py", "out.svg"}},
    {"custom, some values set", "diagramType: custom\nscript: my.py\nparams: [a, b]\n",
     "func: [g]\nanalyzer: {document: d.trd}\n", "", "p.xml",
     {"my.py", "--function", "g", "--profExport", "p.xml", "--analyzerDoc", "d.trd", "a", "b",
      "out.svg"}},
};

TEST(DiagramCmdLineTest, ArgumentsOfEveryType)
{
    for (const SCmdLine &c : CMD_LINES) {
        SCOPED_TRACE(c.name);
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(c.spec);
        // The old entry must be gone afterwards: the call replaces the content of the vector and
        // does not append to it.
        StrVector args{"left over"};
        configOf(c.config)->getScriptCmdLineArgs(spec, "out.svg", c.profExport, c.dotPath, args);
        EXPECT_EQ(c.args, args);
    }
}

TEST(DiagramCmdLineTest, EmptyOutputFileIsStillPassed)
{
    CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(FULL_SPEC);
    StrVector args;
    configOf("{}")->getScriptCmdLineArgs(spec, "", "", "", args);
    // Unlike an empty parameter, an empty output file keeps its place as the last argument.
    EXPECT_EQ((StrVector{"velmora.flowChart", "--function", "f", ""}), args);
}

TEST(DiagramCmdLineTest, MissingInputsFail)
{
    const char *const NO_FUNCTION = "Function name in section 'Function' should not be empty!\n"
                                    "This diagram is available only for unit tests with function "
                                    "name defined.";
    const char *const NO_PROFILER = "Profiler export file should not be empty!\n"
                                    "Please configure profiler manually, or click "
                                    "'Auto-configure' button.";
    // A null message marks the row that must succeed: a call graph with function and profiler
    // export, which needs no dot path. Only the failure for a missing script name carries data,
    // namely the output file.
    const struct {
        const char *config;
        const char *spec;
        const char *profExport;
        const char *message;
        std::vector<std::string> data;
    } cases[] = {
        {"diagramType: flowChart", "id: t", "p.xml", NO_FUNCTION, {}},
        {"diagramType: staticCallGraph", "id: t", "p.xml", NO_FUNCTION, {}},
        {"diagramType: callGraph", "func: [f]", "", NO_PROFILER, {}},
        {"diagramType: callGraph", "func: [f]", "p.xml", nullptr, {}},
        {"diagramType: callGraph", "id: t", "p.xml", NO_FUNCTION, {}},
        // Both missing: the profiler file is checked first.
        {"diagramType: callGraph", "id: t", "", NO_PROFILER, {}},
        {"diagramType: sequenceDiagram", FULL_SPEC, "", NO_PROFILER, {}},
        {"diagramType: flameGraph", FULL_SPEC, "", NO_PROFILER, {}},
        {"diagramType: custom", FULL_SPEC, "p.xml", "Can not create diagram without script name!",
         {"outFile=out.svg"}},
        {"diagramType: customAsync", FULL_SPEC, "p.xml",
         "Can not create diagram without script name!", {"outFile=out.svg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.config) + " / " + c.spec + " / " + c.profExport);
        CTestSpecificationSPtr spec = CTestSpecification::parseTestSpec(c.spec);
        CTestDiagramConfigSPtr config = configOf(c.config);
        StrVector args{"left over"};
        testrec::SFailure failure = failureOf(
            [&] { config->getScriptCmdLineArgs(spec, "out.svg", c.profExport, "", args); });
        if (c.message == nullptr) {
            EXPECT_EQ("nothing thrown", failure.kind);
            continue;
        }
        EXPECT_EQ("IllegalArgumentException", failure.kind);
        EXPECT_EQ(c.message, failure.message);
        EXPECT_EQ(c.data, failure.data);
        // The vector is cleared before the inputs are checked, so after a failure the caller holds
        // neither old nor half-built arguments.
        EXPECT_TRUE(args.empty());
    }
}

TEST(DiagramCmdLineTest, MissingTestSpecificationIsRefused)
{
    StrVector args{"left over"};
    // Even the default flow chart needs a specification; a null one is refused with an exception,
    // and the vector is emptied here as well.
    testrec::SFailure failure = failureOf(
        [&] { configOf("{}")->getScriptCmdLineArgs(CTestSpecificationSPtr(), "o", "p", "", args); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_TRUE(args.empty());
}

} // namespace
