/*
 * Maps the stop settings of a test onto YAML sections: an enum for the kind of stop, scalars for
 * numbers and expressions, and a nested record for the breakpoint location. Numbers are stored as
 * text and converted by getInt() on every read, so a number out of range shows up when it is asked
 * for, not when it is set. The location gets this object as its parent.
 */
#include "testspec/cteststopcondition.h"

#include <climits>

#include "core/iexception.h"

namespace velm {

// The position of a name is its EStopType value, so "noRun" at index 3 is E_NO_RUN. The table
// takes the array without a length, which leaves the closing nullptr to mark the end.
const char *const CTestStopCondition::s_stopTypes[] = {"breakpoint", "stop", "rtExpression",
                                                       "noRun", nullptr};

const CTestBase::SClassTables &CTestStopCondition::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys[E_SECTION_STOP_TYPE] = CYAMLScalar("stopType");
        tables.keys[E_SECTION_TIMEOUT] = CYAMLScalar("timeout");
        tables.keys[E_SECTION_RT_EXPRESSION] = CYAMLScalar("rtExpression");
        tables.keys[E_SECTION_BP_CONDITION_COUNT] = CYAMLScalar("conditionCount");
        tables.keys[E_SECTION_BP_CONDITION_EXPR] = CYAMLScalar("conditionExpr");
        tables.keys[E_SECTION_BP_LOCATION] = CYAMLScalar("bpLocation");
        tables.types[E_SECTION_STOP_TYPE] = EYAMLEnum;
        tables.types[E_SECTION_TIMEOUT] = EYAMLScalar;
        tables.types[E_SECTION_RT_EXPRESSION] = EYAMLScalar;
        tables.types[E_SECTION_BP_CONDITION_COUNT] = EYAMLScalar;
        tables.types[E_SECTION_BP_CONDITION_EXPR] = EYAMLScalar;
        tables.types[E_SECTION_BP_LOCATION] = ETestBase;
        // The default is spelled out because 0 would mean E_BREAKPOINT.
        tables.defaults[E_SECTION_STOP_TYPE] = E_NO_RUN;
        tables.defaults[E_SECTION_TIMEOUT] = 0;
        tables.enums[E_SECTION_STOP_TYPE] = s_stopTypes;
    });
    return tables;
}

CTestStopCondition::CTestStopCondition(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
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

// The location is the one section here that is a nested record, so any other id throws.
// shared_from_this() needs an object that a shared_ptr already owns, and in a const method it
// yields a pointer to const, hence the cast for the parent.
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
    // Unset text returns 0 before any parsing, so a missing number and an explicit 0 look the same
    // to the caller.
    std::string text = getTagValue(section);
    if (text.empty())
        return 0;
    // The 64-bit value lets the range test see the real number: 2147483648 is one above INT_MAX
    // and throws.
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
