// One init-sequence step: table, action texts and failures.
#include <gtest/gtest.h>

#include "testspec/cinitsequenceaction.h"
#include "testspec/ctoolsconfig.h"
#include "yaml/cyamlenum.h"
#include "yaml/cyamlutil.h"
#include "testrecords.h"

using namespace velm;

namespace cinitsequenceaction_test {
namespace {
typedef CInitSequenceAction A;

// Gives a step without a parent, filled from the YAML text. A parse error leaves as an exception,
// and the Failures test relies on that.
CInitSequenceActionSPtr parsed(const std::string &yaml)
{
    auto action = std::make_shared<CInitSequenceAction>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(yaml, action);
    return action;
}

TEST(CInitSequenceActionTest, SectionsAndActionTexts)
{
    auto action = std::make_shared<CInitSequenceAction>(CTestBaseSPtr());
    EXPECT_EQ("coreId", action->getTagName(A::E_INIT_SEQ_CORE_ID));
    EXPECT_EQ("action", action->getTagName(A::E_INIT_SEQ_ACTION));
    EXPECT_EQ("params", action->getTagName(A::E_INIT_SEQ_PARAMS));
    EXPECT_EQ(CTestObject::EYAMLScalar, action->getSectionType(A::E_INIT_SEQ_CORE_ID));
    EXPECT_EQ(CTestObject::EYAMLEnum, action->getSectionType(A::E_INIT_SEQ_ACTION));
    EXPECT_EQ(CTestObject::EYAMLSeqence, action->getSectionType(A::E_INIT_SEQ_PARAMS));
    // The default is the enumerator itself, not its text, so it compares directly with what
    // getAction() returns.
    EXPECT_EQ(A::EIAReset, action->getDefaultValue(A::E_INIT_SEQ_ACTION));

    struct {
        A::EInitAction value;
        const char *text;
    } const actions[] = {
        {A::EIAConnectToCore, "connectToCore"},
        {A::EIADownload, "download"},
        {A::EIAReset, "reset"},
        {A::EIARun, "run"},
        {A::EIADeleteAllBreakpoints, "delAllBreakpoints"},
        {A::EIACallTargetFunction, "callTargetFunction"},
        {A::EIACallScriptFunction, "callScriptFunction"},
        {A::EIALoadSymbolsOnly, "loadSymbolsOnly"},
        {A::EIAWaitUntilStopped, "waitUntilStopped"},
    };
    // The texts come back in enumerator order. The loop below uses a.value as an index into them,
    // so the enumerators must stay within 0 to 8 and in step with the texts.
    StrVector names;
    action->getEnumValues(A::E_INIT_SEQ_ACTION, names);
    // An assertion rather than an expectation, because a shorter list would make names[a.value]
    // read past its end.
    ASSERT_EQ(9u, names.size());
    for (const auto &a : actions) {
        SCOPED_TRACE(a.text);
        EXPECT_EQ(a.text, names[a.value]);
        // One step object serves the whole loop. Each call replaces the previous action, so
        // toString() shows a single action line every time.
        action->setAction(a.value);
        EXPECT_EQ(a.value, action->getAction());
        EXPECT_EQ(a.text, action->getActionName());
        EXPECT_EQ(std::string("action: ") + a.text + "\n", action->toString());
        EXPECT_EQ(a.value, parsed(std::string("action: ") + a.text + "\n")->getAction());
    }
}

TEST(CInitSequenceActionTest, AStepWithoutActionIsAReset)
{
    // The default applies on reading only. getAction() answers reset, yet the text written below
    // has no action line, because nothing was stored for that key.
    CInitSequenceActionSPtr action = parsed("coreId: core0\nparams: [main, 10]\n");
    EXPECT_EQ(A::EIAReset, action->getAction());
    EXPECT_EQ("reset", action->getActionName());
    EXPECT_EQ("core0", action->getCoreId());
    // Elements count from 0, so index 1 is the second parameter, handed out as the text "10".
    EXPECT_EQ("10", action->getTagValue(A::E_INIT_SEQ_PARAMS, 1));
    action->setCoreId("core1");
    EXPECT_EQ("coreId: core1\nparams: [main, 10]\n", action->toString());
}

TEST(CInitSequenceActionTest, Failures)
{
    // An unknown action text is refused during parsing, before getAction() is ever called.
    testrec::SFailure failure = testrec::failureOf([] { parsed("action: jump\n"); });
    EXPECT_EQ("ParserException", failure.kind);

    // A value stored with another table can hold an index beyond the texts.
    static const char *const wider[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", nullptr};
    auto action = std::make_shared<CInitSequenceAction>(CTestBaseSPtr());
    // Index 10 is valid in this table of eleven texts ("k"), but the action table ends at index 8.
    // getActionName() therefore has to check the stored index against its own texts.
    action->setSectionValue(A::E_INIT_SEQ_ACTION, std::make_shared<CYAMLEnum>(10, wider));
    failure = testrec::failureOf([&] { action->getActionName(); });
    EXPECT_EQ("IndexOutOfBoundsException", failure.kind);
    EXPECT_EQ("Init action index is out of range!", failure.message);

    // A fresh step is needed, since the one above still holds the enum with index 10.
    action = std::make_shared<CInitSequenceAction>(CTestBaseSPtr());
    action->setConst(true);
    failure = testrec::failureOf([&] { action->setAction(A::EIARun); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    // The refused setter must leave the step unchanged, so the default is still read.
    EXPECT_EQ(A::EIAReset, action->getAction());

    // A null pointer casts to null without an exception, while an object of another class throws.
    EXPECT_EQ(nullptr, CInitSequenceAction::cast(CTestBaseSPtr()));
    failure = testrec::failureOf([] { CInitSequenceAction::cast(std::make_shared<CToolsConfig>()); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Can not cast CTestBase to CInitSequence.", failure.message);
    // The argument becomes the parent of the new object. The step is still const here, which does
    // not keep it from creating instances.
    CTestBaseSPtr made = action->createInstance(action);
    EXPECT_EQ(action, CInitSequenceAction::cast(made)->getParent());
}

} // namespace
} // namespace cinitsequenceaction_test
