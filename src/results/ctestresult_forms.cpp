// The written forms of a test result: the report form, the errors-only form
// and the text for display.
#include "results/ctestresult.h"

#include <sstream>

#include "core/cpath.h"
#include "core/iexception.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestfunction.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlutil.h"

namespace velm {

namespace {

// The key under which the user info of a report configuration holds the folder that relative
// export file names are resolved against.
const char *const WORKSPACE_PATH_KEY = "cvWorkspacePath";

// The key is written without looking at the list, so callers test for an empty list first when the
// key should be left out.
void writeKeyAndList(const IEmitterSPtr &emitter, const char *key, const CTestBaseListSPtr &list)
{
    emitter->writeString(key);
    list->serialize(emitter);
}

} // namespace

// Builds the path of the tests this one is derived from, outermost first. When C derives from B
// and B from A, and A hangs below a bare root, the path of C is "/A/B". Without a specification or
// a base it is empty.
std::string CTestResult::getBaseTestsPath() const
{
    if (!m_testSpec)
        return std::string();
    // The specification is the merged copy; the one it was merged from is
    // the test itself, not a base.
    CTestSpecificationSPtr mergedFrom = m_testSpec->getParentTestSpecification();
    // Collected from the nearest base outwards, so for the path "/A/B" this holds B, then A.
    StrVector ids;
    // Counts the ancestors visited, the left out root included, and ends the walk at
    // MAX_HIERARCHY_LEVEL even if the chain of parents is longer or closes on itself.
    int level = 0;
    for (CTestSpecificationSPtr ancestor =
             mergedFrom ? mergedFrom->getParentTestSpecification() : CTestSpecificationSPtr();
         ancestor && level < MAX_HIERARCHY_LEVEL;
         ancestor = ancestor->getParentTestSpecification(), ++level) {
        // A topmost specification that holds nothing but derived ones is only a container for
        // tests and gets no place in the path. A topmost one with content of its own is a real
        // base and is listed.
        const bool isBareRoot =
            !ancestor->getParentTestSpecification() && ancestor->isEmptyExceptDerived();
        if (!isBareRoot)
            ids.push_back(ancestor->getTestId());
    }
    // Walking the IDs backwards puts the outermost base first. Each ID brings its own leading
    // slash, so a path that is not empty starts with one.
    std::string path;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id)
        path += "/" + *id;
    return path;
}

