// Stop conditions: table, stop-type texts, defaults, breakpoint location.
#include <gtest/gtest.h>

#include "core/iexception.h"
#include "testspec/cteststopcondition.h"
#include "yaml/cyamlutil.h"

using namespace velm;

namespace cteststopcondition_test {
namespace {
typedef CTestStopCondition S;

// The table ties each section id to its YAML key and its storage type. A changed key would leave
// existing test specifications unreadable, so the texts are spelled out here instead of being
// taken from the class.
TEST(CTestStopConditionTest, SectionsDefaultsAndStopTypeTexts)
{
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {S::E_SECTION_STOP_TYPE, "stopType", CTestObject::EYAMLEnum},
        {S::E_SECTION_TIMEOUT, "timeout", CTestObject::EYAMLScalar},
        {S::E_SECTION_RT_EXPRESSION, "rtExpression", CTestObject::EYAMLScalar},
        {S::E_SECTION_BP_CONDITION_COUNT, "conditionCount", CTestObject::EYAMLScalar},
        {S::E_SECTION_BP_CONDITION_EXPR, "conditionExpr", CTestObject::EYAMLScalar},
        {S::E_SECTION_BP_LOCATION, "bpLocation", CTestObject::ETestBase},
    };
    auto stop = std::make_shared<CTestStopCondition>();
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, stop->getTagName(s.id));
        EXPECT_EQ(s.type, stop->getSectionType(s.id));
    }
    EXPECT_EQ(S::E_NO_RUN, stop->getDefaultValue(S::E_SECTION_STOP_TYPE));
    EXPECT_EQ(0, stop->getDefaultValue(S::E_SECTION_TIMEOUT));

    struct {
        S::EStopType type;
        const char *text;
    } const types[] = {{S::E_BREAKPOINT, "breakpoint"},
                       {S::E_STOP, "stop"},
                       {S::E_RT_EXPRESSION, "rtExpression"},
                       {S::E_NO_RUN, "noRun"}};
    for (const auto &t : types) {
        SCOPED_TRACE(t.text);
        // A fresh record for each type keeps the other sections unset, so the written text is the
        // single stopType line. The same text is then read into a second record, which checks both
        // directions of the enum mapping.
        auto written = std::make_shared<CTestStopCondition>();
        written->setStopType(t.type);
        EXPECT_EQ(std::string("stopType: ") + t.text + "\n", written->toString());
        auto read = std::make_shared<CTestStopCondition>();
        CYAMLUtil::parseTestBase(std::string("stopType: ") + t.text, read);
        EXPECT_EQ(t.type, read->getStopType());
    }
}

TEST(CTestStopConditionTest, FreshRecordAndAccessors)
{
    auto stop = std::make_shared<CTestStopCondition>();
    EXPECT_EQ(S::E_NO_RUN, stop->getStopType());
    EXPECT_EQ(0, stop->getTimeout());
    EXPECT_EQ(0, stop->getConditionCount());
    EXPECT_TRUE(stop->isEmpty());
    // With true the location is asked for reading: an empty one comes back, but it is not stored,
    // so the record still counts as empty afterwards.
    CTestLocationSPtr constLocation = stop->getBreakpointLocation(true);
    ASSERT_TRUE(constLocation);
    EXPECT_TRUE(constLocation->isEmpty());
    EXPECT_TRUE(stop->isEmpty());

    stop->setTimeout(500);
    stop->setConditionCount(2);
    stop->setConditionExpr("i > 3");
    stop->setRtExpression("done");
    // With false the location becomes part of the record, so a name set through the returned
    // pointer shows up under bpLocation in the text below.
    stop->getBreakpointLocation(false)->setResourceName("main");
    EXPECT_EQ(500, stop->getTimeout());
    EXPECT_EQ(2, stop->getConditionCount());
    // The text does not follow the order of the setter calls: rtExpression was set last of the
    // scalars, yet it is written second. The stop type was never set, so its default noRun is not
    // written.
    const std::string text = "timeout: 500\nrtExpression: done\nconditionCount: 2\n"
                             "conditionExpr: i > 3\nbpLocation:\n  resourceName: main\n";
    EXPECT_EQ(text, stop->toString());

    // Read back, the location is a location whose parent is the condition.
    auto read = std::make_shared<CTestStopCondition>();
    CYAMLUtil::parseTestBase(text, read);
    EXPECT_EQ(text, read->toString());
    CTestLocationSPtr location = read->getBreakpointLocation(true);
    EXPECT_EQ("main", location->getResourceName());
    EXPECT_EQ(read, location->getParent());
}

TEST(CTestStopConditionTest, Errors)
{
    auto stop = std::make_shared<CTestStopCondition>();
    try {
        stop->isMerged();
        ADD_FAILURE() << "no exception";
    } catch (const IllegalStateException &e) {
        EXPECT_EQ("Method CTestStopCondition::isMerged() not implemented!", e.getDescription());
    }
    // Timeout is a scalar section, so there is no child record to create for it.
    EXPECT_THROW(stop->createTestBase(S::E_SECTION_TIMEOUT, 0), IllegalStateException);
    try {
        // A record of another class makes the cast throw, whereas an empty pointer, tried further
        // down, passes through as an empty pointer.
        CTestStopCondition::cast(std::make_shared<CTestLocation>());
        ADD_FAILURE() << "no exception";
    } catch (const IllegalArgumentException &e) {
        EXPECT_EQ("Can not cast CTestBase to CTestStopCondition.", e.getDescription());
    }
    EXPECT_FALSE(CTestStopCondition::cast(CTestBaseSPtr()));
    // Storing the text succeeds even though it is no number; the failure comes when the getter
    // converts it.
    stop->setTagValue(S::E_SECTION_TIMEOUT, "soon");
    EXPECT_THROW(stop->getTimeout(), IException);

    // Once the record is const its setters throw. The last check shows that the refused
    // setStopType left the default in place.
    stop->setConst(true);
    EXPECT_THROW(stop->setStopType(S::E_STOP), IException);
    EXPECT_THROW(stop->setConditionCount(1), IException);
    EXPECT_EQ(S::E_NO_RUN, stop->getStopType());
}

} // namespace
} // namespace cteststopcondition_test
