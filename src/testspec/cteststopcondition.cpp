#include "testspec/cteststopcondition.h"

#include <climits>

#include "core/iexception.h"

namespace velm {

CTestBase::KeyMap CTestStopCondition::s_keys;
CTestBase::TypeMap CTestStopCondition::s_types;
CTestBase::DefaultMap CTestStopCondition::s_defaults;
CTestBase::EnumMap CTestStopCondition::s_enums;
const char *const CTestStopCondition::s_stopTypes[] = {"breakpoint", "stop", "rtExpression",
                                                       "noRun", nullptr};

CTestStopCondition::CTestStopCondition(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys[E_SECTION_STOP_TYPE] = CYAMLScalar("stopType");
    s_keys[E_SECTION_TIMEOUT] = CYAMLScalar("timeout");
    s_keys[E_SECTION_RT_EXPRESSION] = CYAMLScalar("rtExpression");
    s_keys[E_SECTION_BP_CONDITION_COUNT] = CYAMLScalar("conditionCount");
    s_keys[E_SECTION_BP_CONDITION_EXPR] = CYAMLScalar("conditionExpr");
    s_keys[E_SECTION_BP_LOCATION] = CYAMLScalar("bpLocation");
    s_types[E_SECTION_STOP_TYPE] = EYAMLEnum;
    s_types[E_SECTION_TIMEOUT] = EYAMLScalar;
    s_types[E_SECTION_RT_EXPRESSION] = EYAMLScalar;
    s_types[E_SECTION_BP_CONDITION_COUNT] = EYAMLScalar;
    s_types[E_SECTION_BP_CONDITION_EXPR] = EYAMLScalar;
    s_types[E_SECTION_BP_LOCATION] = ETestBase;
    s_defaults[E_SECTION_STOP_TYPE] = E_NO_RUN;
    s_defaults[E_SECTION_TIMEOUT] = 0;
    s_enums[E_SECTION_STOP_TYPE] = s_stopTypes;
    setTagsConst();
}

CTestStopCondition::~CTestStopCondition() = default;

CTestBaseSPtr CTestStopCondition::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestStopCondition>(parent);
}

bool CTestStopCondition::isMerged() const
{
    VELM_THROW(IllegalStateException, "Method CTestStopCondition::isMerged() not implemented!");
}

CTestBaseSPtr CTestStopCondition::createTestBase(int section, size_t) const
{
    if (section == E_SECTION_BP_LOCATION)
        return std::make_shared<CTestLocation>(
            std::const_pointer_cast<CTestBase>(shared_from_this()));
    throw VELM_EXC(IllegalStateException, "Can not create section in CTestStopCondition!")
        .addData("section", section);
}

CTestStopConditionSPtr CTestStopCondition::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestStopConditionSPtr();
    CTestStopConditionSPtr record = recordCast<CTestStopCondition>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestStopCondition.");
    return record;
}

void CTestStopCondition::setStopType(EStopType type)
{
    checkConst();
    setEnumTagValue(E_SECTION_STOP_TYPE, type);
}

int CTestStopCondition::getInt(int section)
{
    std::string text = getTagValue(section);
    if (text.empty())
        return 0;
    int64_t value = CUtil::a2l(text);
    // A number that does not fit an int would wrap into a different one.
    if (value < INT_MIN || value > INT_MAX)
        VELM_THROW(IllegalArgumentException, "Number does not fit an int: " + text);
    return static_cast<int>(value);
}

CTestLocationSPtr CTestStopCondition::getBreakpointLocation(bool isConst)
{
    return CTestLocation::cast(getTestBase(E_SECTION_BP_LOCATION, isConst));
}

} // namespace velm