// Writes the full report form as a map with the single key testResult, whose value is the map of
// all details. The error flags are written whatever their value, while most optional texts and
// parts are left out when empty, key included.
void CTestResult::serialize(const IEmitterSPtr &emitter, const CTestReportConfigSPtr &reportConfig)
{
    requireEmitter(emitter);
    // Decided before anything is written, because serializeErrorsOnly opens its own maps. Without
    // a configuration the full form is written.
    if (reportConfig && reportConfig->getReportContents() == CTestReportConfig::RCONFIG_ERRORS_ONLY) {
        serializeErrorsOnly(emitter, reportConfig);
        return;
    }
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    emitter->writeString("testResult");
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);

    // An empty ID, as a result without a specification has, leaves the key out; the function is
    // written even when its name is empty.
    const std::string testId = getTestId();
    if (!testId.empty())
        emitter->writeMappingPair("testId", testId);
    emitter->writeMappingPair("function", getFunction());
    const std::string comment = getResultComment();
    if (!comment.empty())
        emitter->writeMappingPair("resultComment", comment);
    // Description and tags belong to the specification, so a result without one has neither.
    if (m_testSpec) {
        const std::string description = m_testSpec->getDescription();
        if (!description.empty())
            emitter->writeMappingPair("description", description);
        StrVector tags;
        m_testSpec->getTags(tags);
        const std::string tagsText = CYAMLUtil::strVector2Str(tags);
        if (!tagsText.empty())
            emitter->writeMappingPair("tags", tagsText);
    }
    emitter->writeMappingPair("baseTests", getBaseTestsPath());
    // Asked from the same predicates that callers use, so the report and isError agree. isError
    // stands first as the sum; the flags after it tell which kinds of error caused it.
    emitter->writeMappingPair("isError", isError());
    emitter->writeMappingPair("isPreConditionError", isPreConditionError());
    emitter->writeMappingPair("isExprError", isExpressionError());
    emitter->writeMappingPair("isTargetExceptionError", isTargetExceptionError());
    emitter->writeMappingPair("targetExceptionStr", m_targetExceptionString);
    emitter->writeMappingPair("isException", isException());
    emitter->writeMappingPair("exceptionStr", m_exceptionString);
    emitter->writeMappingPair("isCoverageError", m_isCoverageError);
    emitter->writeMappingPair("isProfilerCodeError", m_isProfilerCodeError);
    emitter->writeMappingPair("isProfilerDataError", m_isProfilerDataError);
    emitter->writeMappingPair("isScriptError", isScriptError());
    emitter->writeMappingPair("isStubError", isStubError());
    emitter->writeMappingPair("isTestPointError", isTestPointError());
    emitter->writeMappingPair("isStackUsageError", isStackUsageError());
    // The whole specification goes in as one text value, and only when the configuration asks for
    // it.
    if (reportConfig && reportConfig->isIncludeTestSpec() && m_testSpec)
        emitter->writeMappingPair("tests", m_testSpec->toString());

    if (!isSectionEmpty(E_SECTION_LOG)) {
        emitter->writeString("log");
        getLogResult(true)->serialize(emitter);
    }
    CTestBaseListSPtr preConditions = getPreConditionResults(true);
    if (!preConditions->isEmpty())
        writeKeyAndList(emitter, "preConditionResults", preConditions);
    CTestBaseListSPtr asserts = getAssertResults(true);
    if (!asserts->isEmpty())
        writeKeyAndList(emitter, "assertResults", asserts);
    // The analyzer part depends on the analyzer settings of the specification, not on whether
    // results were stored.
    writeAnalyzerBlocks(emitter, reportConfig);
    serializeSection(emitter, E_SECTION_SCRIPT_OUTPUT);
    serializeSection(emitter, E_SECTION_SCRIPT_ERRORS);
    CTestBaseListSPtr testPoints = getTestPointResults(true);
    if (!testPoints->isEmpty()) {
        emitter->write(getConstTag(E_SECTION_TEST_POINT_RESULTS));
        testPoints->serialize(emitter);
    }
    CTestBaseListSPtr stubs = getStubResults(true);
    if (!stubs->isEmpty()) {
        emitter->write(getConstTag(E_SECTION_STUB_RESULTS));
        stubs->serialize(emitter);
    }
    // Tested through the part object itself, so a stack usage part that exists but holds nothing
    // is not written.
    if (!getStackUsageResult(true)->isEmpty())
        serializeSection(emitter, E_SECTION_STACK_USAGE_RESULTS);
    if (!isSectionEmpty(E_SECTION_DIAGRAMS)) {
        emitter->writeString("diagrams");
        emitter->sequenceStart(IEmitter::EYAML_ANY_STYLE);
        // The names are read as const and written one by one as plain strings; the surrounding
        // test keeps an empty list out of the report.
        const CYAMLSequence &diagrams = getYAMLObj(E_SECTION_DIAGRAMS, true)->getSequence();
        for (int i = 0; i < diagrams.size(); ++i)
            emitter->writeString(diagrams.at(i).getValue());
        emitter->sequenceEnd();
    }
    // Closes the map of the details and then the outer map opened before the testResult key.
    emitter->mapEnd();
    emitter->mapEnd();
}

