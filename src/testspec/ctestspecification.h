// One test case: the tested function and its parameters, variables and
// initial values, stubs, user stubs and test points, assertions and stop
// conditions, analyzer settings, and the test cases derived from it. A
// derived test case inherits every section it leaves empty from the test
// case above it, unless its imports forbid it; merge() builds that
// effective form.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "testspec/ctestassert.h"
#include "testspec/ctestdryrun.h"
#include "testspec/ctestfunction.h"
#include "testspec/ctesthil.h"
#include "testspec/ctestlog.h"
#include "testspec/ctestpersistentvars.h"
#include "testspec/ctestpoint.h"
#include "testspec/cteststackusage.h"
#include "testspec/cteststopcondition.h"
#include "testspec/ctesttreenode.h"

namespace velm {

class CTestImports;
class CTestStub;
class CTestUserStub;
class CTestAnalyzer;
class CTestAnalyzerTrace;
class CTestAnalyzerCoverage;
class CTestAnalyzerProfiler;
class CTestDiagrams;
typedef std::shared_ptr<CTestImports> CTestImportsSPtr;
typedef std::shared_ptr<CTestStub> CTestStubSPtr;
typedef std::shared_ptr<CTestUserStub> CTestUserStubSPtr;
typedef std::shared_ptr<CTestAnalyzer> CTestAnalyzerSPtr;
typedef std::shared_ptr<CTestAnalyzerTrace> CTestAnalyzerTraceSPtr;
typedef std::shared_ptr<CTestAnalyzerCoverage> CTestAnalyzerCoverageSPtr;
typedef std::shared_ptr<CTestAnalyzerProfiler> CTestAnalyzerProfilerSPtr;
typedef std::shared_ptr<CTestDiagrams> CTestDiagramsSPtr;

// Where the comment of a test specification (or of a test bench) lies in a
// C source file, and how it was laid out, so that it is written back in
// the same place and shape.
struct SFileLocation {
    // The line of the opener; -1: the object did not come from a comment.
    int m_startLine = -1;
    // The line of the closing "*/".
    int m_endLine = -1;
    // Blanks before the opener and before a closing "*/" on its own line.
    unsigned int m_indent = 0;
    // Blanks before each line of the YAML text inside the comment.
    unsigned int m_textIndent = 2;
    // '\n': a line end follows the opener; ' ': the text follows on its line.
    char m_separator = '\n';
    bool m_isEndOnOwnLine = true;
    // Set while saving once the object has been written.
    bool m_isSaved = false;
};

class CTestSpecification : public CTestTreeNode {
public:
    enum SectionIds : int {
        E_SECTION_ID,
        E_SECTION_TEST_SCOPE,
        E_SECTION_BASE_ID,
        E_SECTION_RUN,
        E_SECTION_IMPORTS,
        E_SECTION_DESC,
        E_SECTION_TAGS,
        E_SECTION_OPTIONS,
        E_SECTION_PERSIST_VARS,
        E_SECTION_LOCALS,
        E_SECTION_INIT,
        E_SECTION_BEGIN_STOP_CONDITION,
        E_SECTION_END_STOP_CONDITION,
        E_SECTION_FUNC,
        E_SECTION_TIMEOUT,
        E_SECTION_CORE_ID,
        E_SECTION_INIT_TARGET,
        E_SECTION_INITFUNC,
        E_SECTION_ENDFUNC,
        E_SECTION_RESTORE_TARGET,
        E_SECTION_STUBS,
        E_SECTION_USER_STUBS,
        E_SECTION_TEST_POINTS,
        E_SECTION_PRE_CONDITION,
        E_SECTION_ASSERT,
        E_SECTION_STACK_USAGE,
        E_SECTION_LOG,
        E_SECTION_ANALYZER,
        E_SECTION_HIL,
        E_SECTION_DRY_RUN,
        E_SECTION_DIAGRAMS,
        E_SECTION_TESTS,
        // Read from old files only; moved to their current places on loading.
        E_SECTION_PARAMS_PRIVATE,
        E_SECTION_TRACE,
        E_SECTION_COVERAGE,
        E_SECTION_PROFILER,
        E_SECTION_EXPECT
    };

    enum ETestScope : int { E_UNIT_TEST, E_SYSTEM_TEST };

    // The filter values that the test filter computed for the merged form
    // of this specification, kept so that it need not merge again.
    struct SMergedFilterInfo {
        std::string m_coreId;
        std::string m_partition;
        std::string m_module;
        std::string m_function;
        std::string m_testId;
        StrVector m_tags;
    };

