#include "testspec/ctestanalyzer.h"

#include "core/iexception.h"
#include "testspec/ctestspecification.h"

namespace velm {

const char *const CTestAnalyzer::s_runModes[] = {"off", "start", nullptr};
const char *const CTestAnalyzer::s_openModes[] = {"u", "w", "a", nullptr};
CTestBase::KeyMap CTestAnalyzer::s_keys;
CTestBase::TypeMap CTestAnalyzer::s_types;
CTestBase::DefaultMap CTestAnalyzer::s_defaults;
CTestBase::EnumMap CTestAnalyzer::s_enums;

CTestAnalyzer::CTestAnalyzer(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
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
        s_keys.emplace(s.id, CYAMLScalar(s.key));
        s_types[s.id] = s.type;
    }
    s_defaults[E_SECTION_RUN_MODE] = M_OFF;
    s_defaults[E_SECTION_OPEN_MODE] = EWrite;
    s_defaults[E_SECTION_IS_SLOW_RUN] = 0;
    s_defaults[E_SECTION_IS_PREDEF_TRIGGER] = 0;
    s_defaults[E_SECTION_IS_SAVE_AFTER_TEST] = 0;
    s_defaults[E_SECTION_IS_CLOSE_AFTER_TEST] = 0;
    s_enums[E_SECTION_RUN_MODE] = s_runModes;
    s_enums[E_SECTION_OPEN_MODE] = s_openModes;
    setTagsConst();
}

CTestBaseSPtr CTestAnalyzer::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestAnalyzer>(parent);
}

bool CTestAnalyzer::isMerged() const
{
    return isSectionMergedInParent(CTestSpecification::E_SECTION_ANALYZER);
}

CTestBaseSPtr CTestAnalyzer::createTestBase(int section, size_t) const
{
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_SECTION_TRACE:
        return std::make_shared<CTestAnalyzerTrace>(self);
    case E_SECTION_COVERAGE:
        return std::make_shared<CTestAnalyzerCoverage>(self);
    case E_SECTION_PROFILER:
        return std::make_shared<CTestAnalyzerProfiler>(self);
    default:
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
    checkConst();
    enum2Str(E_SECTION_OPEN_MODE, openMode);
    setEnumTagValue(E_SECTION_OPEN_MODE, openMode);
}

} // namespace velm