// Writes one block for each of trace, coverage and profiler that is active in the specification.
// Without a specification, or with the analyzer switched off, nothing is written, even if
// setAnalyzerResults stored results.
void CTestResult::writeAnalyzerBlocks(const IEmitterSPtr &emitter,
                                      const CTestReportConfigSPtr &reportConfig)
{
    if (!m_testSpec)
        return;
    CTestAnalyzerSPtr analyzer = m_testSpec->getAnalyzer(true);
    if (analyzer->getRunMode() == CTestAnalyzer::M_OFF)
        return;
    // Shared by the three blocks: the analyzer document is the same for all, only the export file
    // differs. The files map is written even when writeExportFileLink finds no link to add.
    const auto writeFiles = [&](const std::string &exportFileName) {
        emitter->writeString("files");
        emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
        emitter->writeMappingPair("document", m_analyzerFileName);
        writeExportFileLink(emitter, reportConfig, exportFileName);
        emitter->mapEnd();
    };
    if (analyzer->getTrace(true)->isActive() == E_TRUE) {
        emitter->writeString("trace");
        emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
        writeFiles(m_traceExportFileName);
        emitter->mapEnd();
    }
    if (analyzer->getCoverage(true)->isActive() == E_TRUE) {
        emitter->writeString("coverage");
        emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
        writeFiles(m_coverageExportFileName);
        // An active coverage without stored results keeps its files entry but gets no results key.
        if (!m_coverageResults.empty()) {
            emitter->writeString("results");
            emitter->sequenceStart(IEmitter::EYAML_ANY_STYLE);
            for (const auto &entry : m_coverageResults)
                entry.second->serialize(emitter);
            emitter->sequenceEnd();
        }
        emitter->mapEnd();
    }
    if (analyzer->getProfiler(true)->isActive() == E_TRUE) {
        emitter->writeString("profiler");
        emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
        writeFiles(m_profilerExportFileName);
        // Writes the areas of one kind as a sequence and nothing at all when there are none. The
        // key of the area name differs, funcName for code and varName for data.
        const auto writeAreas = [&](const StrProfilerTestResultsMap &areas, const char *listKey,
                                    const char *nameKey) {
            if (areas.empty())
                return;
            emitter->writeString(listKey);
            emitter->sequenceStart(IEmitter::EYAML_ANY_STYLE);
            for (const auto &entry : areas) {
                // The area name exists only as the key in the stored map, so the map of the
                // element is opened here, the name is written first and the area result then adds
                // its own content to it.
                emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
                emitter->writeMappingPair(nameKey, entry.first);
                entry.second->serialize(emitter);
                emitter->mapEnd();
            }
            emitter->sequenceEnd();
        };
        writeAreas(m_profilerCodeResults, "codeProfiler", "funcName");
        writeAreas(m_profilerDataResults, "dataProfiler", "varName");
        emitter->mapEnd();
    }
}

// Adds the exportFile entry to the files map that the caller has open. It is left out when there
// is no export file, or when a configuration is given whose user info lacks the workspace path.
void CTestResult::writeExportFileLink(const IEmitterSPtr &emitter,
                                      const CTestReportConfigSPtr &reportConfig,
                                      const std::string &exportFileName)
{
    if (exportFileName.empty())
        return;
    // Without a configuration both stay at these values: the name is then resolved against an
    // empty workspace path and written as a file URL.
    std::string workspacePath;
    bool isAbsoluteLinks = false;
    if (reportConfig) {
        StrStrMap userInfo;
        reportConfig->getUserInfo(userInfo);
        auto workspace = userInfo.find(WORKSPACE_PATH_KEY);
        if (workspace == userInfo.end())
            return;
        workspacePath = workspace->second;
        isAbsoluteLinks = reportConfig->isAbsPathForLinks();
    }
    // An HTML export is linked through the index page below it: "cov.html" becomes
    // "cov.html/index.html". Other names are used as they are.
    std::string path = exportFileName;
    if (CUtil::endsWith(path, ".html") || CUtil::endsWith(path, ".htm"))
        path += "/index.html";
    // An absolute path needs no workspace and is written as a file URL even if the configuration
    // asks for relative links.
    if (!CPath::isRelative(path)) {
        emitter->writeMappingPair("exportFile", CPath::toFileURL(path));
        return;
    }
    // A relative name is made absolute against the workspace first, because the link must start
    // from the report file, which may lie in another folder.
    const std::string absolutePath = CPath::getAbsolutePath(path, workspacePath);
    if (!isAbsoluteLinks && reportConfig)
        emitter->writeMappingPair(
            "exportFile", CPath::getRelativePath(absolutePath, reportConfig->getAbsReportFileName()));
    else
        emitter->writeMappingPair("exportFile", CPath::toFileURL(absolutePath));
}

