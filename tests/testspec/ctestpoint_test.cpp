// Test points: table, sub-records, YAML form and their checks.
#include <gtest/gtest.h>

#include "core/iexception.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/ctestpoint.h"
#include "yaml/cyamlutil.h"

using namespace velm;

namespace ctestpoint_test {
namespace {
// Checks a test point record from its section table through YAML parsing to its own validation.
// One test compares keys, section kinds and defaults; the next parses a full text, writes it back
// and walks into the location, log, hit limits and steps it produced. The others feed short texts
// to validate() and provoke the refusals of section creation, casting and writing to a const
// object. Each test builds its own points, so none depends on the order in which the tests run.
typedef CTestPoint P;

TEST(CTestPointTest, SectionsAndDefaults)
{
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {P::E_SECTION_TEST_POINT_ID, "tpId", CTestObject::EYAMLScalar},
        {P::E_SECTION_IS_ACTIVE, "isActive", CTestObject::EYAMLBool},
        {P::E_SECTION_IS_CUSTOM_ACTIVATION, "isCustomActivation", CTestObject::EYAMLBool},
        {P::E_SECTION_CONDITION_COUNT, "conditionCount", CTestObject::EYAMLScalar},
        {P::E_SECTION_CONDITION_EXPR, "conditionExpr", CTestObject::EYAMLScalar},
        {P::E_SECTION_SCRIPT_FUNC, "scriptFunc", CTestObject::EYAMLScalar},
        {P::E_SECTION_LOCATION, "location", CTestObject::ETestBase},
        {P::E_SECTION_LOG, "log", CTestObject::ETestBase},
        {P::E_SECTION_HIT_LIMITS, "hitLimits", CTestObject::ETestBase},
        {P::E_SECTION_STEPS, "steps", CTestObject::ETestBaseList},
    };
    auto point = std::make_shared<CTestPoint>();
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, point->getTagName(s.id));
        EXPECT_EQ(s.type, point->getSectionType(s.id));
    }
    // An unset isActive has two readings: isActive() reports the tri-state E_DEFAULT, while
    // getBoolValueAsBool() resolves it through the class default of 1 and gives true. The unset
    // custom activation reads false.
    EXPECT_EQ(1, point->getDefaultValue(P::E_SECTION_IS_ACTIVE));
    EXPECT_EQ(E_DEFAULT, point->isActive());
    EXPECT_TRUE(point->getBoolValueAsBool(P::E_SECTION_IS_ACTIVE));
    EXPECT_FALSE(point->isCustomActivation());
    EXPECT_EQ(0, point->getConditionCount());
}

TEST(CTestPointTest, YamlRoundTripGivesTheSubRecords)
{
    // The text has to stand in the order and layout that toString() writes, because it is compared
    // as a whole after parsing. Reordering keys or changing the indentation here breaks the
    // comparison although the data would be the same.
    const std::string text = "tpId: tp1\nisActive: false\nisCustomActivation: true\n"
                             "conditionCount: 2\nconditionExpr: i == 1\nscriptFunc: onHit\n"
                             "location:\n  resourceName: f\n  line: 3\n"
                             "log:\n  before:\n  - i\n"
                             "hitLimits:\n  min: 1\n  max: 2\n"
                             "steps:\n- expect:\n  - i == 1\n  next: 0\n";
    auto point = std::make_shared<CTestPoint>();
    CYAMLUtil::parseTestBase(text, point);
    EXPECT_EQ(text, point->toString());
    EXPECT_EQ("tp1", point->getId());
    EXPECT_EQ(E_FALSE, point->isActive());
    EXPECT_TRUE(point->isCustomActivation());
    EXPECT_EQ(2, point->getConditionCount());
    EXPECT_EQ("onHit", point->getScriptFunctionName());
    EXPECT_EQ(3, point->getLocation(true)->getLine());
    // Sub-records made by the parser must point back to the point that holds them; the step is
    // checked for the same link below.
    EXPECT_EQ(point, point->getLocation(true)->getParent());
    EXPECT_EQ(2, point->getHitLimits(true)->getMax());
    EXPECT_EQ(1, point->getLogConfig(true)->getExpressions(CTestLog::E_SECTION_BEFORE, true).size());
    // A fatal assertion, because get(0) below needs an element to fetch.
    ASSERT_EQ(1, point->getSteps(true)->size());
    CTestEvalAssignStepSPtr step = CTestEvalAssignStep::cast(point->getSteps(true)->get(0));
    // The step index is text, not a number: the first step answers "0".
    EXPECT_EQ("0", step->getStepIdx());
    EXPECT_EQ(point, step->getParent());
    EXPECT_FALSE(point->isMerged());
}

TEST(CTestPointTest, Validate)
{
    // Expected when a point has neither log nor steps. A lone tpId gives it, while either a steps
    // list or a log section is enough to silence it.
    const std::string noLog =
        "Warning: Test point has none of log, expected or assignments sections defined.";
    // The search context row also carries a step, so that the missing-log warning stays out and
    // the error is the whole result. It sets no matching type, so the message shows that
    // test-point id applies when none is given.
    struct {
        const char *yaml;
        std::string expected;
    } const cases[] = {
        {"tpId: a\n", noLog},
        {"steps:\n- next: 1\n", ""},
        {"log:\n  after:\n  - x\n", ""},
        {"location:\n  searchContext: code\nsteps:\n- next: 1\n",
         "Error: If search context 'code' and matching type 'test-point id' are set, test point "
         "will never be found, because test point ID can appear only in comment."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        auto point = std::make_shared<CTestPoint>();
        CYAMLUtil::parseTestBase(c.yaml, point);
        EXPECT_EQ(c.expected, point->validate());
    }
}

TEST(CTestPointTest, ErrorsAndRuntimeAddress)
{
    auto point = std::make_shared<CTestPoint>();
    try {
        // scriptFunc is a scalar, so there is no sub-record to create and the call must throw.
        point->createTestBase(P::E_SECTION_SCRIPT_FUNC, 0);
        ADD_FAILURE() << "no exception";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("Can not create section in CTestPoint!", e.getDescription());
    }
    try {
        CTestPoint::cast(std::make_shared<CTestLocation>());
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Can not cast CTestBase to CTestPoint.", e.getDescription());
    }
    point->setRuntimeAddress(0x1234);
    EXPECT_EQ(0x1234u, point->getRuntimeAddress());
    point->setId("tp");
    // The runtime address was set before this, yet only tpId is written: the address is not part
    // of the YAML form.
    EXPECT_EQ("tpId: tp\n", point->toString());
    point->setConst(true);
    EXPECT_THROW(point->setActive(E_TRUE), IException);
    // The refused setter must leave the value unset, not merely throw.
    EXPECT_EQ(E_DEFAULT, point->isActive());
}

} // namespace
} // namespace ctestpoint_test
