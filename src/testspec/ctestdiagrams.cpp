/*
 * Describes the diagrams of a test as two nested records and turns one diagram's settings into the
 * command line of the script that draws it. CTestDiagrams holds the switch and the list, and
 * creates a CTestDiagramConfig for each list element; both describe their sections through tables
 * built once per class. After a configuration is parsed, parsingEnd updates an old variable name
 * in its output file name. getScriptCmdLineArgs then combines the stored type and parameters with
 * the function name, analyzer files and paths of the test being run.
 */
#include "testspec/ctestdiagrams.h"

#include "core/iexception.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestspecification.h"

namespace velm {

namespace {

// The test specification's section of diagrams; its merge state decides.
const int SPEC_SECTION_DIAGRAMS = CTestSpecification::E_SECTION_DIAGRAMS;

// Both records use this key, the list as a whole and each single diagram, so a change here changes
// the file format of both.
const char KEY_IS_ACTIVE[] = "isActive";
const char OLD_TEST_ID_VAR[] = "${_testID}";
const char TEST_ID_VAR[] = "${_testId}";

// Appends the option and its value, both only when the value is set.
void addOption(StrVector &args, const char *option, const std::string &value)
{
    // Dropping the option along with its value keeps a script from taking the next argument as the
    // missing value.
    if (value.empty())
        return;
    args.push_back(option);
    args.push_back(value);
}

// Gives false for a record without a parent or with a parent that is not a test specification, so
// the merge state is asked only of a specification.
bool isDiagramsMerged(const CTestBaseSPtr &parent)
{
    return parent && parent->isTestSpecification() &&
           parent->isSectionMergedInParent(SPEC_SECTION_DIAGRAMS);
}

} // namespace

// ------------------------------------------------------------ CTestDiagrams

const CTestBase::SClassTables &CTestDiagrams::classTables()
{
    // The function-local static is filled on the first call and shared by all instances, so the
    // tables must not depend on any one record.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_DIAG_IS_ACTIVE] = CYAMLScalar(KEY_IS_ACTIVE);
        tables.keys[E_SECTION_DIAG_CONFIGS] = CYAMLScalar("diagrams");
        tables.types[E_SECTION_DIAG_IS_ACTIVE] = EYAMLBool;
        tables.types[E_SECTION_DIAG_CONFIGS] = ETestBaseList;
    });
    return tables;
}

CTestDiagrams::CTestDiagrams(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestDiagrams::~CTestDiagrams() = default;

CTestBaseSPtr CTestDiagrams::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestDiagrams>(parent);
}

bool CTestDiagrams::isMerged() const
{
    return isDiagramsMerged(getParent());
}

CTestBaseSPtr CTestDiagrams::createTestBase(int section, size_t) const
{
    // Only the list section has child records. The child gets this record as its parent, which
    // needs a non-const pointer although the method is const; shared_from_this also requires that
    // a shared_ptr already owns this record.
    if (section == E_SECTION_DIAG_CONFIGS)
        return std::make_shared<CTestDiagramConfig>(
            std::const_pointer_cast<CTestBase>(shared_from_this()));
    throw VELM_EXC(IllegalStateException, "Can not create section in CTestDiagrams!")
        .addData("section", section);
}

CTestDiagramsSPtr CTestDiagrams::cast(const CTestBaseSPtr &testBase)
{
    // An empty pointer passes through as an empty result, while a record of another type throws.
    // Callers can therefore read an empty result as "nothing given", not as "wrong type".
    if (!testBase)
        return CTestDiagramsSPtr();
    CTestDiagramsSPtr diagrams = recordCast<CTestDiagrams>(testBase);
    if (!diagrams)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestDiagrams.");
    return diagrams;
}

// ------------------------------------------------------- CTestDiagramConfig

const char *const CTestDiagramConfig::s_diagTypes[] = {
    "flowChart", "sequenceDiagram", "callGraph", "staticCallGraph",
    "flameGraph", "custom", "customAsync", nullptr};
// In these name lists the position of a text is its enum value, so the order must match the enum
// in the header: "externalApp" is at index 2, as is EExternal. The closing nullptr marks the end,
// since no length is stored.
const char *const CTestDiagramConfig::s_viewerTypes[] = {"multiPage", "singlePage", "externalApp",
                                                         "none", nullptr};
