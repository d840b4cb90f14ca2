/*
 * Holds one test point: its own scalar settings plus nested records for location, log, hit limits
 * and steps. createTestBase decides the class of each nested record and makes this record its
 * parent, and the typed getters cast the nested records back to those classes. validate combines
 * the findings of the location with a check that the point has something to do.
 */
#include "testspec/ctestpoint.h"

#include <climits>

#include "core/iexception.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestspecification.h"

namespace velm {

const CTestBase::SClassTables &CTestPoint::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        struct {
            int id;
            const char *key;
            ETestObjType type;
        } const sections[] = {
            {E_SECTION_TEST_POINT_ID, "tpId", EYAMLScalar},
            {E_SECTION_IS_ACTIVE, "isActive", EYAMLBool},
            {E_SECTION_IS_CUSTOM_ACTIVATION, "isCustomActivation", EYAMLBool},
            {E_SECTION_CONDITION_COUNT, "conditionCount", EYAMLScalar},
            {E_SECTION_CONDITION_EXPR, "conditionExpr", EYAMLScalar},
            {E_SECTION_SCRIPT_FUNC, "scriptFunc", EYAMLScalar},
            {E_SECTION_LOCATION, "location", ETestBase},
            {E_SECTION_LOG, "log", ETestBase},
            {E_SECTION_HIT_LIMITS, "hitLimits", ETestBase},
            {E_SECTION_STEPS, "steps", ETestBaseList},
        };
        // The table type has to agree with createTestBase: the sections marked ETestBase or
        // ETestBaseList are the ones that have a case there.
        for (const auto &s : sections) {
            tables.keys[s.id] = CYAMLScalar(s.key);
            tables.types[s.id] = s.type;
        }
        // A test point is active unless the file says otherwise, so leaving out "isActive" does
        // not switch it off.
        tables.defaults[E_SECTION_IS_ACTIVE] = 1;
    });
    return tables;
}

CTestPoint::CTestPoint(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables()), m_runtimeAddress(0)
{
}

CTestPoint::~CTestPoint() = default;

CTestBaseSPtr CTestPoint::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestPoint>(parent);
}

bool CTestPoint::isMerged() const
{
    return isSectionMergedInParent(CTestSpecification::E_SECTION_TEST_POINTS);
}

CTestPointSPtr CTestPoint::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestPointSPtr();
    CTestPointSPtr point = recordCast<CTestPoint>(testBase);
    if (!point)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestPoint.");
    return point;
}

// For the steps section the record made is one element of the list, not the list itself. The
// position argument is unused, since all steps have the same class. A section without nested
// records throws.
CTestBaseSPtr CTestPoint::createTestBase(int section, size_t) const
{
    // In a const method shared_from_this gives a pointer to const, but the new child needs a
    // changeable parent. It also means that this record must already be owned by a shared_ptr, so
    // this cannot run from the constructor.
    CTestBaseSPtr self = std::const_pointer_cast<CTestBase>(shared_from_this());
    switch (section) {
    case E_SECTION_LOCATION:
        return std::make_shared<CTestLocation>(self);
    case E_SECTION_LOG:
        return std::make_shared<CTestLog>(self);
    case E_SECTION_HIT_LIMITS:
        return std::make_shared<CTestMinMax>(self);
    case E_SECTION_STEPS:
        return std::make_shared<CTestEvalAssignStep>(self);
    default:
        throw VELM_EXC(IllegalStateException, "Can not create section in CTestPoint!")
            .addData("section", section);
    }
}

// An empty section gives 0. The range check precedes the cast, since "4294967298" would otherwise
// be read as 2.
int CTestPoint::getConditionCount()
{
    std::string text = getTagValue(E_SECTION_CONDITION_COUNT);
    if (text.empty())
        return 0;
    int64_t value = CUtil::a2l(text);
    // A count that does not fit an int would wrap into a different one.
    if (value < INT_MIN || value > INT_MAX)
        VELM_THROW(IllegalArgumentException, "Number does not fit an int: " + text);
    return static_cast<int>(value);
}

// isConst goes straight to getTestBase. The cast throws if the section holds a record of another
// class than createTestBase makes for it.
CTestLocationSPtr CTestPoint::getLocation(bool isConst)
{
    return CTestLocation::cast(getTestBase(E_SECTION_LOCATION, isConst));
}

CTestLogSPtr CTestPoint::getLogConfig(bool isConst)
{
    return CTestLog::cast(getTestBase(E_SECTION_LOG, isConst));
}

CTestMinMaxSPtr CTestPoint::getHitLimits(bool isConst)
{
    return CTestMinMax::cast(getTestBase(E_SECTION_HIT_LIMITS, isConst));
}

// Uses const access throughout, as checking must not add sections to the test. The results are
// used without a null check, so const access has to give a record for an unset section too. An
// untouched location adds no message: its range is 0 and its search context is "any".
std::string CTestPoint::validate()
{
    std::string result = getLocation(true)->validate();
    if (getLogConfig(true)->isEmpty() && getSteps(true)->isEmpty())
        result += "Warning: Test point has none of log, expected or assignments sections defined.";
    return result;
}

} // namespace velm