    CTestSpecification();
    explicit CTestSpecification(const CTestSpecificationSPtr &parent);
    ~CTestSpecification() override;

    static CTestSpecificationSPtr cast(const CTestBaseSPtr &testBase);

    // CTestBase
    void assign(const CTestObjectSPtr &src) override;
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    // Answers for this specification's own section (isSectionMerged): the
    // section records ask the specification that holds them.
    bool isSectionMergedInParent(int section) const override;
    bool isTestSpecification() override { return true; }
    CTestSpecificationSPtr getCachedMergedTestSpec(int section) override;
    std::string validate() override;
    // A test specification is always written as a block mapping.
    void setMainMapStyle(IEmitter::EYamlStyle style) override;
    void parsingEnd() override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;

    // CTestTreeNode: the children are the derived test specifications.
    int deleteChild(CTestTreeNodeSPtr child) override;
    CTestBaseListSPtr getChildren(bool isConst) override;
    void addChildAndSetParent(int index, CTestTreeNodeSPtr child) override;
    bool hasChildren() override;
    std::string getId() override;
    // The test ID, " : " and the tested function's name; "/" for an empty one.
    std::string getUILabel() override;
    bool isGroup() override { return false; }

    // Hides the record's test (it is not virtual, so the reader, which calls
    // the record's own test, still reads the old analyzer sections): refuses
    // the ids of the old analyzer sections, which live in the analyzer now.
    bool isSectionEmpty(int section) const;

    // ---- file location and caches
    SFileLocation &getFileLocation() { return m_fileLocation; }
    void setFileLocation(const SFileLocation &location) { m_fileLocation = location; }
    int getSourceLineNumber() const { return m_fileLocation.m_startLine; }
    CTestSpecificationSPtr getCachedMergedTestSpec() { return m_cachedMergedTestSpec; }
    void setCachedMergedTestSpec(const CTestSpecificationSPtr &merged)
    {
        m_cachedMergedTestSpec = merged;
    }

    // ---- scalar, bool and enum sections
    std::string getTestId() { return getId(); }
    void setTestId(const std::string &id) { setTagValue(E_SECTION_ID, id); }
    std::string getBaseId() { return getTagValue(E_SECTION_BASE_ID); }
    void setBaseId(const std::string &id) { setTagValue(E_SECTION_BASE_ID, id); }
    std::string getDescription() { return getTagValue(E_SECTION_DESC); }
    void setDescription(const std::string &text) { setTagValue(E_SECTION_DESC, text); }
    std::string getCoreId() { return getTagValue(E_SECTION_CORE_ID); }
    void setCoreId(const std::string &id) { setTagValue(E_SECTION_CORE_ID, id); }
    // As stored: E_DEFAULT when unset (the class default, true, applies).
    ETristate getRunFlag() { return getBoolTagValue(E_SECTION_RUN); }
    void setRunFlag(ETristate isRun) { setBoolTagValue(E_SECTION_RUN, isRun); }
    ETestScope getTestScope();
    void setTestScope(ETestScope scope);
    // -1 when unset; a text that does not fit an int raises
    // IllegalArgumentException.
    int getTestTimeout();
    // -1 unsets the section.
    void setTestTimeout(int timeout);

    // ---- sequence and map sections
    void getTags(StrVector &tags);
    void setTags(const StrVector &tags);
    void setTags(const std::string &yamlTags) { setTagValue(E_SECTION_TAGS, yamlTags); }
    StrVector getInitKeys();
    void getInitKeys(StrVector &keys);
    void getInitValues(StrVector &values);
    void getInitMap(StrStrMap &init);
    void setInitValues(const std::string &yamlMap) { setTagValue(E_SECTION_INIT, yamlMap); }
    void getLocalVariables(StrStrMap &locals);
    void getLocalVariablesKeys(StrVector &names);
    void setLocalVariables(const std::string &yamlMap) { setTagValue(E_SECTION_LOCALS, yamlMap); }
    StrVector getOptionKeys();
    void getOptionKeys(StrVector &keys);
    void getOptionValues(StrVector &values);
    void setIdeOptions(const std::string &yamlMap) { setTagValue(E_SECTION_OPTIONS, yamlMap); }
    void assignOptions(CTestSpecification &other);

    // ---- tested function and expected results
    void getPositionParams(StrVector &params);
    bool hasPositionParams();
    void getExpectedResults(StrVector &expressions);
    void setExpectedResults(const StrVector &expressions);