// Hands every area to its own errors-only form; unlike writeProfilerErrors, it does not skip areas
// without an error. Callers ask for the coverage flag first, since the key is written in any case.
void CTestResult::writeCoverageErrors(const IEmitterSPtr &emitter)
{
    emitter->writeString("coverage");
    emitter->sequenceStart(IEmitter::EYAML_ANY_STYLE);
    for (const auto &entry : m_coverageResults)
        entry.second->serializeErrorsOnly(emitter);
    emitter->sequenceEnd();
}

// The key and the sequence are written even if no area fails, so the sequence can be empty. That
// happens in the errors-only form when only one of the two profiler kinds has an error.
void CTestResult::writeProfilerErrors(const IEmitterSPtr &emitter,
                                      const StrProfilerTestResultsMap &areas, const char *listKey,
                                      const char *nameKey)
{
    emitter->writeString(listKey);
    emitter->sequenceStart(IEmitter::EYAML_ANY_STYLE);
    for (const auto &entry : areas) {
        if (!entry.second->isError())
            continue;
        emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
        emitter->writeMappingPair(nameKey, entry.first);
        entry.second->serializeErrorsOnly(emitter);
        emitter->mapEnd();
    }
    emitter->sequenceEnd();
}

void CTestResult::writeFailingPoints(const IEmitterSPtr &emitter, ETestResultSection section)
{
    // The failing points go into a list of their own, so the section of the result stays as it was
    // and the output has the form of a normal point list.
    auto failing = std::make_shared<CTestBaseList>();
    CTestBaseListSPtr all = getTestBaseList(section, true);
    for (const CTestBaseSPtr &element : *all)
        if (CTestPointResult::cast(element)->isError())
            failing->add(-1, element);
    // Without a failing point not even the section tag is written.
    if (failing->isEmpty())
        return;
    emitter->write(getConstTag(section));
    failing->serialize(emitter);
}

// Writes the short form with the same outer frame as serialize, so a reader finds testResult,
// testId and function in the same place. A passed test gives little more than its names and flags.
void CTestResult::serializeErrorsOnly(const IEmitterSPtr &emitter,
                                      const CTestReportConfigSPtr &reportConfig)
{
    requireEmitter(emitter);
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    emitter->writeString("testResult");
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    const std::string testId = getTestId();
    if (!testId.empty())
        emitter->writeMappingPair("testId", testId);
    emitter->writeMappingPair("function", getFunction());
    emitter->writeMappingPair("isError", isError());
    emitter->writeMappingPair("isTargetExceptionError", isTargetExceptionError());
    emitter->writeMappingPair("targetExceptionStr", m_targetExceptionString);
    emitter->writeMappingPair("isException", isException());
    emitter->writeMappingPair("exceptionStr", m_exceptionString);
    if (reportConfig && reportConfig->isIncludeTestSpec() && m_testSpec)
        emitter->writeMappingPair("tests", m_testSpec->toString());
    if (isError()) {
        // Once the test has failed for whatever reason, both expression lists are written whole,
        // passing expressions included. Stubs and test points below are cut down to the failing
        // ones.
        CTestBaseListSPtr preConditions = getPreConditionResults(true);
        if (!preConditions->isEmpty())
            writeKeyAndList(emitter, "preConditionResults", preConditions);
        CTestBaseListSPtr asserts = getAssertResults(true);
        if (!asserts->isEmpty())
            writeKeyAndList(emitter, "assertResults", asserts);
        if (m_isCoverageError)
            writeCoverageErrors(emitter);
        // One flag is enough to write both lists; writeProfilerErrors then picks the failing areas
        // of each.
        if (m_isProfilerCodeError || m_isProfilerDataError) {
            writeProfilerErrors(emitter, m_profilerCodeResults, "codeProfiler", "funcName");
            writeProfilerErrors(emitter, m_profilerDataResults, "dataProfiler", "varName");
        }
    }
    // The script output is left out of this form; only the errors are written.
    serializeSection(emitter, E_SECTION_SCRIPT_ERRORS);
    if (isStubError())
        writeFailingPoints(emitter, E_SECTION_STUB_RESULTS);
    if (isTestPointError())
        writeFailingPoints(emitter, E_SECTION_TEST_POINT_RESULTS);
    if (isStackUsageError())
        serializeSection(emitter, E_SECTION_STACK_USAGE_RESULTS);
    emitter->mapEnd();
    emitter->mapEnd();
}

