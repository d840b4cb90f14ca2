// Stubs and user stubs: tables, accessors, YAML form and the conversion of
// the old stub form when a stub is read.
#include <gtest/gtest.h>

#include "mergingparent.h"
#include "testrecords.h"
#include "testspec/ctestevalassignstep.h"
#include "testspec/cteststub.h"
#include "testspec/ctestuserstub.h"
#include "yaml/cyamlutil.h"

using namespace velm;
using namespace velm::testrec;

namespace cteststub_test {
namespace {

typedef CTestStub S;
typedef CTestUserStub U;

// Conversion of the old form is part of the parse, so the returned stub already holds the current
// sections and no further call is needed.
CTestStubSPtr parseStub(const std::string &text)
{
    auto stub = std::make_shared<CTestStub>();
    CYAMLUtil::parseTestBase(text, stub);
    return stub;
}

// One row of a section table. The defaultValue is compared just for the simple types, see
// expectTable; in other rows it is a filler.
struct SKey {
    int id;
    const char *key;
    CTestObject::ETestObjType type;
    int defaultValue;
};

// Checks the table in both directions, id to key and key to id, so two sections sharing a key or a
// mistyped key are noticed. It works on the base class and therefore serves stubs and user stubs
// alike.
void expectTable(const CTestBaseSPtr &record, const std::vector<SKey> &keys)
{
    for (const SKey &k : keys) {
        SCOPED_TRACE(k.key);
        EXPECT_EQ(k.key, record->getTagName(k.id));
        EXPECT_EQ(k.type, record->getSectionType(k.id));
        EXPECT_EQ(k.id, record->getSectionId(k.key));
        // The comparison relies on the order of the enumerators: types after EYAMLEnum are
        // skipped. Moving an enumerator changes which defaults are checked.
        if (k.type <= CTestObject::EYAMLEnum) {
            EXPECT_EQ(k.defaultValue, record->getDefaultValue(k.id));
        }
    }
}

TEST(CTestStubTest, SectionsDefaultsAndOldKeys)
{
    auto stub = std::make_shared<CTestStub>();
    expectTable(stub, {
                          {S::E_SECTION_STUBBED_FUNC, "stubbedFunc", CTestObject::EYAMLScalar, 0},
                          {S::E_SECTION_IS_ACTIVE, "isActive", CTestObject::EYAMLBool, 1},
                          {S::E_SECTION_IS_CUSTOM_ACTIVATION, "isCustomActivation", CTestObject::EYAMLBool, 0},
                          {S::E_SECTION_PARAM_NAMES, "params", CTestObject::EYAMLSeqence, 0},
                          {S::E_SECTION_RET_VAL_NAME, "retValName", CTestObject::EYAMLScalar, 0},
                          {S::E_SECTION_SCRIPT_FUNCTION, "scriptFunc", CTestObject::EYAMLScalar, 0},
                          {S::E_SECTION_HIT_LIMITS, "hitLimits", CTestObject::ETestBase, 0},
                          {S::E_SECTION_LOG, "log", CTestObject::ETestBase, 0},
                          {S::E_SECTION_ASSIGN_STEPS, "assignSteps", CTestObject::ETestBaseList, 0},
                          {S::E_SECTION_FUNC, "func", CTestObject::EYAMLSeqence, 0},
                          {S::E_SECTION_ASSIGN, "assign", CTestObject::EYAMLMap, 0},
                          {S::E_SECTION_SCRIPT, "script", CTestObject::EYAMLSeqence, 0},
                      });
    // Current and deprecated ids are reported separately. The table above finds the keys func,
    // assign and script as well, so old files can still be read, while 9 to 11 stay out of the
    // regular list.
    IntVector ids;
    stub->getSectionIds(ids);
    EXPECT_EQ((IntVector{0, 1, 2, 3, 4, 5, 6, 7, 8}), ids);
    IntVector deprecated;
    stub->getDeprecatedSectionIds(deprecated);
    EXPECT_EQ((IntVector{9, 10, 11}), deprecated);
}

TEST(CTestUserStubTest, SectionsAndDefaults)
{
    auto stub = std::make_shared<CTestUserStub>();
    expectTable(stub, {
                          {U::E_SECTION_STUBBED_FUNC_NAME, "func", CTestObject::EYAMLScalar, 0},
                          {U::E_SECTION_IS_ACTIVE, "isActive", CTestObject::EYAMLBool, 1},
                          {U::E_SECTION_REPLACEMENT_FUNC_NAME, "replacementFunc", CTestObject::EYAMLScalar, 0},
                      });
    IntVector ids;
    stub->getSectionIds(ids);
    EXPECT_EQ((IntVector{0, 1, 2}), ids);
    IntVector deprecated;
    stub->getDeprecatedSectionIds(deprecated);
    EXPECT_TRUE(deprecated.empty());
}

TEST(CTestStubTest, CurrentFormRoundTripAndAccessors)
{
    // The text must match the writer exactly, including section order, indentation and the two
    // spaces before an end-of-line comment, because it is compared with toString() character by
    // character.
    const std::string text = "stubbedFunc: g  # called twice\n# inactive\nisActive: false\n"
                             "isCustomActivation: true\nparams:\n- a\n- b\nretValName: rv\n"
                             "scriptFunc: onG\nhitLimits:\n  min: 1\n  max: 2\nlog:\n  before:\n  - a\n"
                             "assignSteps:\n- expect:\n  - a == 1\n  assign:\n    rv: 3\n";
    CTestStubSPtr stub = parseStub(text);
    EXPECT_EQ(text, stub->toString());
    EXPECT_EQ("g", stub->getFunctionName());
    EXPECT_FALSE(stub->isActive());
    EXPECT_EQ(E_FALSE, stub->getActive());
    EXPECT_TRUE(stub->isCustomActivation());
    // The vector starts with a leftover entry to show that getParamNames replaces the content
    // instead of appending to it; appending would give stale, a, b.
    StrVector names{"stale"};
    stub->getParamNames(names);
    EXPECT_EQ((StrVector{"a", "b"}), names);
    EXPECT_EQ("rv", stub->getRetValName());
    EXPECT_EQ("onG", stub->getScriptFunctionName());
    EXPECT_EQ(2, stub->getHitLimits(true)->getMax());
    EXPECT_EQ(stub, stub->getLogConfig(true)->getParent());
    ASSERT_EQ(1, stub->getAssignmentSteps(true)->size());
    // Parsed steps have the stub itself as parent, not the list that holds them.
    EXPECT_EQ(stub, stub->getAssignmentSteps(true)->get(0)->getParent());
    EXPECT_TRUE(CTestEvalAssignStep::cast(stub->getAssignmentSteps(true)->get(0)));
    // The copy is compared by its data, since it is a different object from the stub.
    EXPECT_TRUE(stub->equalsData(CTestBase::cast(stub->copy())));
}

TEST(CTestStubTest, FlagsAndSetters)
{
    auto stub = std::make_shared<CTestStub>();
    EXPECT_TRUE(stub->isActive());
    // The two getters differ for an unset flag: isActive() resolves it to the default 1 and
    // returns true, while getActive() reports E_DEFAULT, so a caller can tell unset from an
    // explicit true.
    EXPECT_EQ(E_DEFAULT, stub->getActive());
    EXPECT_FALSE(stub->isCustomActivation());
    stub->setActive(E_FALSE);
    EXPECT_FALSE(stub->isActive());
    EXPECT_EQ(E_FALSE, stub->getActive());
    stub->setActive(E_TRUE);
    stub->setCustomActivation(E_FALSE);
    EXPECT_FALSE(stub->isCustomActivation());
    stub->setCustomActivation(E_TRUE);
    stub->setFunctionName("f");
    stub->setRetValName("r");
    stub->setScriptFunctionName("s");
    EXPECT_EQ("stubbedFunc: f\nisActive: true\nisCustomActivation: true\nretValName: r\nscriptFunc: s\n",
              stub->toString());

    // Reads do not create; reads for writing do, with the stub as parent.
    StrVector names;
    stub->getParamNames(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(stub->isSectionSet(S::E_SECTION_PARAM_NAMES));
    // These three calls discard their results on purpose: what counts is that asking with true
    // leaves the sections unset, which the loop below checks.
    stub->getHitLimits(true);
    stub->getLogConfig(true);
    stub->getAssignmentSteps(true);
    for (int id : {S::E_SECTION_HIT_LIMITS, S::E_SECTION_LOG, S::E_SECTION_ASSIGN_STEPS})
        EXPECT_FALSE(stub->isSectionSet(id)) << id;
    // Asking with false creates the record inside the stub and sets its parent, so the section
    // counts as set even before anything is filled in.
    EXPECT_EQ(stub, stub->getHitLimits(false)->getParent());
    EXPECT_EQ(stub, stub->getLogConfig(false)->getParent());
    EXPECT_TRUE(stub->isSectionSet(S::E_SECTION_LOG));

    // Both flags already hold E_TRUE here, so the last two setters would change nothing. They must
    // fail all the same: the const check does not depend on the new value.
    stub->setConst(true);
    const std::function<void()> setters[] = {
        [&] { stub->setFunctionName("x"); },      [&] { stub->setRetValName("x"); },
        [&] { stub->setScriptFunctionName("x"); }, [&] { stub->setActive(E_TRUE); },
        [&] { stub->setCustomActivation(E_TRUE); },
    };
    for (const auto &setter : setters)
        EXPECT_EQ("IllegalStateException", failureOf(setter).kind);
}

// A user stub writes the flag as 1 or 0, whereas CTestStub writes true or false. The difference is
// part of the file format, so the two setters cannot simply be shared.
TEST(CTestUserStubTest, ActiveIsWrittenAsDigits)
{
    struct {
        ETristate value;
        const char *text;
    } const values[] = {{E_TRUE, "isActive: 1\n"}, {E_FALSE, "isActive: 0\n"}, {E_DEFAULT, "{}\n"}};
    // One stub goes through all the values in turn. E_DEFAULT comes last, after 0 was stored, and
    // the result {} shows that it removes the section instead of writing a default.
    auto stub = std::make_shared<CTestUserStub>();
    EXPECT_EQ(E_DEFAULT, stub->isActive());
    // The tristate getter reports the unset flag as E_DEFAULT, but the boolean read of the same
    // section applies the default 1 and gives true.
    EXPECT_TRUE(stub->getBoolValueAsBool(U::E_SECTION_IS_ACTIVE));
    for (const auto &v : values) {
        SCOPED_TRACE(v.text);
        stub->setActive(v.value);
        EXPECT_EQ(v.value, stub->isActive());
        EXPECT_EQ(v.text, stub->toString());
        auto read = std::make_shared<CTestUserStub>();
        CYAMLUtil::parseTestBase(v.text, read);
        EXPECT_EQ(v.value, read->isActive());
    }
    // The cast forces a number that is no enumerator. It is rejected with the number in the
    // exception data, and the flag stays unset, as the later text without an isActive line shows.
    SFailure bad = failureOf([&] { stub->setActive(static_cast<ETristate>(7)); });
    EXPECT_EQ("IllegalArgumentException", bad.kind);
    EXPECT_EQ("Unknown enum value for section isActive in user stub!", bad.message);
    EXPECT_EQ((std::vector<std::string>{"value=7"}), bad.data);

    stub->setFunctionName("f");
    stub->setReplacementFuncName("myF");
    EXPECT_EQ("f", stub->getFunctionName());
    EXPECT_EQ("myF", stub->getReplacementFuncName());
    EXPECT_EQ("func: f\nreplacementFunc: myF\n", stub->toString());
    stub->setConst(true);
    EXPECT_EQ("IllegalStateException", failureOf([&] { stub->setActive(E_TRUE); }).kind);
    EXPECT_EQ("IllegalStateException", failureOf([&] { stub->setReplacementFuncName("g"); }).kind);
}

TEST(CTestStubTest, OldFormIsConvertedWhenRead)
{
    // Each case pairs an old text with the exact text written after reading. For func: [f, rv, x]
    // the first element becomes stubbedFunc, the second retValName, and x is dropped without an
    // error. Old assign entries and script parameters share one step, so assign x: 1 with script:
    // [fn, [p]] gives a single step holding both.
    struct {
        const char *name;
        const char *oldText;
        const char *newText;
    } const cases[] = {
        {"func of two", "func: [f, rv]\n", "stubbedFunc: f\nretValName: rv\n"},
        {"func of one", "func: [f]\n", "stubbedFunc: f\n"},
        {"func of three", "func: [f, rv, x]\n", "stubbedFunc: f\nretValName: rv\n"},
        {"empty func", "func: []\nisActive: false\n", "isActive: false\n"},
        {"func comments", "isActive: true\nfunc:\n- f  # after f\n# above rv\n- rv  # after rv\n",
         "stubbedFunc: f  # after f\nisActive: true\n# above rv\nretValName: rv  # after rv\n"},
        {"assign", "isActive: true\n# old assign\nassign:\n  x: 1\n  y: 2\n",
         "isActive: true\n# old assign\nassignSteps:\n- assign:\n    x: 1\n    y: 2\n"},
        {"script", "script:\n- fn\n- [p1, p2]\n", "scriptFunc: fn\nassignSteps:\n- scriptParams: [p1, p2]\n"},
        {"script without params", "script: [fn, []]\n", "scriptFunc: fn\n"},
        {"script name only", "script: [fn]\n", "scriptFunc: fn\n"},
        {"script comments", "isActive: true\n# above script\nscript:\n- fn  # after fn\n",
         "isActive: true\n# above script\nscriptFunc: fn  # after fn\n"},
        {"assign and script", "assign:\n  x: 1\nscript: [fn, [p]]\n",
         "scriptFunc: fn\nassignSteps:\n- assign:\n    x: 1\n  scriptParams: [p]\n"},
        {"script params join the one step", "assignSteps:\n- expect: [a]\nscript: [fn, [p]]\n",
         "scriptFunc: fn\nassignSteps:\n- expect: [a]\n  scriptParams: [p]\n"},
        {"all three", "func: [f, rv]\nassign:\n  x: 1\nscript: [fn, [p]]\n",
         "stubbedFunc: f\nretValName: rv\nscriptFunc: fn\nassignSteps:\n- assign:\n    x: 1\n  scriptParams: [p]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestStubSPtr stub = parseStub(c.oldText);
        EXPECT_EQ(c.newText, stub->toString());
        // The old sections must be gone after the conversion; if one stayed set, the stub would
        // hold both forms at once, which the conversion rejects for func next to stubbedFunc.
        for (int old : {S::E_SECTION_FUNC, S::E_SECTION_ASSIGN, S::E_SECTION_SCRIPT})
            EXPECT_FALSE(stub->isSectionSet(old)) << old;
        // Cases without steps give an empty list here, not an empty pointer, so the loop below
        // just does nothing for them.
        CTestBaseListSPtr steps = stub->getAssignmentSteps(true);
        for (int i = 0; i < steps->size(); ++i)
            EXPECT_EQ(stub, steps->get(i)->getParent());
        // The current form reads back unchanged.
        EXPECT_EQ(c.newText, parseStub(c.newText)->toString());
    }
}

// The comments of the old key come first, followed by those of its first element, and both land on
// the key of the new section. End-of-line comments are joined on one line: the line break after
// the first is dropped, giving "  # after func  # after f" with one break at the end. Without a
// first element, the key's own comments are still carried over.
TEST(CTestStubTest, OldKeyCommentsJoinTheFirstElementsComments)
{
    struct {
        const char *name;
        const char *oldText;
        int section;
        const char *newLine;
        const char *endOfLine;
    } const cases[] = {
        {"func", "# above func\nfunc:  # after func\n# above f\n- f  # after f\n- rv\n",
         S::E_SECTION_STUBBED_FUNC, "# above func\n# above f\n", "  # after func  # after f\n"},
        {"func without element comments", "# above func\nfunc:  # after func\n- f\n",
         S::E_SECTION_STUBBED_FUNC, "# above func\n", "  # after func\n"},
        {"empty func", "# above func\nfunc: []  # after func\n", S::E_SECTION_STUBBED_FUNC,
         "# above func\n", "  # after func\n"},
        {"script", "# above script\nscript:  # after script\n# above fn\n- fn  # after fn\n",
         S::E_SECTION_SCRIPT_FUNCTION, "# above script\n# above fn\n", "  # after script  # after fn\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestStubSPtr stub = parseStub(c.oldText);
        EXPECT_EQ(c.newLine, stub->getComment(c.section, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
        EXPECT_EQ(c.endOfLine, stub->getComment(c.section, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT));
        // The old keys must have no comments left, which shows that the comments were moved and
        // not copied.
        for (int old : {S::E_SECTION_FUNC, S::E_SECTION_SCRIPT}) {
            EXPECT_EQ("", stub->getComment(old, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
            EXPECT_EQ("", stub->getComment(old, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT));
        }
    }
    // An empty old func sets no name, yet its comments wait on the new key.
    CTestStubSPtr stub = parseStub("isActive: true\n# about f\nfunc: []\n");
    // Comments can exist on a key whose section is unset. Setting the name later does not clear
    // them, so the comment reappears with the new stubbedFunc key.
    EXPECT_FALSE(stub->isSectionSet(S::E_SECTION_STUBBED_FUNC));
    stub->setFunctionName("f");
    EXPECT_EQ("# about f\n", stub->getComment(S::E_SECTION_STUBBED_FUNC, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
}

// A stub set up in the old form by hand, converted as the reader would.
CTestStubSPtr oldStub(const std::function<void(CTestStub &)> &fill)
{
    // Filling the stub directly bypasses the reader, so nothing is converted yet and old and new
    // sections can be combined freely. The test starts the conversion itself through parsingEnd().
    auto stub = std::make_shared<CTestStub>();
    fill(*stub);
    return stub;
}

// Adds a step that is never empty: with a parameter it already has script parameters, without one
// it gets an expectation instead. The conversion treats the two differently, since old script
// parameters can join a step that has none.
CTestBaseSPtr addStep(CTestStub &stub, const std::string &scriptParam)
{
    auto step = std::make_shared<CTestEvalAssignStep>();
    if (!scriptParam.empty())
        step->getScriptParams(false).add(-1, scriptParam);
    else
        step->getExpectedExpressions(false).add(-1, "a");
    // The section is a list, so storing a single step adds to it. The cases with two steps rely on
    // this by calling the helper twice.
    stub.setSectionValue(S::E_SECTION_ASSIGN_STEPS, step);
    return step;
}

TEST(CTestStubTest, ConversionFailures)
{
    // Shared ending of two messages that differ at the start: one is for more than one existing
    // step, the other for a single step that already has script parameters.
    const std::string scriptTags = "script to scriptFunc for function name and tag assignSteps for "
                                   "script function parameters.";
    // A null kind means that the exception class is not compared, just its message. The dataNames
    // hold the names of the attached data in order, without their values.
    struct {
        const char *name;
        std::function<void(CTestStub &)> fill;
        const char *kind;
        std::string message;
        std::vector<std::string> dataNames;
    } const cases[] = {
        {"func and stubbedFunc",
         [](CTestStub &s) {
             s.setTagValue(S::E_SECTION_FUNC, "[f]");
             s.setTagValue(S::E_SECTION_STUBBED_FUNC, "g");
         },
         "IllegalArgumentException", "Invalid stub specification! Both new and old format tags found in stub!",
         {"func(old)", "stubbedFunc(new)", "retValName(new)"}},
        {"func and an empty retValName",
         [](CTestStub &s) {
             // An empty retValName still counts as a new tag: the conflict depends on the section
             // being set, not on its text.
             s.setTagValue(S::E_SECTION_FUNC, "[f]");
             s.setTagValue(S::E_SECTION_RET_VAL_NAME, "");
         },
         "IllegalArgumentException", "Invalid stub specification! Both new and old format tags found in stub!",
         {"func(old)", "stubbedFunc(new)", "retValName(new)"}},
        {"assign with a step",
         [](CTestStub &s) {
             // Old assign conflicts with any existing step, even one that has just an expectation,
             // unlike old script parameters, which may join such a step.
             s.setTagValue(S::E_SECTION_ASSIGN, "{x: 1}");
             addStep(s, "");
         },
         "IllegalStateException", "Section is already defined in this test specification: assign", {}},
        {"script params with two steps",
         [](CTestStub &s) {
             // With one step the parameters would be merged into it; with two the conversion
             // refuses to pick one and throws.
             s.setTagValue(S::E_SECTION_SCRIPT, "[fn, [p]]");
             addStep(s, "");
             addStep(s, "");
         },
         "IllegalArgumentException",
         "It is not allowed to use old and new tags together. Please convert tag " + scriptTags, {}},
        {"empty script params with two steps",
         [](CTestStub &s) {
             // An empty parameter list does not avoid the conflict: two steps are rejected
             // although there is nothing to add. Without steps, the same script value simply
             // yields scriptFunc: fn.
             s.setTagValue(S::E_SECTION_SCRIPT, "[fn, []]");
             addStep(s, "");
             addStep(s, "");
         },
         "IllegalArgumentException",
         "It is not allowed to use old and new tags together. Please convert tag " + scriptTags, {}},
        {"script params into a filled step",
         [](CTestStub &s) {
             // The single step already holds q, so p is not appended to it but refused, with the
             // second wording of the message.
             s.setTagValue(S::E_SECTION_SCRIPT, "[fn, [p]]");
             addStep(s, "q");
         },
         "IllegalArgumentException", "Do not use old and new tags together. Please convert tag " + scriptTags,
         {}},
        // The YAML value's own error passes through.
        {"script params not a sequence",
         [](CTestStub &s) { s.setTagValue(S::E_SECTION_SCRIPT, "[fn, p]"); }, nullptr,
         "This object is not a sequence. Type = 0", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestStubSPtr stub = oldStub(c.fill);
        // This is the call in which the conversion runs, so the failures come from here and not
        // from filling the stub.
        SFailure failure = failureOf([&] { stub->parsingEnd(); });
        if (c.kind) {
            EXPECT_EQ(c.kind, failure.kind);
        }
        EXPECT_EQ(c.message, failure.message);
        std::vector<std::string> names;
        // Data items have the form name=value, so "value=7" would give "value". An item without an
        // equals sign is kept whole, because find() then returns npos and substr() takes the rest
        // of the string.
        for (const std::string &item : failure.data)
            names.push_back(item.substr(0, item.find('=')));
        EXPECT_EQ(c.dataNames, names);
    }
}

TEST(CTestStubTest, ConflictingFormsFailTheRead)
{
    auto stub = std::make_shared<CTestStub>();
    try {
        // When the conversion fails during a read, the caller sees a ParserException instead of
        // the IllegalArgumentException thrown by parsingEnd(). The original message is searched
        // for inside its text, as the parser may add its own.
        CYAMLUtil::parseTestBase("stubbedFunc: g\nfunc: [f, r]\n", stub);
        ADD_FAILURE() << "no exception";
    } catch (const ParserException &e) {
        EXPECT_NE(std::string::npos,
                  e.toString().find("Invalid stub specification! Both new and old format tags found in stub!"));
    }
}

TEST(CTestStubTest, CastsAndCreation)
{
    // Each action must throw, and kind, message and data are compared in full. The 3 in section=3
    // is the id of params, a plain sequence for which no child record can be created.
    struct {
        const char *name;
        std::function<void()> action;
        const char *kind;
        const char *message;
        std::vector<std::string> data;
    } const cases[] = {
        {"stub cast", [] { CTestStub::cast(std::make_shared<CTestUserStub>()); }, "IllegalArgumentException",
         "Can not cast CTestBase to CTestStub.", {}},
        {"user stub cast", [] { CTestUserStub::cast(std::make_shared<CTestStub>()); },
         "IllegalArgumentException", "Can not cast CTestBase to CTestUserStubSPtr.", {}},
        {"stub scalar section", [] { std::make_shared<CTestStub>()->createTestBase(S::E_SECTION_PARAM_NAMES, 0); },
         "IllegalStateException", "Can not create section in stub!", {"section=3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SFailure failure = failureOf(c.action);
        EXPECT_EQ(c.kind, failure.kind);
        EXPECT_EQ(c.message, failure.message);
        EXPECT_EQ(c.data, failure.data);
    }
    // An empty pointer is no error for the casts; a caller must check the result before using it.
    EXPECT_FALSE(CTestStub::cast(CTestBaseSPtr()));
    EXPECT_FALSE(CTestUserStub::cast(CTestBaseSPtr()));

    auto stub = std::make_shared<CTestStub>();
    // Each section that holds records must create its own class. The predicates use cast(), which
    // throws for a wrong class, so a mismatch ends the test with an exception instead of returning
    // false.
    struct {
        int section;
        std::function<bool(const CTestBaseSPtr &)> isClass;
    } const parts[] = {
        {S::E_SECTION_HIT_LIMITS, [](const CTestBaseSPtr &r) { return !!CTestMinMax::cast(r); }},
        {S::E_SECTION_LOG, [](const CTestBaseSPtr &r) { return !!CTestLog::cast(r); }},
        {S::E_SECTION_ASSIGN_STEPS, [](const CTestBaseSPtr &r) { return !!CTestEvalAssignStep::cast(r); }},
    };
    for (const auto &p : parts) {
        // The stub is empty, so nothing exists at position 5; creation works regardless and sets
        // the stub as parent.
        CTestBaseSPtr part = stub->createTestBase(p.section, 5);
        EXPECT_TRUE(p.isClass(part));
        EXPECT_EQ(stub, part->getParent());
    }

    // The parent may be a record of another class: a user stub serves as parent for a new stub and
    // for a new user stub.
    auto parent = std::make_shared<CTestUserStub>();
    EXPECT_EQ(parent, CTestStub::cast(stub->createInstance(parent))->getParent());
    EXPECT_EQ(parent, CTestUserStub::cast(parent->createInstance(parent))->getParent());
    // This form of createInstance fills the given pointer just when it is empty. The second call,
    // with an empty parent, therefore leaves the existing record in place.
    CTestBaseSPtr holder;
    stub->createInstance(holder, parent);
    EXPECT_TRUE(CTestStub::cast(holder));
    EXPECT_EQ(parent, holder->getParent());
    CTestBaseSPtr kept = holder;
    stub->createInstance(holder, CTestBaseSPtr());
    EXPECT_EQ(kept, holder);
}

TEST(CTestStubTest, MergedWithTheStubsOfTheSpecification)
{
    // A stub counts as merged when its parent is a specification that has section 20 merged, a
    // user stub when it has 21. Other ids, such as 4 and 22, have no effect, and a parent that is
    // no specification gives false even with both ids in the set.
    struct {
        const char *name;
        std::set<int> merged;
        bool isSpecification;
        bool stubMerged;
        bool userStubMerged;
    } const cases[] = {
        {"stubs taken", {20}, true, true, false},
        {"user stubs taken", {21}, true, false, true},
        {"nothing taken", {4, 22}, true, false, false},
        {"parent not a specification", {20, 21}, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto spec = std::make_shared<CMergingParent>(c.merged, c.isSpecification);
        EXPECT_EQ(c.stubMerged, std::make_shared<CTestStub>(spec)->isMerged());
        EXPECT_EQ(c.userStubMerged, std::make_shared<CTestUserStub>(spec)->isMerged());
    }
    // Without a parent there is nothing to ask, and the answer is false. This differs from the
    // stop condition, where isMerged() throws.
    EXPECT_FALSE(std::make_shared<CTestStub>()->isMerged());
    EXPECT_FALSE(std::make_shared<CTestUserStub>()->isMerged());
}

} // namespace
} // namespace cteststub_test