const char *const CTestDiagramConfig::s_viewFormats[] = {"byExtension", "bitmap", "SVG", nullptr};

const CTestBase::SClassTables &CTestDiagramConfig::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {E_SECTION_DIAG_CFG_IS_ACTIVE, KEY_IS_ACTIVE, EYAMLBool},
            {E_SECTION_DIAG_CFG_DIAG_TYPE, "diagramType", EYAMLEnum},
            {E_SECTION_DIAG_CFG_SCRIPT, "script", EYAMLScalar},
            {E_SECTION_DIAG_CFG_PARAMS, "params", EYAMLSeqence},
            {E_SECTION_DIAG_CFG_OUT_FILE_NAME, "outFile", EYAMLScalar},
            {E_SECTION_DIAG_CFG_IS_ADD_TO_REPORT, "isAddToReport", EYAMLBool},
            {E_SECTION_DIAG_CFG_VIEWER_TYPE, "viewer", EYAMLEnum},
            {E_SECTION_DIAG_CFG_DATA_FORMAT, "dataFormat", EYAMLEnum},
            {E_SECTION_DIAG_CFG_EXTERNAL_VIEWER, "externalViewer", EYAMLScalar},
        };
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        // Gives a configuration without "diagramType" the flow chart type, so getDiagramType has a
        // usable value for it.
        tables.defaults[E_SECTION_DIAG_CFG_DIAG_TYPE] = EFlowChart;
        tables.enums[E_SECTION_DIAG_CFG_DIAG_TYPE] = s_diagTypes;
        tables.enums[E_SECTION_DIAG_CFG_VIEWER_TYPE] = s_viewerTypes;
        tables.enums[E_SECTION_DIAG_CFG_DATA_FORMAT] = s_viewFormats;
    });
    return tables;
}

CTestDiagramConfig::CTestDiagramConfig(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestDiagramConfig::~CTestDiagramConfig() = default;

CTestBaseSPtr CTestDiagramConfig::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestDiagramConfig>(parent);
}

bool CTestDiagramConfig::isMerged() const
{
    return isDiagramsMerged(getParent());
}

void CTestDiagramConfig::parsingEnd()
{
    // For example, "out_${_testID}.svg" becomes "out_${_testId}.svg". The section is written only
    // when the text changed, so a configuration without the old variable, or without an output
    // file, is left as it was read.
    std::string fileName = getOutputFileName();
    std::string converted = CUtil::replace(fileName, OLD_TEST_ID_VAR, TEST_ID_VAR);
    if (converted != fileName)
        setTagValue(E_SECTION_DIAG_CFG_OUT_FILE_NAME, converted);
}

CTestDiagramConfigSPtr CTestDiagramConfig::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestDiagramConfigSPtr();
    CTestDiagramConfigSPtr config = recordCast<CTestDiagramConfig>(testBase);
    if (!config)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestDiagramConfig.");
    return config;
}

CSequenceAdapterSPtr CTestDiagramConfig::getParameters(bool isConst)
{
    // Each call makes a new adapter over the same "params" section; the adapter is built on this
    // record and holds no separate parameter list of the configuration.
    return std::make_shared<CSequenceAdapter>(shared_from_this(), E_SECTION_DIAG_CFG_PARAMS, isConst);
}

const std::string CTestDiagramConfig::FLOW_CHART_PY = "velmora.flowChart";
// One module serves two diagram types; getScriptCmdLineArgs selects the sequence diagram with "-s"
// and the call graph with "-c".
const std::string CTestDiagramConfig::SEQ_AND_CALL_DIAG_PY = "velmora.seqAndCallDiag";
const std::string CTestDiagramConfig::STATIC_CALL_GRAPH_PY = "velmora.staticCallGraph";
const std::string CTestDiagramConfig::FLAME_GRAPH_PY = "velmora.flameGraph";