// Gives the full report form as a complete YAML document. The emitter writes into the local
// stream, so the document and the stream are ended before the text is taken. The empty
// configuration means no specification text.
std::string CTestResult::toString() const
{
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    // Writing reads the sections through accessors that are not const; the
    // content is not changed.
    const_cast<CTestResult *>(this)->serialize(emitter, CTestReportConfigSPtr());
    emitter->endDocument(true);
    emitter->endStream();
    return out.str();
}

void CTestResult::writeScriptBlock(std::ostream &out)
{
    // Covers script output and script errors together, so the display text shows what a script
    // printed next to what went wrong.
    out << scriptResultsText(E_SECTION_SCRIPT_OUTPUT, E_SECTION_SCRIPT_ERRORS);
}

// Puts headings and YAML parts into one text: the headings go straight to the stream that the
// emitter also writes to. A result without an error gets no heading, only what the emitter writes
// for an empty map.
std::string CTestResult::toUIString()
{
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    // Opened before the first part, because the write methods below emit a key and its value and
    // need a map around them.
    emitter->mapStart(IEmitter::EYAML_ANY_STYLE, false);
    if (isError()) {
        if (isException())
            out << "Exception was thrown:\n    " << m_exceptionString;
        if (isTargetExceptionError()) {
            // The mismatch has two directions, and the recorded flag tells which one it is. Only a
            // thrown exception has its text from the target added.
            if (isTargetException())
                out << "Target Exception was thrown, but not expected: " << m_targetExceptionString
                    << '\n';
            else
                out << "Target Exception was not thrown, but it was expected!\n";
        }
        if (isPreConditionError())
            out << "Pre-condition expression error:\n" << diffsToUIString(E_SECTION_PRE_CONDITION);
        if (isExpressionError())
            out << "Assert expression error:\n" << diffsToUIString(E_SECTION_ASSERT);
        if (m_isCoverageError) {
            out << "Code coverage errors!\n";
            writeCoverageErrors(emitter);
        }
        // Code and data are tested separately here, so a heading appears only with its own kind of
        // error and its list is not written for the other kind.
        if (m_isProfilerCodeError) {
            out << "Profiler code errors!\n";
            writeProfilerErrors(emitter, m_profilerCodeResults, "codeProfiler", "funcName");
        }
        if (m_isProfilerDataError) {
            out << "Profiler data errors!\n";
            writeProfilerErrors(emitter, m_profilerDataResults, "dataProfiler", "varName");
        }
        if (isScriptError()) {
            out << "Script results:\n";
            writeScriptBlock(out);
        }
        if (isStubError()) {
            out << "Stub errors:\n";
            writeFailingPoints(emitter, E_SECTION_STUB_RESULTS);
        }
        if (isTestPointError()) {
            out << "Test point errors:\n";
            writeFailingPoints(emitter, E_SECTION_TEST_POINT_RESULTS);
        }
        if (isStackUsageError()) {
            out << "Stack usage errors:\n";
            serializeSection(emitter, E_SECTION_STACK_USAGE_RESULTS);
        }
    }
    emitter->mapEnd();
    emitter->endDocument(true);
    emitter->endStream();
    return out.str();
}

std::string CTestResult::diffsToUIString(ETestResultSection section)
{
    // The elements are cast to expression results below, and only these two sections hold them.
    if (section != E_SECTION_PRE_CONDITION && section != E_SECTION_ASSERT)
        throw VELM_EXC(IllegalArgumentException,
                       "Expression results belong to the precondition or the assert section only!")
            .addData("section", static_cast<int>(section));
    // The texts of the failing expressions are joined in list order without a separator. When none
    // fails the text stays empty.
    std::string text;
    CTestBaseListSPtr list = getTestBaseList(section, true);
    for (const CTestBaseSPtr &element : *list) {
        CTestExprResultSPtr expression = CTestExprResult::cast(element);
        if (expression->isError())
            text += expression->toUIString();
    }
    return text;
}

} // namespace velm