    // ---- sub-records; isConst true reads an absent one without storing it
    CTestFunctionSPtr getFunctionUnderTest(bool isConst);
    CTestFunctionSPtr getInitTargetFunction(bool isConst);
    CTestFunctionSPtr getInitFunction(bool isConst);
    CTestFunctionSPtr getEndFunction(bool isConst);
    CTestFunctionSPtr getRestoreTargetFunction(bool isConst);
    CTestAssertSPtr getPrecondition(bool isConst);
    CTestAssertSPtr getAssert(bool isConst);
    CTestStopConditionSPtr getBeginStopCondition(bool isConst);
    CTestStopConditionSPtr getEndStopCondition(bool isConst);
    CTestStackUsageSPtr getStackUsage(bool isConst);
    CTestLogSPtr getLog(bool isConst);
    CTestHILSPtr getHIL(bool isConst);
    CTestDryRunSPtr getDryRun(bool isConst);
    CTestDiagramsSPtr getDiagrams(bool isConst);
    CTestPersistentVarsSPtr getPersistentVars(bool isConst);
    CTestImportsSPtr getImports(bool isConst);
    CTestAnalyzerSPtr getAnalyzer(bool isConst);
    CTestAnalyzerTraceSPtr getTrace(bool isConst);
    CTestAnalyzerCoverageSPtr getCoverage(bool isConst);
    CTestAnalyzerProfilerSPtr getProfiler(bool isConst);

    // ---- lists
    CTestBaseListSPtr getStubs(bool isConst) { return getTestBaseList(E_SECTION_STUBS, isConst); }
    CTestBaseListSPtr getUserStubs(bool isConst)
    {
        return getTestBaseList(E_SECTION_USER_STUBS, isConst);
    }
    CTestBaseListSPtr getTestPoints(bool isConst)
    {
        return getTestBaseList(E_SECTION_TEST_POINTS, isConst);
    }
    void assignStubs(const CTestSpecificationSPtr &other);
    void assignUserStubs(const CTestSpecificationSPtr &other);
    void assignTestPoints(const CTestSpecificationSPtr &other);
    // The first element whose name or ID equals the text; empty when none.
    CTestStubSPtr getStub(const std::string &functionName);
    // Stores an empty "userStubs" when there is none.
    CTestUserStubSPtr getUserStub(const std::string &functionName);
    CTestPointSPtr getTestPoint(const std::string &testPointId);
    int getTestPointIdx(const std::string &testPointId);
    // Remove the first element with that name: its former index, or -1.
    int removeStub(const std::string &functionName);
    int removeUserStub(const std::string &functionName);
    // -1 is the last stub; an index outside the list raises
    // IndexOutOfBoundsException, an empty list IllegalStateException.
    void removeStub(int index);

    // Writes one section, key and value; nothing when it is empty.
    void serializeMember(const IEmitterSPtr &emitter, SectionIds section)
    {
        serializeSection(emitter, section);
    }

    // ---- derived test specifications
    // Inserts without touching the derived specification's parent.
    void addDerivedTestSpec(int index, const CTestSpecificationSPtr &derived);
    // -1 is the last one; an index outside the list raises
    // IndexOutOfBoundsException.
    void deleteDerivedTestSpec(int index);
    void deleteAllDerivedTestSpecs();
    int getNoOfDerivedSpecs();
    // 0 .. count - 1 only; a negative index is not counted from the end.
    CTestSpecificationSPtr getDerivedTestSpec(int index);
    int findDerivedTestSpec(const CTestSpecificationSPtr &derived);
    // Depth first; depth 0 searches the direct derived ones, a negative
    // depth the whole subtree.
    CTestSpecificationSPtr findDerivedTestSpec(const std::string &testId, int depth);
    // This one and all below it; with onlyRunnable those with "run" false
    // do not count (their derived ones still do).
    int getNoOfTests(bool onlyRunnable);
    bool isEmptyExceptDerived();

