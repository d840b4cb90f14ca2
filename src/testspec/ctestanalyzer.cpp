/*
 * Describes the analyzer settings of a test as a record with plain tags and three child records
 * for trace, coverage and profiler. The tables built here give the base class the YAML key, kind,
 * default and enumeration texts of the sections. When a child record is needed, createTestBase()
 * picks the class for its section and makes this record the parent. The enum setters check the
 * value before they store it.
 */
#include "testspec/ctestanalyzer.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

// The texts stand in the order of ERunMode and EOpenMode, so M_START (1) pairs with "start" and
// EWrite (1) with "w". Change text and enumerator together, and keep nullptr last as the end mark.
const char *const CTestAnalyzer::s_runModes[] = {"off", "start", nullptr};
const char *const CTestAnalyzer::s_openModes[] = {"u", "w", "a", nullptr};

const CTestBase::SClassTables &CTestAnalyzer::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        static const struct {
            int id;
            const char *key;
            ETestObjType type;
        } sections[] = {{E_SECTION_RUN_MODE, "runMode", EYAMLEnum},
                        {E_SECTION_DOC_FILE_NAME, "document", EYAMLScalar},
                        {E_SECTION_OPEN_MODE, "openMode", EYAMLEnum},
                        {E_SECTION_IS_SLOW_RUN, "isSlowRun", EYAMLBool},
                        {E_SECTION_TRIGGER, "trigger", EYAMLScalar},
                        {E_SECTION_IS_PREDEF_TRIGGER, "isPredefTrigger", EYAMLBool},
                        {E_SECTION_IS_SAVE_AFTER_TEST, "isSaveAfterTest", EYAMLBool},
                        {E_SECTION_IS_CLOSE_AFTER_TEST, "isCloseAfterTest", EYAMLBool},
                        {E_SECTION_TRACE, "trace", ETestBase},
                        {E_SECTION_COVERAGE, "coverage", ETestBase},
                        {E_SECTION_PROFILER, "profiler", ETestBase}};
        for (const auto &s : sections) {
            tables.keys.emplace(s.id, CYAMLScalar(s.key));
            tables.types[s.id] = s.type;
        }
        // Defaults are given as enumerator numbers and not as texts: an analyzer with neither mode
        // set reads as "off" and "w".
        tables.defaults[E_SECTION_RUN_MODE] = M_OFF;
        tables.defaults[E_SECTION_OPEN_MODE] = EWrite;
        tables.defaults[E_SECTION_IS_SLOW_RUN] = 0;
        tables.defaults[E_SECTION_IS_PREDEF_TRIGGER] = 0;
        tables.defaults[E_SECTION_IS_SAVE_AFTER_TEST] = 0;
        tables.defaults[E_SECTION_IS_CLOSE_AFTER_TEST] = 0;
        tables.enums[E_SECTION_RUN_MODE] = s_runModes;
        tables.enums[E_SECTION_OPEN_MODE] = s_openModes;
    });
    return tables;
}

CTestAnalyzer::CTestAnalyzer(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestBaseSPtr CTestAnalyzer::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestAnalyzer>(parent);
}

bool CTestAnalyzer::isMerged() const
{
    // The id belongs to the enclosing CTestSpecification, since the question is whether the
    // analyzer section as a whole was merged there.
    return isSectionMergedInParent(CTestSpecification::E_SECTION_ANALYZER);
}

CTestBaseSPtr CTestAnalyzer::createTestBase(int section, size_t) const
{
    // The method is const but a child needs a non-const parent pointer, hence the cast.
    // shared_from_this() also requires that a shared_ptr already owns this record, so it must not
    // be reached from the constructor.
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_SECTION_TRACE:
        return std::make_shared<CTestAnalyzerTrace>(self);
    case E_SECTION_COVERAGE:
        return std::make_shared<CTestAnalyzerCoverage>(self);
    case E_SECTION_PROFILER:
        return std::make_shared<CTestAnalyzerProfiler>(self);
    default:
        // Reached for the scalar, bool and enum sections too, because they have no record class to
        // create.
        throw VELM_EXC(IllegalStateException,
                       "Can not create section in velm::CTestAnalyzer::createTestBase!")
            .addData("section", section);
    }
}

CTestAnalyzerSPtr CTestAnalyzer::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestAnalyzerSPtr();
    CTestAnalyzerSPtr record = recordCast<CTestAnalyzer>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestAnalyzer.");
    return record;
}

void CTestAnalyzer::setRunMode(ERunMode runMode)
{
    checkConst();
    enum2Str(E_SECTION_RUN_MODE, runMode); // rejects values outside the enumeration
    setEnumTagValue(E_SECTION_RUN_MODE, runMode);
}

void CTestAnalyzer::setOpenMode(EOpenMode openMode)
{
    // The const check comes first, then the value check, so a refused call leaves the stored mode
    // as it was.
    checkConst();
    enum2Str(E_SECTION_OPEN_MODE, openMode);
    setEnumTagValue(E_SECTION_OPEN_MODE, openMode);
}

} // namespace velm