// Most types share one layout: script, its options, the user's parameters, then the output file.
// With function "foo", no dotPath, the parameter "-x" and the output "o.svg", a flow chart gives:
// velmora.flowChart --function foo -x o.svg.
void CTestDiagramConfig::getScriptCmdLineArgs(const CTestSpecificationSPtr &testSpec,
                                              const std::string &outFile,
                                              const std::string &profExportFile,
                                              const std::string &dotPath, StrVector &args)
{
    // Cleared ahead of all checks, and each case checks its required values before it adds
    // anything, so a missing function, export file or script name leaves args empty rather than
    // half filled.
    args.clear();
    requireRecord(testSpec, "testSpec");
    const std::string functionName = testSpec->getFunctionUnderTest(true)->getName();
    CTestAnalyzerSPtr analyzer = testSpec->getAnalyzer(true);

    StrVector params;
    // The pointer is kept in a local variable because paramSequence refers into the object it
    // holds.
    CYAMLObjectSPtr paramObject = getYAMLObj(E_SECTION_DIAG_CFG_PARAMS, true);
    const CYAMLSequence &paramSequence = paramObject->getSequence();
    for (int k = 0; k < paramSequence.size(); ++k) {
        // Parameters are trimmed and blank ones dropped, so "-x", "  " and " 5 " reach the script
        // as "-x" and "5".
        std::string param = CUtil::trim(paramSequence.getObj(k)->getValue());
        if (!param.empty())
            params.push_back(param);
    }

    // These two checks are lambdas so that each case runs just those it needs; a custom script,
    // for instance, may run with neither a function name nor a profiler export file.
    auto requireFunction = [&functionName]() {
        if (functionName.empty())
            VELM_THROW(IllegalArgumentException,
                       "Function name in section 'Function' should not be empty!\n"
                       "This diagram is available only for unit tests with function name "
                       "defined.");
    };
    auto requireProfilerExport = [&profExportFile]() {
        if (profExportFile.empty())
            VELM_THROW(IllegalArgumentException,
                       "Profiler export file should not be empty!\n"
                       "Please configure profiler manually, or click 'Auto-configure' button.");
    };

    switch (getDiagramType()) {
    case EFlowChart:
        requireFunction();
        args.push_back(FLOW_CHART_PY);
        addOption(args, "--dot", dotPath);
        args.push_back("--function");
        args.push_back(functionName);
        break;
    case ESequenceDiagram:
        requireProfilerExport();
        args.insert(args.end(), {SEQ_AND_CALL_DIAG_PY, "-s", "-d", profExportFile});
        break;
    // The only type that needs both the profiler export and a function name.
    case ERuntimeCallGraph:
        requireProfilerExport();
        requireFunction();
        args.insert(args.end(), {SEQ_AND_CALL_DIAG_PY, "-c", "-g", "--function", functionName});
        addOption(args, "--dot", dotPath);
        // The export file follows the parameters here.
        args.insert(args.end(), params.begin(), params.end());
        args.push_back(profExportFile);
        args.push_back(outFile);
        // Leaves here because the shared tail below would add the parameters and the output file a
        // second time.
        return;
    case EStaticCallGraph:
        requireFunction();
        args.push_back(STATIC_CALL_GRAPH_PY);
        addOption(args, "--dot", dotPath);
        args.push_back("--function");
        args.push_back(functionName);
        break;
    case EFlameGraph:
        requireProfilerExport();
        args.insert(args.end(), {FLAME_GRAPH_PY, "--profExport", profExportFile});
        break;
    // Both custom types get the same command line; the difference between them plays no part here.
    case ECustom:
    case ECustomAsync: {
        const std::string scriptName = getScriptName();
        if (scriptName.empty())
            throw VELM_EXC(IllegalArgumentException, "Can not create diagram without script name!")
                .addData("outFile", outFile);
        args.push_back(scriptName);
        // Every value from here on is optional: an empty one leaves out its option, so the script
        // has to cope with any subset of them.
        addOption(args, "--dot", dotPath);
        addOption(args, "--testID", testSpec->getTestId());
        addOption(args, "--function", functionName);
        addOption(args, "--cvrgExport", analyzer->getCoverage(true)->getExportFileName());
        addOption(args, "--profExport", profExportFile);
        addOption(args, "--traceExport", analyzer->getTrace(true)->getExportFileName());
        addOption(args, "--analyzerDoc", analyzer->getDocumentFileName());
        break;
    }
    // An unknown type returns with args still empty, without even the output file.
    default:
        return;
    }
    // The user's parameters follow the built-in options, and the output file is always last, so
    // scripts can take it by position.
    args.insert(args.end(), params.begin(), params.end());
    args.push_back(outFile);
}

} // namespace velm