    // ---- inheritance and merge
    // The base test specification; empty for a top-level one and for one
    // whose base has been released.
    CTestSpecificationSPtr getParentTestSpecification() const;
    // A new specification (parent: this one) holding, section by section,
    // this one's or the inherited values as deep copies. This and every
    // inheritance query raise IllegalStateException when a base on the way
    // up has been released while it held anything to inherit.
    CTestSpecificationSPtr merge();
#ifndef SWIG
    // The test as a run takes it when it begins: a deep copy that shares
    // nothing with this object, without the derived test cases (a run does
    // not run them) and with the filter's values (the group results read
    // them from the run's result). Its parent is this one's, as after assign.
    CTestSpecificationSPtr copyForRun() const;
#endif
    // True when this one leaves the section empty and a base defines it;
    // import rules are not looked at.
    bool isSectionMerged(SectionIds section);
    // Whether the section is inherited by its import rule. Note: with the
    // rule "true" this first REMOVES this specification's own value of the
    // section (for "func" the name and return-value name, for "params" the
    // parameters), so that the inherited value is the one that applies.
    bool isInheritSection(SectionIds section);
    ETestScope getMergedTestScope();
    static ETristate getInheritRule(const CTestSpecificationSPtr &spec, SectionIds section);
    void mergeYAMLSection(CTestSpecificationSPtr &merged, SectionIds section);
    void mergeTestBaseSection(CTestSpecificationSPtr &merged, SectionIds section);
    void mergeTestBaseListSection(CTestSpecificationSPtr &merged, SectionIds section);
    void mergeFunction(CTestSpecificationSPtr &merged);

    void setMergedFilterInfo(const std::string &coreId, const std::string &partition,
                             const std::string &module, const std::string &function,
                             const std::string &testId, const StrVector &tags);
    bool getMergedFilterInfo(std::string &coreId, std::string &partition, std::string &module,
                             std::string &function, std::string &testId, StrVector &tags) const;
    bool hasMergedFilterInfo() const { return m_mergedFilterInfo != nullptr; }
    void clearMergedFilterInfo(bool isRecursive);

    // ---- reading and writing
    static CTestSpecificationSPtr parseTestSpec(const std::string &yaml);
    // Reads the one YAML document that starts at the byte offset.
    static CTestSpecificationSPtr load(const std::string &fileName, size_t filePos = 0);
    // Writes through a temporary file in the target's folder that replaces
    // the target only when everything was written; any failure leaves the
    // earlier file as it was. With append the specification is added as a
    // new document (with an explicit "---") after the file's content.
    void save(const std::string &fileName, bool isAppend = false);
    // The specification without its derived ones as an open mapping, for a
    // C source comment; the caller closes the mapping.
    void serializeWithoutDerived(IEmitterSPtr emitter);
    // Parse warnings of this specification and all derived ones.
    std::string getWarnings();

protected:
    void refuseAsWritten() override;

private:
    void init();
    template <class T>
    std::shared_ptr<T> getRecord(int section, bool isConst);
    // The refusals of parsingEnd, in its order; each changes nothing.
    // Old parameters beside those of the function record.
    void refuseParamsInTwoPlaces();
    // Test ID, base ID and tags with characters outside the accepted set,
    // tags that are no scalars, a time-out that is no number.
    void refuseIdsTagsAndTimeout(EReadView view);
    // Old expected results beside the asserts.
    void refuseExpectBesideAssert();
    // The conversions of old file forms that run after the checks of a
    // finished mapping; they are added with the environment configuration
    // whose version decides one of them.
    void convertOldForms();
    // Old files kept the analyzer settings in three top-level sections.
    void convertOldAnalyzerSections();
    // Old files listed the expected results under "expect".
    void convertExpectToAssert();
    // Files of old versions dropped the quotes of quoted parameters and
    // assigned values; they are put back into the text.
    void convertQuotedScalars();
    // Whether files of this version dropped the quotes of quoted scalars.
    static bool isQuotedScalarsVersion(const std::string &version);
    bool isSectionMergedImpl(int section);
    // The base for the walks up the chain; refuses a released base that
    // held anything to inherit.
    CTestSpecificationSPtr getBaseToInheritFrom() const;
    // Whether values reach this specification from above: a live base, or a
    // released one that passed something on.
    bool isInheritingFromBase() const;
    // Tells derived specifications that outlive this one whether they lost
    // values to inherit with it.
    void beforeRelease() override;
    void walkMerge(CTestSpecificationSPtr &merged, int section, int kind);
    int removeByFunctionName(int section, const std::string &functionName);
    static CTestSpecificationSPtr findInList(const CTestBaseListSPtr &list,
                                             const std::string &testId, int depth);

    // Plain text: a stream per specification costs more than the few
    // warnings it would ever hold.
    std::string m_parseWarnings;
    std::unique_ptr<SMergedFilterInfo> m_mergedFilterInfo;
    SFileLocation m_fileLocation;
    CTestSpecificationSPtr m_cachedMergedTestSpec;
    // Set when the base was released while it held (or passed on) values
    // that this specification inherits.
    bool m_isBaseLost = false;
    static const SClassTables &classTables();
};

} // namespace velm
