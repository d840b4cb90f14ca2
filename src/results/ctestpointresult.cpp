/*
 * Describes the sections of a test point or stub hit and converts between them and typed values.
 * The tables tie each section number to a key and a kind of content, and the base class works on
 * the sections through them. The class adds no data members: numbers are kept as decimal text, the
 * status as an enum value and the log as a nested record.
 */
#include "results/ctestpointresult.h"

#include "core/iexception.h"

namespace velm {

// The names stand in the order of EExecStatus, so index 2 is HIT_COUNT_FALSE; a new status needs
// its name at the matching place, before the closing nullptr.
const char *const CTestPointResult::s_execStatusNames[] = {"executed", "conditionFalse",
                                                          "hitCountFalse", nullptr};

const CTestBase::SClassTables &CTestPointResult::classTables()
{
    // Built once, on the first call, and then shared by all instances. Each row carries its
    // section number, so the order of the rows does not matter.
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        const struct {
            int section;
            const char *key;
            ETestObjType type;
        } sections[] = {{E_SECTION_TEST_POINT_ID, "tpIdOrStubbedFunc", EYAMLScalar},
                        {E_SECTION_LOCATION, "location", EYAMLScalar},
                        {E_SECTION_EXEC_STATUS, "execStatus", EYAMLEnum},
                        {E_SECTION_HIT_NO, "hitNo", EYAMLScalar},
                        {E_SECTION_STEP_IDX, "stepIdx", EYAMLScalar},
                        {E_SECTION_LOG_RESULT, "log", ETestBase},
                        {E_SECTION_SCRIPT_INFO_VAR, "scriptOut", EYAMLScalar},
                        {E_SECTION_SCRIPT_RET_VAL, "scriptErr", EYAMLScalar},
                        {E_SECTION_EXPR_ERRORS, "exprErrors", EYAMLMap}};
        for (const auto &s : sections) {
            tables.keys[s.section] = CYAMLScalar(s.key);
            tables.types[s.section] = s.type;
        }
        tables.enums[E_SECTION_EXEC_STATUS] = s_execStatusNames;
    });
    return tables;
}

CTestPointResult::CTestPointResult() : CTestPointResult(CTestBaseSPtr()) {}

CTestPointResult::CTestPointResult(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
}

CTestPointResult::~CTestPointResult() = default;

CTestBaseSPtr CTestPointResult::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestPointResult>(parent);
}

// The log is the one nested record here; every other section is refused. The new log gets this
// object as its parent, so this object must itself be held by a shared pointer.
CTestBaseSPtr CTestPointResult::createTestBase(int section, size_t) const
{
    if (section == E_SECTION_LOG_RESULT)
        return std::make_shared<CLogResult>(std::const_pointer_cast<CTestBase>(shared_from_this()));
    throw VELM_EXC(IllegalStateException, "Can not create section in CTestPoint!")
        .addData("section", section);
}

CTestPointResultSPtr CTestPointResult::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestPointResultSPtr();
    CTestPointResultSPtr result = recordCast<CTestPointResult>(testBase);
    if (!result)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestPointResult.");
    return result;
}

CTestPointResult::EExecStatus CTestPointResult::getExecStatus()
{
    // The check comes first, so the enum lookup is not asked about a section that has no value.
    if (isSectionEmpty(E_SECTION_EXEC_STATUS))
        return EXECUTED;
    return static_cast<EExecStatus>(getEnumTagValue(E_SECTION_EXEC_STATUS));
}

void CTestPointResult::setHitNoAndStepIdx(int hitNo, int stepIdx)
{
    setTagValue(E_SECTION_HIT_NO, std::to_string(hitNo));
    setTagValue(E_SECTION_STEP_IDX, std::to_string(stepIdx));
}

CLogResultSPtr CTestPointResult::getLogResult(bool isConst)
{
    return CLogResult::cast(getTestBase(E_SECTION_LOG_RESULT, isConst));
}

void CTestPointResult::getExpressionErrors(StrVector &expressions, StrVector &errors)
{
    // Held while it is read: for a result without errors it is a fresh
    // empty map that nothing else keeps.
    const CYAMLObjectSPtr errorMap = getYAMLObj(E_SECTION_EXPR_ERRORS, true);
    const CYAMLMap &map = errorMap->getMap();
    expressions = map.getKeys();
    map.getValues(errors);
}

bool CTestPointResult::hasData()
{
    return !isSectionEmpty(E_SECTION_LOG_RESULT) || !isSectionEmpty(E_SECTION_SCRIPT_INFO_VAR) ||
           !isSectionEmpty(E_SECTION_SCRIPT_RET_VAL) || !isSectionEmpty(E_SECTION_EXPR_ERRORS);
}

void CTestPointResult::serialize(const IEmitterSPtr &emitter)
{
    // Must precede the base class call, which does the writing and would otherwise meet the map
    // without its pair format.
    setPairFormatOfMap(*this, E_SECTION_EXPR_ERRORS);
    CTestBase::serialize(emitter);
}

int CTestPointResult::getNumber(int section)
{
    const std::string text = getTagValue(section);
    // An unset number and a stored 0 therefore read the same. Other text is parsed and narrowed to
    // int.
    if (text.empty())
        return 0;
    return static_cast<int>(CUtil::a2l(text));
}

} // namespace velm
